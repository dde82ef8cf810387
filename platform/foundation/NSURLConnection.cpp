/*
 * Gives each NSURLConnectionDelegate method the outcome it has when a delegate does not override
 * it. NSURLConnection is a thin handle: its constructor builds a URLConnectionLoader, either
 * behind a delegate proxy or on the delegate itself, and every other member forwards to that
 * loader. create gives the loader a pointer back to the shared connection before anything is
 * scheduled or started.
 */
#include "platform/foundation/NSURLConnection.h"

#include "platform/foundation/DelegateProxy.h"

#include "platform/foundation/NSCachedURLResponse.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSURLAuthenticationChallenge.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/URLConnectionLoader.h"

// ---- NSURLConnectionDelegate: what the platform did without the method ----

std::shared_ptr<NSURLRequest> NSURLConnectionDelegate::willSendRequest(NSURLConnection&,
                                                                       std::shared_ptr<NSURLRequest> request,
                                                                       const std::shared_ptr<NSURLResponse>&) {
    // The request goes out unchanged.
    return request;
}

std::shared_ptr<NSInputStream> NSURLConnectionDelegate::needNewBodyStream(NSURLConnection&,
                                                                          const std::shared_ptr<NSURLRequest>&) {
    // No replacement body stream is offered.
    return nullptr;
}

void NSURLConnectionDelegate::willSendRequestForAuthenticationChallenge(
    NSURLConnection& connection, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
    // By default, the two-step methods decide: didReceiveAuthenticationChallenge is called only
    // when canAuthenticateAgainstProtectionSpace agrees.
    if (canAuthenticateAgainstProtectionSpace(connection, *challenge->protectionSpace())) {
        didReceiveAuthenticationChallenge(connection, challenge);
    } else {
        // Answering here keeps the challenge from being left unanswered, which would count as
        // cancelled.
        challenge->sender()->performDefaultHandlingForAuthenticationChallenge(*challenge);
    }
}

bool NSURLConnectionDelegate::canAuthenticateAgainstProtectionSpace(NSURLConnection&, const NSURLProtectionSpace&) {
    // Refusing every space sends challenges to default handling.
    return false;
}

void NSURLConnectionDelegate::didReceiveAuthenticationChallenge(
    NSURLConnection&, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
    challenge->sender()->performDefaultHandlingForAuthenticationChallenge(*challenge);
}

bool NSURLConnectionDelegate::connectionShouldUseCredentialStorage(NSURLConnection&) { return true; }

void NSURLConnectionDelegate::didReceiveResponse(NSURLConnection&, const std::shared_ptr<NSURLResponse>&) {}

void NSURLConnectionDelegate::didReceiveData(NSURLConnection&, const NSData&) {}

void NSURLConnectionDelegate::didSendBodyData(NSURLConnection&, int64_t, int64_t, int64_t) {}

std::shared_ptr<NSCachedURLResponse> NSURLConnectionDelegate::willCacheResponse(
    NSURLConnection&, std::shared_ptr<NSCachedURLResponse> cachedResponse) {
    // The response is stored unchanged.
    return cachedResponse;
}

void NSURLConnectionDelegate::connectionDidFinishLoading(NSURLConnection&) {}

void NSURLConnectionDelegate::didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>&) {}

// ---- NSURLConnection ----

NSURLConnection::NSURLConnection(Passkey, std::shared_ptr<NSURLRequest> request,
                                 std::shared_ptr<NSURLConnectionDelegate> delegate) {
    // With the block library's proxy installed, the connection talks to the
    // proxy, and the delegate given here becomes the proxy's real delegate,
    // still kept alive while loading as a connection always kept its delegate.
    if (auto make = DelegateProxyFactory<NSURLConnectionDelegate>::make.load()) {
        // The factory may return no proxy; in that case construction falls through to the plain
        // loader.
        if (auto proxy = make(*this)) {
            proxy->setRealDelegate(delegate);
            // The proxy receives the calls, and the delegate is passed as well so that it stays
            // alive while the connection loads.
            loader_ = std::make_shared<URLConnectionLoader>(std::move(request), std::move(proxy), std::move(delegate));
            return;
        }
    }
    loader_ = std::make_shared<URLConnectionLoader>(std::move(request), std::move(delegate));
}

NSURLConnection::~NSURLConnection() = default;

std::shared_ptr<NSURLConnection> NSURLConnection::create(const std::shared_ptr<NSURLRequest>& request,
                                                         std::shared_ptr<NSURLConnectionDelegate> delegate,
                                                         bool startImmediately) {
    auto connection = std::make_shared<NSURLConnection>(Passkey{}, request, std::move(delegate));
    // Set after make_shared, because the constructor cannot yet hold a shared pointer to the
    // connection.
    connection->loader_->setConnection(connection);
    if (startImmediately) {
        // The connection is scheduled on the calling thread's run loop, in the default mode,
        // before it starts.
        connection->scheduleInRunLoop(NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
        connection->start();
    }
    return connection;
}

std::shared_ptr<NSURLConnection> NSURLConnection::connectionWithRequest(
    const std::shared_ptr<NSURLRequest>& request, std::shared_ptr<NSURLConnectionDelegate> delegate) {
    // Always starts at once.
    return create(request, std::move(delegate), true);
}

void NSURLConnection::scheduleInRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode) {
    loader_->schedule(runLoop, mode);
}

void NSURLConnection::unscheduleFromRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode) {
    loader_->unschedule(runLoop, mode);
}

void NSURLConnection::start() { loader_->start(); }

void NSURLConnection::cancel() { loader_->cancel(); }

std::shared_ptr<NSURLRequest> NSURLConnection::originalRequest() const { return loader_->originalRequest(); }

std::shared_ptr<NSURLRequest> NSURLConnection::currentRequest() const { return loader_->currentRequest(); }
