/*
 * Formats a cookie for logging as "<class name=value; domain=…; path=…>", adding "; secure" for
 * secure cookies.
 */
#include "platform/foundation/NSHTTPCookie.h"

#include <fmt/format.h>

std::string NSHTTPCookie::description() const {
    return fmt::format("<{} {}={}; domain={}; path={}{}>", className(), properties_.name, properties_.value,
                       properties_.domain, properties_.path, properties_.secure ? "; secure" : "");
}
