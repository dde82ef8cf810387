/*
 * Decides what a redirected request may carry: the loader's proposal passes unchanged unless the
 * redirect leaves the host, in which case both credential headers are removed from a mutable copy.
 */
#include "sharing/OARedirectedRequest.h"

#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"

namespace {

constexpr const char* kCredentialHeaders[] = {"Authorization", "X-Verify-Credentials-Authorization"};

bool sameHost(const std::shared_ptr<NSURL>& from, const std::shared_ptr<NSURL>& to) {
    const auto fromHost = from ? from->host() : std::nullopt;
    const auto toHost = to ? to->host() : std::nullopt;
    // A missing host on either side counts as different, so the headers are stripped. Case is
    // ignored, and scheme and port are never compared.
    return fromHost && toHost && NSString::lowercaseString(*fromHost) == NSString::lowercaseString(*toHost);
}

}  // namespace

std::shared_ptr<NSURLRequest> OARedirectedRequest(std::shared_ptr<NSURLRequest> request,
                                                  const std::shared_ptr<NSURLResponse>& redirectResponse) {
    // No request, or no redirect response, means there is nothing to judge.
    if (!request || !redirectResponse || sameHost(redirectResponse->URL(), request->URL())) return request;
    auto stripped = request->mutableCopy();
    for (const char* header : kCredentialHeaders) stripped->setValue(std::nullopt, header);
    return stripped;
}
