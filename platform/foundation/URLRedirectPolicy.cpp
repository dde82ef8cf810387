/*
 * Decides whether a redirect may be followed by comparing the origins of the two URLs, and builds
 * the error that a refused redirect fails with. URLRedirectIsAllowed lowercases host and scheme
 * and fills a missing port from the scheme's default through effectivePort. It refuses whenever
 * either side has no host or no port it can settle.
 */
#include "platform/foundation/URLRedirectPolicy.h"

#include <optional>
#include <string>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/Value.h"

namespace {

// The port a URL of this scheme reaches: its own, or the scheme's default.
std::optional<int> effectivePort(const NSURL& url, const std::string& scheme) {
    if (url.port()) return url.port();
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    return std::nullopt;
}

}  // namespace

bool URLRedirectIsAllowed(const NSURL& from, const NSURL& to) {
    const auto fromHost = from.host();
    const auto toHost = to.host();
    if (!fromHost || !toHost || NSString::lowercaseString(*fromHost) != NSString::lowercaseString(*toHost))
        return false;
    const std::string fromScheme = from.scheme() ? NSString::lowercaseString(*from.scheme()) : "";
    const std::string toScheme = to.scheme() ? NSString::lowercaseString(*to.scheme()) : "";
    // Only the target's scheme is checked here. A source of any other scheme still never passes,
    // because both the same-scheme test and the upgrade test below then fail.
    if (toScheme != "https" && toScheme != "http") return false;
    const auto fromPort = effectivePort(from, fromScheme);
    const auto toPort = effectivePort(to, toScheme);
    if (!fromPort || !toPort) return false;
    if (fromScheme == toScheme) return *fromPort == *toPort;
    // The one change of origin allowed: the same host moving up to https on the default ports.
    return fromScheme == "http" && toScheme == "https" && *fromPort == 80 && *toPort == 443;
}

std::shared_ptr<NSError> URLRedirectRefusedError(const std::shared_ptr<NSURL>& from) {
    Value userInfo = Value::dictionary(
        {{NSLocalizedDescriptionKey,
          Value("The server redirected the request to another host, another port or plain HTTP; it was not sent there.")}});
    if (from) {
        userInfo.set(NSURLErrorFailingURLErrorKey, Value(from));
        userInfo.set(NSURLErrorFailingURLStringErrorKey, Value(from->absoluteString()));
    }
    return NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorBadServerResponse, std::move(userInfo));
}
