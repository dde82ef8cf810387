#pragma once
// NSURLRequest: what a URL connection sends: the URL, the HTTP method, header
// fields, an optional body (bytes, or a stream read while sending), the cache
// policy, the time-out and whether cookies are handled.
//
// NSURLRequest is immutable once made and may be shared across threads;
// NSMutableURLRequest adds setters and is used by one thread at a time.
// copy() gives an immutable snapshot, mutableCopy() an editable one; a body
// stream is shared by copies (a stream can be read only once). Header names
// are compared without regard to case (HTTPHeaderFields).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/HTTPHeaderFields.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"

class NSInputStream;
class NSMutableURLRequest;
class NSURL;

enum NSURLRequestCachePolicy : unsigned long {
    // Use a stored response while HTTP says it is fresh, else load.
    NSURLRequestUseProtocolCachePolicy = 0,
    // Always load; the response may still be stored.
    NSURLRequestReloadIgnoringLocalCacheData = 1,
    // Any stored response, however old; load only when there is none.
    NSURLRequestReturnCacheDataElseLoad = 2,
    // Only a stored response; fail (NSURLErrorResourceUnavailable) without one.
    NSURLRequestReturnCacheDataDontLoad = 3,
    NSURLRequestReloadIgnoringLocalAndRemoteCacheData = 4,
    NSURLRequestReloadRevalidatingCacheData = 5,
};

// The time-out of a request made without one, in seconds.
inline constexpr double NSURLRequestDefaultTimeoutInterval = 60.0;

class NSURLRequest : public NSObject {
public:
    explicit NSURLRequest(std::shared_ptr<NSURL> URL,
                          NSURLRequestCachePolicy cachePolicy = NSURLRequestUseProtocolCachePolicy,
                          double timeoutInterval = NSURLRequestDefaultTimeoutInterval);

    static std::shared_ptr<NSURLRequest> requestWithURL(std::shared_ptr<NSURL> URL);
    static std::shared_ptr<NSURLRequest> requestWithURL(std::shared_ptr<NSURL> URL,
                                                        NSURLRequestCachePolicy cachePolicy,
                                                        double timeoutInterval);

    // nullptr for a request made without a URL (a URL text that did not parse).
    const std::shared_ptr<NSURL>& URL() const { return fields_.URL; }
    NSURLRequestCachePolicy cachePolicy() const { return fields_.cachePolicy; }
    // Seconds without any progress (connecting, sending or receiving) after
    // which the connection fails with NSURLErrorTimedOut.
    double timeoutInterval() const { return fields_.timeoutInterval; }
    // "GET" unless set.
    const std::string& HTTPMethod() const { return fields_.method; }
    const HTTPHeaderFields& allHTTPHeaderFields() const { return fields_.headers; }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
    // The body bytes; nullopt when there are none or the body is a stream.
    const std::optional<NSData>& HTTPBody() const { return fields_.body; }
    // The body stream; nullptr when there is none or the body is bytes.
    const std::shared_ptr<NSInputStream>& HTTPBodyStream() const { return fields_.bodyStream; }
    // Whether the shared cookie store adds its cookies and keeps the
    // response's; true unless set.
    bool HTTPShouldHandleCookies() const { return fields_.handleCookies; }
    // Stored for the caller; the loader sends one request at a time per connection.
    bool HTTPShouldUsePipelining() const { return fields_.usePipelining; }

    std::shared_ptr<NSURLRequest> copy() const;
    std::shared_ptr<NSMutableURLRequest> mutableCopy() const;

    // "<NSURLRequest: 0x...> { URL: http://... }"
    std::string description() const override;

protected:
    struct Fields {
        std::shared_ptr<NSURL> URL;
        NSURLRequestCachePolicy cachePolicy = NSURLRequestUseProtocolCachePolicy;
        double timeoutInterval = NSURLRequestDefaultTimeoutInterval;
        std::string method = "GET";
        HTTPHeaderFields headers;
        std::optional<NSData> body;
        std::shared_ptr<NSInputStream> bodyStream;
        bool handleCookies = true;
        bool usePipelining = false;
    };
    explicit NSURLRequest(Fields fields) : fields_(std::move(fields)) {}

    Fields fields_;
};

class NSMutableURLRequest : public NSURLRequest {
public:
    explicit NSMutableURLRequest(std::shared_ptr<NSURL> URL,
                                 NSURLRequestCachePolicy cachePolicy = NSURLRequestUseProtocolCachePolicy,
                                 double timeoutInterval = NSURLRequestDefaultTimeoutInterval)
        : NSURLRequest(std::move(URL), cachePolicy, timeoutInterval) {}

    static std::shared_ptr<NSMutableURLRequest> requestWithURL(std::shared_ptr<NSURL> URL);

    void setURL(std::shared_ptr<NSURL> URL) { fields_.URL = std::move(URL); }
    void setCachePolicy(NSURLRequestCachePolicy policy) { fields_.cachePolicy = policy; }
    void setTimeoutInterval(double seconds) { fields_.timeoutInterval = seconds; }
    void setHTTPMethod(std::string method) { fields_.method = std::move(method); }
    // Sets a field, replacing any value it had; nullopt removes it.
    void setValue(const std::optional<std::string>& value, std::string_view field);
    // Appends to a field's value after a comma, or sets it when absent.
    void addValue(std::string_view value, std::string_view field);
    void setAllHTTPHeaderFields(HTTPHeaderFields fields) { fields_.headers = std::move(fields); }
    // Setting bytes drops a body stream and the other way round.
    void setHTTPBody(std::optional<NSData> body);
    void setHTTPBodyStream(std::shared_ptr<NSInputStream> stream);
    void setHTTPShouldHandleCookies(bool handle) { fields_.handleCookies = handle; }
    void setHTTPShouldUsePipelining(bool use) { fields_.usePipelining = use; }

private:
    friend class NSURLRequest;
    explicit NSMutableURLRequest(Fields fields) : NSURLRequest(std::move(fields)) {}
};
