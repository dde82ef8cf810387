#pragma once
// NSURLConnectionDelegate: what a URL connection tells, and asks, the object
// that started it. Every method has a default body that does what the
// platform did for a delegate without that method; override the ones of
// interest. All calls come on the thread of the run loop the connection is
// scheduled in; their order is spelled out in NSURLConnection.h.

#include <cstdint>
#include <memory>

class NSCachedURLResponse;
class NSData;
class NSError;
class NSInputStream;
class NSURLAuthenticationChallenge;
class NSURLConnection;
class NSURLProtectionSpace;
class NSURLRequest;
class NSURLResponse;

class NSURLConnectionDelegate {
public:
    virtual ~NSURLConnectionDelegate() = default;

    // ---- Requests ----

    // Before the first request is sent (with no redirect response) and before
    // each redirect is followed (with the 3xx response): returns the request
    // to send, `request` itself by default. For a redirect, nullptr means "do
    // not follow": the 3xx response is then delivered as the response. For the
    // first request, nullptr ends the connection with no further callback.
    virtual std::shared_ptr<NSURLRequest> willSendRequest(NSURLConnection& connection,
                                                          std::shared_ptr<NSURLRequest> request,
                                                          const std::shared_ptr<NSURLResponse>& redirectResponse);
    // A redirect that keeps the method (307, 308) needs the body stream again:
    // returns a fresh stream with the same bytes, or nullptr (the connection
    // then fails with NSURLErrorRequestBodyStreamExhausted).
    virtual std::shared_ptr<NSInputStream> needNewBodyStream(NSURLConnection& connection,
                                                             const std::shared_ptr<NSURLRequest>& request);

    // ---- Authentication (server trust, during the TLS handshake) ----

    // The challenge must be answered through its sender before returning (see
    // NSURLAuthenticationChallenge.h). By default: when
    // canAuthenticateAgainstProtectionSpace says yes, didReceiveAuthenticationChallenge;
    // otherwise the system's own evaluation.
    virtual void willSendRequestForAuthenticationChallenge(
        NSURLConnection& connection, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge);
    // False by default.
    virtual bool canAuthenticateAgainstProtectionSpace(NSURLConnection& connection,
                                                       const NSURLProtectionSpace& protectionSpace);
    // The system's own evaluation by default.
    virtual void didReceiveAuthenticationChallenge(NSURLConnection& connection,
                                                   const std::shared_ptr<NSURLAuthenticationChallenge>& challenge);
    // True by default. This loader keeps no credential storage; the answer is
    // there for delegates that give it, and is not asked.
    virtual bool connectionShouldUseCredentialStorage(NSURLConnection& connection);

    // ---- Loading ----

    virtual void didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response);
    // The body, in order, in chunks of any size.
    virtual void didReceiveData(NSURLConnection& connection, const NSData& data);
    // Upload progress of the request body: bytes since the last call, total
    // so far, total expected (-1 when unknown).
    virtual void didSendBodyData(NSURLConnection& connection, int64_t bytesWritten, int64_t totalBytesWritten,
                                 int64_t totalBytesExpectedToWrite);
    // Before a response is stored in the shared URL cache: returns what to
    // store (the proposal by default), or nullptr to store nothing.
    virtual std::shared_ptr<NSCachedURLResponse> willCacheResponse(
        NSURLConnection& connection, std::shared_ptr<NSCachedURLResponse> cachedResponse);
    virtual void connectionDidFinishLoading(NSURLConnection& connection);
    virtual void didFailWithError(NSURLConnection& connection, const std::shared_ptr<NSError>& error);
};
