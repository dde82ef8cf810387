#include "platform/foundation/URLRedirectPolicy.h"

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/Value.h"

bool URLRedirectIsAllowed(const NSURL& from, const NSURL& to) {
    const auto fromHost = from.host();
    const auto toHost = to.host();
    if (!fromHost || !toHost || NSString::lowercaseString(*fromHost) != NSString::lowercaseString(*toHost))
        return false;
    const std::string fromScheme = from.scheme() ? NSString::lowercaseString(*from.scheme()) : "";
    const std::string toScheme = to.scheme() ? NSString::lowercaseString(*to.scheme()) : "";
    if (toScheme != "https" && toScheme != "http") return false;
    return !(fromScheme == "https" && toScheme == "http");
}

std::shared_ptr<NSError> URLRedirectRefusedError(const std::shared_ptr<NSURL>& from) {
    Value userInfo = Value::dictionary(
        {{NSLocalizedDescriptionKey,
          Value("The server redirected the request to another host or to plain HTTP; it was not sent there.")}});
    if (from) {
        userInfo.set(NSURLErrorFailingURLErrorKey, Value(from));
        userInfo.set(NSURLErrorFailingURLStringErrorKey, Value(from->absoluteString()));
    }
    return NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorBadServerResponse, std::move(userInfo));
}
