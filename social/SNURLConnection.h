#pragma once
// SNURLConnection: one HTTP transfer reported through a single completion
// handler, called exactly once (cache hit, failure, finish, cached redirect
// or cancel, whichever comes first). Responses from the network's picture
// hosts (SNSettings::contentDeliveryDomains) are kept in the shared disk
// cache; with skipRoundtripIfCached a cached URL, or a redirect to one, is
// answered from it without traffic (a cache hit at start calls the handler
// before create() returns). Every transfer is logged under
// "fburl_connections".
//
// A redirect of a request that carries a body or an access token is followed
// only as URLRedirectPolicy.h allows (same origin, never down to plain http);
// any other fails the transfer before anything is sent there.
//
// A reply body is kept in memory up to SNSettings::maximumResponseLength()
// bytes, or the lower cap a caller gives (for replies it parses whole); a
// longer one, announced or not, fails the transfer as soon as it
// passes the limit (NSURLErrorDataLengthExceedsMaximum, URLResponseLimit.h).
//
// Call-backs come on the run loop of the thread that created the connection;
// the object belongs to that thread. The running transfer keeps it alive.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURLConnectionDelegate.h"
#include "platform/foundation/URLResponseLimit.h"

class NSURL;
class NSURLConnection;
class NSURLRequest;
class NSURLResponse;

class SNURLConnection final : public NSURLConnectionDelegate, public std::enable_shared_from_this<SNURLConnection> {
    struct Passkey {};

public:
    using Handler = std::function<void(SNURLConnection& connection, const std::shared_ptr<NSError>& error,
                                       const std::shared_ptr<NSURLResponse>& response, const NSData& responseData)>;

    SNURLConnection(Passkey) {}

    static std::shared_ptr<SNURLConnection> create(const std::shared_ptr<NSURLRequest>& request,
                                                   bool skipRoundtripIfCached, Handler handler);
    // As above, with the body capped at `maximumResponseLength` when that is
    // below the setting.
    static std::shared_ptr<SNURLConnection> create(const std::shared_ptr<NSURLRequest>& request,
                                                   bool skipRoundtripIfCached, uint64_t maximumResponseLength,
                                                   Handler handler);
    static std::shared_ptr<SNURLConnection> createWithURL(const std::shared_ptr<NSURL>& url, Handler handler);

    static bool isCDNURL(const NSURL& url);

    // Stops the transfer; a handler not yet called gets error 1 of the client's domain.
    void cancel();
    uint32_t loggerSerialNumber() const { return loggerSerialNumber_; }

    std::shared_ptr<NSURLRequest> willSendRequest(NSURLConnection& connection, std::shared_ptr<NSURLRequest> request,
                                                  const std::shared_ptr<NSURLResponse>& redirectResponse) override;
    void didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) override;
    void didReceiveData(NSURLConnection& connection, const NSData& data) override;
    void connectionDidFinishLoading(NSURLConnection& connection) override;
    void didFailWithError(NSURLConnection& connection, const std::shared_ptr<NSError>& error) override;
    std::shared_ptr<NSCachedURLResponse> willCacheResponse(NSURLConnection&,
                                                           std::shared_ptr<NSCachedURLResponse>) override {
        return nullptr;
    }

private:
    void start(const std::shared_ptr<NSURLRequest>& request, uint64_t maximumResponseLength);
    // Calls the handler once (and clears it first); later calls do nothing.
    void invokeHandler(const std::shared_ptr<NSError>& error, const std::shared_ptr<NSURLResponse>& response,
                       const NSData& data);
    void logFinish(const std::shared_ptr<NSURLResponse>& response, const NSData& data);
    // Whether a redirect to `next` may be followed (URLRedirectPolicy.h).
    static bool redirectAllowed(NSURLConnection& connection, const NSURLRequest& next,
                                const std::shared_ptr<NSURLResponse>& redirectResponse);
    // Ends the transfer with the error for a body past the limit.
    void failTooLong(NSURLConnection& connection, const std::shared_ptr<NSURL>& url);

    std::shared_ptr<NSURLConnection> connection_;
    NSData data_;
    std::shared_ptr<NSURLResponse> response_;
    Handler handler_;
    bool skipRoundtripIfCached_ = false;
    uint64_t requestStartTime_ = 0;
    uint32_t loggerSerialNumber_ = 0;
    uint64_t maximumResponseLength_ = kURLDefaultMaximumResponseLength;  // the setting when the transfer starts
};
