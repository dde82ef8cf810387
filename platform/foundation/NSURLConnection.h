#pragma once
// NSURLConnection: loads one URL request asynchronously and reports to its
// delegate (NSURLConnectionDelegate.h) on the thread of the run loop it is
// scheduled in. HTTP and HTTPS only; transfers run in the run loop itself
// (one transfer engine per loop, shared by its connections, which also keeps
// idle server connections open for reuse).
//
// Scheduling. A connection is scheduled in one run loop, in one or more
// modes, before it starts; made with startImmediately, or started without
// being scheduled, it is scheduled in the current thread's run loop in
// NSDefaultRunLoopMode. Its callbacks come only while that loop runs in one
// of its modes. start() and cancel() may be called from any thread;
// scheduling in a second run loop raises NSInvalidArgumentException.
//
// Ordering guarantees (C1..C7), for one connection:
//  C1. No callback runs inside start(): loading begins on a later turn of
//      the scheduled loop. Later callbacks come as soon as the loop, running
//      in one of the connection's modes, has the news (within the same turn
//      when it can), never nested in another callback of the same connection.
//  C2. willSendRequest comes first (with no redirect response), then, for
//      every redirect followed, once more with the 3xx response, before that
//      redirect is requested. 301 and 302 turn POST into GET and 303 turns
//      every method but HEAD into GET (dropping the body); "Authorization" and
//      "Cookie" fields are not carried to another host.
//  C3. A server-trust challenge (willSendRequestForAuthenticationChallenge)
//      comes during the TLS handshake of each new server connection, before
//      anything of that response; the trust is decided per server connection,
//      and a connection trusted only by a delegate's answer is never reused.
//      It is the one callback that cannot wait for the connection's modes:
//      it comes whenever the loop serves the server sockets, which it does in
//      every mode some connection of that loop is scheduled in.
//  C4. Then didReceiveResponse once (for the final response), then
//      didReceiveData for the body in order, interleaved with didSendBodyData
//      while the request body is being sent.
//  C5. Then either willCacheResponse (only for a response the cache may
//      keep) followed by connectionDidFinishLoading, or didFailWithError. One
//      of the two ends every started connection that is not cancelled.
//  C6. After cancel() returns on the loop's thread (from inside a callback
//      too) no further callback comes. Called on another thread, a callback
//      already running may finish, but none starts after cancel() returns.
//  C7. A response answered from the URL cache gets didReceiveResponse,
//      didReceiveData once with the whole body, and connectionDidFinishLoading.
//
// Ownership. While loading, the connection keeps itself and its delegate
// alive (the platform's rule); both are released when loading ends or is
// cancelled. When the block library has installed its delegate proxy
// (DelegateProxy.h), each connection talks to its own proxy, made at
// creation, and the delegate given becomes the proxy's real delegate. Failures are NSURLErrorDomain errors (NSURLError.h) carrying
// the failing URL.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSURLConnectionDelegate.h"

class NSRunLoop;
class NSURLRequest;
class URLConnectionLoader;

class NSURLConnection final : public NSObject {
    struct Passkey {};

public:
    // With startImmediately, scheduled in the current run loop's default mode
    // and started at once; otherwise schedule it and call start().
    static std::shared_ptr<NSURLConnection> create(const std::shared_ptr<NSURLRequest>& request,
                                                   std::shared_ptr<NSURLConnectionDelegate> delegate,
                                                   bool startImmediately = true);
    // create() with startImmediately.
    static std::shared_ptr<NSURLConnection> connectionWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                  std::shared_ptr<NSURLConnectionDelegate> delegate);

    void scheduleInRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode);
    void unscheduleFromRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode);
    // Starts loading; a second start, or a start after cancel, does nothing.
    void start();
    // Stops loading; see C6. Cancelling twice, or after the end, does nothing.
    void cancel();

    // The request as given, and the one being loaded now (after redirects).
    std::shared_ptr<NSURLRequest> originalRequest() const;
    std::shared_ptr<NSURLRequest> currentRequest() const;

    NSURLConnection(Passkey, std::shared_ptr<NSURLRequest> request, std::shared_ptr<NSURLConnectionDelegate> delegate);
    ~NSURLConnection() override;

private:
    friend class URLConnectionLoader;

    std::shared_ptr<URLConnectionLoader> loader_;
};
