/*
 * Reports the exception that ends the process as a fatal hit, then hands over to the terminate
 * handler that was installed before. Installing keeps the current terminate handler in
 * previousHandler and sets MTUncaughtExceptionHandler in its place. Restoring puts previousHandler
 * back, but only while ours is still current. When terminate runs, the handler reads the current
 * exception's name and account, claims the handling flag and logs. It then sends the hit through
 * the default tracker, asks for a dispatch and turns the current run loop for waitSeconds, and
 * finally calls previousHandler and aborts.
 */
#include "analytics/MTUncaughtExceptionHandler.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "analytics/MTExceptionParser.h"
#include "analytics/MTLog.h"
#include "analytics/MTMetrics.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSRunLoop.h"

namespace {

constexpr std::size_t kDescriptionLength = 150;
std::terminate_handler previousHandler = nullptr;
// Moves from 0 to 1 on the first handler call and is not set back in this file, so every later
// call in the process logs and aborts at once.
std::atomic<int> handling{0};
std::atomic<double> waitSeconds{5.0};

void logLine(int line, const std::string& message) {
    MTLogWriteLine(fmt::format("{} {} {} ({}:{}): {}", kMTLibraryName, kMTLibraryVersion,
                               "void MTUncaughtExceptionHandler()", "MTUncaughtExceptionHandler.cpp", line, message));
}

// The name of the exception being handled and a one-line account of it.
std::pair<std::string, std::string> currentExceptionText() {
    std::exception_ptr current = std::current_exception();
    if (!current) return {"std::terminate", "std::terminate called without an exception"};
    try {
        // Rethrowing is how the type behind an exception_ptr is learned, and the first matching
        // catch wins, so NSException is tried before std::exception.
        std::rethrow_exception(current);
    } catch (const NSException& exception) {
        return {exception.name(), exception.name() + ": " + exception.reason()};
    } catch (const std::exception& exception) {
        std::string name = NSDemangledClassName(typeid(exception).name());
        return {name, name + ": " + exception.what()};
    } catch (...) {
        return {"unknown exception", "unknown exception"};
    }
}

}  // namespace

void MTInstallUncaughtExceptionHandler() {
    std::terminate_handler current = std::get_terminate();
    if (current == &MTUncaughtExceptionHandler) return;
    previousHandler = current;
    std::set_terminate(&MTUncaughtExceptionHandler);
}

void MTRestoreUncaughtExceptionHandler() {
    if (std::get_terminate() != &MTUncaughtExceptionHandler) return;
    std::set_terminate(previousHandler);
}

void MTSetUncaughtExceptionWaitForTesting(double seconds) { waitSeconds = seconds; }

void MTUncaughtExceptionHandler() {
    auto [name, account] = currentExceptionText();
    int expected = 0;
    // Only one call can turn 0 into 1; a call that finds 1, on another thread or nested, logs its
    // account and aborts without reporting.
    if (!handling.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
        logLine(__LINE__, "Bailing on multiple uncaught exceptions: " + account);
        std::abort();
    }
    logLine(__LINE__, "Uncaught exception: " + account);
    try {
        auto metrics = MTMetrics::sharedInstance();
        if (auto tracker = metrics->defaultTracker()) {
            tracker->sendExceptionWithDescription(
                true, MTExceptionParser::exceptionDescription(name, MTExceptionParser::currentCallStackSymbols(),
                                                              kDescriptionLength));
        }
        metrics->dispatch();
        // Let the hit go out before the process ends.
        auto loop = NSRunLoop::currentRunLoop();
        NSDate until = NSDate::dateWithTimeIntervalSinceNow(waitSeconds);
        while (NSDate::now() < until) {
            // A loop with nothing scheduled returns at once; do not spin the processor then.
            if (!loop->runMode(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.01)))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } catch (...) {
        // Reporting must never stand in the way of the previous handler.
    }
    // Reached after the wait or after any exception from reporting; the abort covers a previous
    // handler that returns, since a terminate handler must not.
    if (previousHandler) previousHandler();
    std::abort();
}
