#pragma once
// What a signed request may carry along a redirect. Its credentials are meant
// for the host they were signed for: a redirect to another host goes without
// them. The URL loader already leaves "Authorization" and cookies behind on
// such a redirect; the kit's fetchers call this too, for the delegated
// credentials header that a caller may set ("X-Verify-Credentials-Authorization").
// A pure function: safe from any thread.
#include <memory>

class NSURLRequest;
class NSURLResponse;

// `request` as the loader proposes it for the redirect `redirectResponse`
// (nullptr: not a redirect), with every credential header removed when it
// goes to another host.
std::shared_ptr<NSURLRequest> OARedirectedRequest(std::shared_ptr<NSURLRequest> request,
                                                  const std::shared_ptr<NSURLResponse>& redirectResponse);
