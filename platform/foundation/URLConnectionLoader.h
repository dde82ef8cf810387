#pragma once
// Internal to URL loading: the work behind one NSURLConnection.
//
// The transfer library calls back only inside the run loop's transfer
// engine; those callbacks record what happened as events (response, data,
// upload progress, end) and never call the delegate, with one exception: the
// server-trust challenge, which must be answered inside the TLS handshake.
// The events are handed to the delegate by drain(), one at a time, checking
// for cancellation before each: at once when the library has returned and
// the loop runs in one of the connection's modes, else as a block performed
// in those modes. Redirects, the URL cache, the idle time-out and the end of
// loading are decided there too, outside the library, so a delegate may
// cancel or start connections from any callback. The work is spread over
// URLConnectionLoader.cpp (life on the loop), URLConnectionTransfer.cpp (the
// library's handle and callbacks) and URLConnectionTrust.cpp (the challenge).
//
// Scheduling members and cancel() are safe from any thread (mutex, atomic
// flag); everything else runs on the scheduled loop's thread.

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/HTTPHeaderFields.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/URLResendGuard.h"
#include "platform/foundation/URLTransferMulti.h"

class NSError;
class NSHTTPURLResponse;
class NSInputStream;
class NSRunLoop;
class NSTimer;
class NSURLConnection;
class NSURLConnectionDelegate;
class NSURLRequest;
class NSURLResponse;

class URLConnectionLoader final : public URLTransferClient, public std::enable_shared_from_this<URLConnectionLoader> {
public:
    // `heldDelegate` is kept alive while loading beside `delegate`: the real
    // delegate behind a proxy, which the proxy itself holds only weakly.
    URLConnectionLoader(std::shared_ptr<NSURLRequest> request, std::shared_ptr<NSURLConnectionDelegate> delegate,
                        std::shared_ptr<NSURLConnectionDelegate> heldDelegate = nullptr);
    ~URLConnectionLoader() override;

    void setConnection(std::weak_ptr<NSURLConnection> connection) { connection_ = std::move(connection); }
    void schedule(const std::shared_ptr<NSRunLoop>& loop, const std::string& mode);
    void unschedule(const std::shared_ptr<NSRunLoop>& loop, const std::string& mode);
    void start();
    void cancel();
    std::shared_ptr<NSURLRequest> originalRequest() const;
    std::shared_ptr<NSURLRequest> currentRequest() const;

    void transferDidComplete(CURL* easy, CURLcode result) override;
    void deliverPending() override;
    double idleDeadline() const override;
    void idleTimeoutPassed() override;

private:
    struct Event {
        enum class Kind { Response, Data, Sent, Done };
        Event(Kind kind, unsigned hop) : kind(kind), hop(hop) {}
        Kind kind;
        unsigned hop = 0;
        std::shared_ptr<NSHTTPURLResponse> response;
        bool followable = false;  // a redirect response the loader may follow
        NSData data;
        int64_t sent = 0, totalSent = 0, expectedToSend = -1;
        std::shared_ptr<NSError> error;  // Done: nullptr for success
    };
    enum class TrustAnswer { None, UseCredential, Default, Cancel };

    // ---- On the loop's thread ----
    void begin();
    bool answerFromCache();
    void startHop(bool freshConnection = false);
    bool configureHop(std::shared_ptr<NSError>* error);
    void abortHop();
    void queue(Event event);
    void postDrain();
    void drain();
    bool resumeDrainedTransfer();
    void deliverResponse(const std::shared_ptr<NSURLResponse>& response);
    bool followRedirect(const std::shared_ptr<NSHTTPURLResponse>& response);
    void finishLoading();
    void fail(const std::shared_ptr<NSError>& error);
    void end();
    bool deliverableNow() const;

    // ---- Transfer library callbacks (inside the engine) ----
    static size_t onHeader(char* buffer, size_t size, size_t count, void* self);
    static size_t onWrite(char* buffer, size_t size, size_t count, void* self);
    static size_t onRead(char* buffer, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
    static CURLcode onSSLContext(CURL* easy, void* context, void* self);
    static int onVerifyPeer(X509_STORE_CTX* store, void* self);
    void headerLine(std::string_view line);
    bool verifyPeer(X509_STORE_CTX* store);

    std::shared_ptr<NSURLConnectionDelegate> delegate() const;
    std::vector<std::string> modes() const;
    bool onLoopThread() const;

    // Scheduling and identity, guarded by mutex_.
    mutable std::mutex mutex_;
    std::weak_ptr<NSURLConnection> connection_;
    std::shared_ptr<NSURLConnection> keepAlive_;
    std::shared_ptr<NSURLConnectionDelegate> delegate_;
    std::shared_ptr<NSURLConnectionDelegate> heldDelegate_;
    std::shared_ptr<NSURLRequest> originalRequest_;
    std::shared_ptr<NSURLRequest> currentRequest_;
    std::weak_ptr<NSRunLoop> loop_;
    std::vector<std::string> modes_;
    bool started_ = false;
    std::atomic<bool> cancelled_{false};

    // Loop-thread state.
    bool ended_ = false;
    std::shared_ptr<URLTransferMulti> multi_;
    CURL* easy_ = nullptr;
    bool inMulti_ = false;
    curl_slist* headerList_ = nullptr;
    unsigned hop_ = 0;
    unsigned redirects_ = 0;
    // The library never sends a request twice by itself; the loader may, once
    // per connection, for a request that is safe to repeat.
    URLResendGuard resendGuard_;
    bool resent_ = false;
    std::optional<NSData> bodyData_;
    std::shared_ptr<NSInputStream> bodyStream_;
    std::shared_ptr<NSInputStream> consumedBodyStream_;
    int64_t bodyLength_ = -1;
    int64_t sentSoFar_ = 0;
    int64_t bodyBytesRead_ = 0;
    std::shared_ptr<NSError> bodyStreamError_;
    std::shared_ptr<NSError> trustError_;
    long status_ = 0;
    std::string version_;
    HTTPHeaderFields headers_;
    std::string lastHeaderName_;
    bool headersDone_ = false;
    double lastActivity_ = 0;
    double timeout_ = 0;
    std::deque<Event> events_;
    // Body bytes in events_. Past a bound the library is paused (it keeps the
    // data back) until drain() has handed them on, so a server that sends
    // faster than the delegate takes cannot pile a reply up here.
    std::size_t queuedBodyBytes_ = 0;
    bool pausedForDrain_ = false;
    bool drainPosted_ = false;
    bool draining_ = false;
    std::shared_ptr<NSURLResponse> response_;
    bool answeredFromCache_ = false;
    bool cacheable_ = false;
    NSData cacheData_;
};
