#pragma once
// NSURLSessionConfiguration: the settings a URL session applies to every
// request it loads: extra header fields, time-outs, cache and cookie
// policies, and how many connections to one host may be open at once.
//
// A session copies its configuration when it is made, so changing one
// afterwards changes no running session. A configuration is used by one
// thread at a time; copies are independent. Archived, it keeps every
// setting; the cache and cookie store are kept as "the shared one" or none.
//
// How the settings reach a request (NSURLSession.h): header fields the
// request lacks are added; a request with the default time-out takes
// timeoutIntervalForRequest; a request with the protocol cache policy takes
// requestCachePolicy. Responses are read from the shared URL cache only when
// URLCache is the shared cache, and stored in URLCache (none when null).
// Cookies are sent and kept through the shared cookie store only when
// HTTPShouldSetCookies holds, HTTPCookieStorage is set and the accept policy
// is not "never". timeoutIntervalForResource limits a whole task, and
// HTTPMaximumConnectionsPerHost the tasks of this session running at once
// against one host (the rest wait in the order they were resumed).

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/HTTPHeaderFields.h"
#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSURLRequest.h"

class NSHTTPCookieStorage;
class NSURLCache;

enum NSHTTPCookieAcceptPolicy : unsigned long {
    NSHTTPCookieAcceptPolicyAlways = 0,
    NSHTTPCookieAcceptPolicyNever = 1,
    NSHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain = 2,
};

class NSURLSessionConfiguration final : public NSObject, public NSCoding {
public:
    // A week, as on the platform.
    static constexpr double kDefaultTimeoutIntervalForResource = 7 * 24 * 3600.0;

    NSURLSessionConfiguration();

    // The shared URL cache and cookie store.
    static std::shared_ptr<NSURLSessionConfiguration> defaultSessionConfiguration();
    // No URL cache and no cookie store: nothing of this session is kept.
    static std::shared_ptr<NSURLSessionConfiguration> ephemeralSessionConfiguration();

    const std::optional<std::string>& identifier() const { return identifier_; }
    void setIdentifier(std::optional<std::string> identifier) { identifier_ = std::move(identifier); }
    const HTTPHeaderFields& HTTPAdditionalHeaders() const { return HTTPAdditionalHeaders_; }
    void setHTTPAdditionalHeaders(HTTPHeaderFields fields) { HTTPAdditionalHeaders_ = std::move(fields); }
    double timeoutIntervalForRequest() const { return timeoutIntervalForRequest_; }
    void setTimeoutIntervalForRequest(double seconds) { timeoutIntervalForRequest_ = seconds; }
    double timeoutIntervalForResource() const { return timeoutIntervalForResource_; }
    void setTimeoutIntervalForResource(double seconds) { timeoutIntervalForResource_ = seconds; }
    NSURLRequestCachePolicy requestCachePolicy() const { return requestCachePolicy_; }
    void setRequestCachePolicy(NSURLRequestCachePolicy policy) { requestCachePolicy_ = policy; }
    bool allowsCellularAccess() const { return allowsCellularAccess_; }
    void setAllowsCellularAccess(bool allows) { allowsCellularAccess_ = allows; }
    bool HTTPShouldSetCookies() const { return HTTPShouldSetCookies_; }
    void setHTTPShouldSetCookies(bool should) { HTTPShouldSetCookies_ = should; }
    NSHTTPCookieAcceptPolicy HTTPCookieAcceptPolicy() const { return HTTPCookieAcceptPolicy_; }
    void setHTTPCookieAcceptPolicy(NSHTTPCookieAcceptPolicy policy) { HTTPCookieAcceptPolicy_ = policy; }
    bool HTTPShouldUsePipelining() const { return HTTPShouldUsePipelining_; }
    void setHTTPShouldUsePipelining(bool use) { HTTPShouldUsePipelining_ = use; }
    // At least 1.
    long HTTPMaximumConnectionsPerHost() const { return HTTPMaximumConnectionsPerHost_; }
    void setHTTPMaximumConnectionsPerHost(long count) { HTTPMaximumConnectionsPerHost_ = count < 1 ? 1 : count; }
    const std::shared_ptr<NSURLCache>& URLCache() const { return URLCache_; }
    void setURLCache(std::shared_ptr<NSURLCache> cache) { URLCache_ = std::move(cache); }
    const std::shared_ptr<NSHTTPCookieStorage>& HTTPCookieStorage() const { return HTTPCookieStorage_; }
    void setHTTPCookieStorage(std::shared_ptr<NSHTTPCookieStorage> storage) { HTTPCookieStorage_ = std::move(storage); }

    std::shared_ptr<NSURLSessionConfiguration> copy() const;
    // `request` with this configuration's settings applied (see above).
    std::shared_ptr<NSURLRequest> requestByApplyingSettings(const std::shared_ptr<NSURLRequest>& request) const;

    bool isEqual(const NSObject& other) const override;
    void encodeWithCoder(NSCoder& coder) const override;
    static std::shared_ptr<NSURLSessionConfiguration> initWithCoder(NSCoder& decoder);

private:
    std::optional<std::string> identifier_;
    HTTPHeaderFields HTTPAdditionalHeaders_;
    double timeoutIntervalForRequest_ = NSURLRequestDefaultTimeoutInterval;
    double timeoutIntervalForResource_ = kDefaultTimeoutIntervalForResource;
    NSURLRequestCachePolicy requestCachePolicy_ = NSURLRequestUseProtocolCachePolicy;
    bool allowsCellularAccess_ = true;
    bool HTTPShouldSetCookies_ = true;
    NSHTTPCookieAcceptPolicy HTTPCookieAcceptPolicy_ = NSHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain;
    bool HTTPShouldUsePipelining_ = false;
    long HTTPMaximumConnectionsPerHost_ = 4;
    std::shared_ptr<NSURLCache> URLCache_;
    std::shared_ptr<NSHTTPCookieStorage> HTTPCookieStorage_;
};
