/*
 * Runs one HTTP exchange and turns the connection's delegate calls into a single finished
 * response. Each delegate method that touches the response either queues onto or waits on the
 * transaction's serial queue, so status, content type, body and error are written there in order.
 * complete() runs on that queue, parses the body by content type and clears the handler, so the
 * completion runs at most once. A transaction starts once: asynchronously on the main run loop, or
 * synchronously by turning the calling thread's run loop in a private mode until the completion
 * has signalled.
 */
#include "crash/CWWebClientTransaction.h"

#include <algorithm>

#include "crash/CWLog.h"
#include "crash/CWWebClient.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSMachPort.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLProtectionSpace.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"
#include "platform/foundation/URLRedirectPolicy.h"

std::shared_ptr<CWWebClientTransaction> CWWebClientTransaction::transactionWithRequest(
    std::shared_ptr<CWWebRequest> request) {
    return std::make_shared<CWWebClientTransaction>(Passkey{}, std::move(request));
}

CWWebClientTransaction::CWWebClientTransaction(Passkey, std::shared_ptr<CWWebRequest> request)
    : request_(std::move(request)), queue_(dispatch_queue_create("com.crashwatch.web-transaction")) {}

namespace {

// The run-loop mode a synchronous exchange turns its thread's loop in: only
// the exchange's own connection and wake-up are scheduled there.
constexpr const char* kSynchronousExchangeMode = "com.crashwatch.web-transaction.synchronous";

}  // namespace

void CWWebClientTransaction::markStarted() {
    // Raises on a second start or a missing request, before any state changes.
    if (started_ || !request_)
        NSException::raise("NSInternalInconsistencyException", "a web transaction starts once, with a request");
    started_ = true;
}

bool CWWebClientTransaction::prepareConnection() {
    auto URLRequest = request_->URLRequest();
    // The URL is recorded first, so even a failed start names the URL it tried.
    response_->requestURL = URLRequest ? URLRequest->URL() : nullptr;
    if (!URLRequest || !URLRequest->URL()) {
        // With no URL request or no URL, the exchange ends at once through complete(), and no
        // connection is made.
        response_->error = NSError::errorWithDomain("NSURLErrorDomain", -1000);
        complete();
        return false;
    }
    // Each start path then schedules the connection on its own run loop before starting it.
    connection_ = NSURLConnection::create(URLRequest, shared_from_this(), false);
    return true;
}

void CWWebClientTransaction::startWithCompletionHandler(Completion completion) {
    markStarted();
    auto self = shared_from_this();
    dispatch_async(queue_, [self, completion = std::move(completion)]() mutable {
        // The handler is set on the queue before the connection exists, so any complete() that a
        // callback triggers finds it.
        self->completionHandler_ = std::move(completion);
        if (!self->prepareConnection()) return;
        // Scheduled on the main run loop in the common modes, so callbacks arrive there whatever
        // thread started the request.
        self->connection_->scheduleInRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
        self->connection_->start();
    });
}

void CWWebClientTransaction::syncStartWithCompletionHandler(Completion completion) {
    markStarted();
    auto loop = NSRunLoop::currentRunLoop();
    // Keeps the mode from counting as empty between the connection's sources.
    auto keepAlive = NSMachPort::port();
    loop->addPort(keepAlive, kSynchronousExchangeMode);
    // Written and read on this thread only: the wake-up block runs here.
    bool finished = false;
    dispatch_sync(queue_, [&] {
        // This handler only posts the wake-up into the private mode; the caller's completion runs
        // after the loop exits, on this thread.
        completionHandler_ = [loop, &finished](const std::shared_ptr<CWWebResponse>&) {
            loop->performBlock([&finished] { finished = true; }, {kSynchronousExchangeMode});
        };
        // On failure, complete() has already queued the wake-up, so the loop below still ends.
        if (!prepareConnection()) return;
        connection_->scheduleInRunLoop(loop, kSynchronousExchangeMode);
        connection_->start();
    });
    // The request's own timeout ends a silent exchange; the bound only keeps
    // each wait finite.
    while (!finished) loop->runUntil([&finished] { return finished; }, 3600.0, kSynchronousExchangeMode);
    loop->removePort(keepAlive, kSynchronousExchangeMode);
    // The response was completed on the transaction queue before the wake-up
    // was queued, so it is whole here.
    if (completion) completion(response_);
}

bool CWWebClientTransaction::canAuthenticateAgainstProtectionSpace(NSURLConnection& connection,
                                                                   const NSURLProtectionSpace& protectionSpace) {
    // Without server trust, the connection is cancelled, and the exchange ends on the queue with
    // error -2 (kCWWebClientNoServerTrust).
    if (!protectionSpace.serverTrust()) {
        connection.cancel();
        auto self = shared_from_this();
        dispatch_async(queue_, [self] {
            self->response_->error = NSError::errorWithDomain(kCWWebClientErrorDomain, -2);
            self->complete();
        });
        return false;
    }
    bool answer = false;
    dispatch_sync(queue_, [&] {
        // Otherwise the request's protectionSpaceHandler decides; without one, the answer is
        // false.
        if (request_->protectionSpaceHandler) answer = request_->protectionSpaceHandler(protectionSpace);
    });
    return answer;
}

