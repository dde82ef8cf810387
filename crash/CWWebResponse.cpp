/*
 * Formats a response for logging, writing "(null)" where there is no URL or no error.
 */
#include "crash/CWWebResponse.h"

#include <fmt/format.h>

std::string CWWebResponse::description() const {
    // The doubled braces print as literal '{' and '}' around the fields.
    return fmt::format("{{request: {}, status: {}, body: {}, error: {}}}",
                       requestURL ? requestURL->absoluteString() : "(null)", statusCode, body.description(),
                       error ? error->description() : "(null)");
}
