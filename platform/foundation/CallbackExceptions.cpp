/*
 * Rethrows the exception in flight to learn its type and prints one line to standard error: an
 * NSException as name and reason, a std::exception as what(), anything else as unknown.
 */
#include "platform/foundation/CallbackExceptions.h"

#include <fmt/format.h>

#include <cstdio>
#include <exception>

#include "platform/foundation/NSException.h"

void ReportCallbackException(const char* where) {
    std::string text;
    try {
        throw;
    } catch (const NSException& exception) {
        text = fmt::format("{}: {}", exception.name(), exception.reason());
    } catch (const std::exception& exception) {
        text = exception.what();
    } catch (...) {
        text = "unknown exception";
    }
    fmt::print(stderr, "Uncaught exception in {}: {}\n", where, text);
    std::fflush(stderr);
}