std::shared_ptr<NSURLRequest> CWWebClientTransaction::willSendRequest(
    NSURLConnection& connection, std::shared_ptr<NSURLRequest> request,
    const std::shared_ptr<NSURLResponse>& redirectResponse) {
    // No redirect response means the initial send, which passes through unchanged.
    if (!redirectResponse) return request;
    const auto from = redirectResponse->URL();
    const auto to = request ? request->URL() : nullptr;
    // Both URLs must be present and pass the origin policy; a missing one counts as refused.
    if (from && to && URLRedirectIsAllowed(*from, *to)) return request;
    // The report and the key headers would follow the redirect: refuse it.
    CWDebugLog("[Crashwatch] Refused a redirect to another origin or to plain HTTP");
    failConnection(connection, NSError::errorWithDomain(kCWWebClientErrorDomain, kCWWebClientRefusedRedirect));
    return nullptr;
}

void CWWebClientTransaction::failConnection(NSURLConnection& connection, std::shared_ptr<NSError> error) {
    connection.cancel();
    auto self = shared_from_this();
    dispatch_async(queue_, [self, error = std::move(error)] {
        // Body and content type are cleared, so complete() parses nothing and the body ends null.
        self->response_->responseData = NSData();
        self->response_->error = error;
        self->contentType_.clear();
        self->complete();
    });
}

namespace {

// The body types complete() parses whole into values.
std::string parsedContentType(const std::string& type) {
    // Matches by substring, so "application/json; charset=utf-8" gives "application/json"; plist
    // is checked first.
    if (type.find("application/x-plist") != std::string::npos) return "application/x-plist";
    if (type.find("application/json") != std::string::npos) return "application/json";
    return std::string();
}

}  // namespace

// An unparsed type gets maximumResponseLength_ unchanged; JSON gets the smaller of that and
// kURLParsedResponseMaximumLength.
uint64_t CWWebClientTransaction::limitForContentType(const std::string& contentType) const {
    // A parsed body expands many times over: it is held to the lower cap.
    return contentType.empty() ? maximumResponseLength_ : std::min(maximumResponseLength_, kURLParsedResponseMaximumLength);
}

void CWWebClientTransaction::didReceiveResponse(NSURLConnection& connection,
                                                const std::shared_ptr<NSURLResponse>& response) {
    auto HTTP = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    const std::string type =
        HTTP ? parsedContentType(HTTP->allHeaderFields().value("Content-Type").value_or("")) : std::string();
    const uint64_t limit = limitForContentType(type);
    // A length the response announces is checked before any body arrives, so an oversize reply
    // fails without being read.
    if (URLResponseAnnouncesMoreThan(response.get(), limit)) {
        failConnection(connection, URLResponseTooLongError(limit, response->URL()));
        return;
    }
    // A non-HTTP response sets no status or content type.
    if (!HTTP) return;
    auto self = shared_from_this();
    // Queued rather than waited on; the serial queue still runs it before any later didReceiveData
    // block, so the body limit sees this content type.
    dispatch_async(queue_, [self, HTTP, type] {
        self->response_->statusCode = static_cast<uint32_t>(HTTP->statusCode());
        self->contentType_ = type;
    });
}

void CWWebClientTransaction::didReceiveData(NSURLConnection& connection, const NSData& data) {
    // Taken here rather than queued: the connection pauses its transfer while
    // this call has not returned, so memory holds at most the limit.
    bool tooLong = false;
    uint64_t limit = maximumResponseLength_;
    dispatch_sync(queue_, [&] {
        NSData& body = response_->responseData;
        limit = limitForContentType(contentType_);
        // The new total is tested before appending, so the kept body never passes the limit.
        tooLong = URLResponseBodyExceedsLimit(body.length(), data.length(), limit);
        if (!tooLong) body.appendData(data);
    });
    if (tooLong) {
        const auto current = connection.currentRequest();
        failConnection(connection, URLResponseTooLongError(limit, current ? current->URL() : nullptr));
    }
}

void CWWebClientTransaction::connectionDidFinishLoading(NSURLConnection&) {
    auto self = shared_from_this();
    // Queued behind the earlier status and data blocks, so complete() sees the whole body.
    dispatch_async(queue_, [self] { self->complete(); });
}

void CWWebClientTransaction::didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>& error) {
    auto self = shared_from_this();
    dispatch_async(queue_, [self, error] {
        self->response_->error = error;
        self->complete();
    });
}

void CWWebClientTransaction::complete() {
    // Once the completion has run, a later cancel, failure or finish does nothing here.
    if (!completionHandler_) return;
    const NSData& data = response_->responseData;
    if (data.length() == 0) {
        response_->body = Value();
    } else if (contentType_ == "application/json") {
        response_->body = CWWebClient::decodeJSON(data);
    } else if (contentType_ == "application/x-plist") {
        std::shared_ptr<NSError> error;
        auto plist = NSPropertyListSerialization::propertyListWithData(data, 0, nullptr, &error);
        if (plist) {
            response_->body = std::move(*plist);
        } else if (!response_->error) {
            // A plist that fails to parse sets an error only when none is set yet, with a fallback
            // error when the parser gave none.
            response_->error = error ? error : NSError::errorWithDomain("NSCocoaErrorDomain", 3840);
        }
    } else {
        // Any other type keeps the raw bytes as the body.
        response_->body = Value(data);
    }
    // The handler is taken out and the connection released before the call, so a re-entrant
    // complete() returns early.
    auto handler = std::move(completionHandler_);
    completionHandler_ = nullptr;
    connection_.reset();
    handler(response_);
}
