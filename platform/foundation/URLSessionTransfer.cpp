/*
 * Bridges one NSURLConnection to an NSURLSessionTask. Each connection delegate callback becomes an
 * Event tagged with hop_ and handed to the task's transferEvent. The task is held weakly and can
 * be swapped by retarget. Once cancel has run, task() returns null, so every later callback drops
 * its event and a challenge is cancelled. mutex_ guards cancelled_, connection_ and task_.
 * proposedRedirect_ and cacheProposal_ are filled by one callback and consumed by a later one.
 */
#include "platform/foundation/URLSessionTransfer.h"

#include "platform/foundation/NSCachedURLResponse.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSURLAuthenticationChallenge.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLSessionTask.h"

void URLSessionTransfer::start(const std::shared_ptr<NSURLRequest>& request, const std::shared_ptr<NSRunLoop>& loop) {
    // The transfer passes itself as the delegate; start is called only below, once connection_ has
    // been recorded.
    auto connection = NSURLConnection::create(request, shared_from_this(), false);
    connection->scheduleInRunLoop(loop, NSRunLoopCommonModes);
    {
        std::lock_guard lock(mutex_);
        // A cancel that ran before this point wins: the new connection is dropped without
        // starting, because that cancel found no connection_ to cancel.
        if (cancelled_) return;
        connection_ = connection;
    }
    connection->start();
}

void URLSessionTransfer::cancel() {
    std::shared_ptr<NSURLConnection> connection;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        // Swapping the connection out empties connection_, so a second cancel does nothing. The
        // actual cancel then runs without mutex_ held.
        connection.swap(connection_);
    }
    if (connection) connection->cancel();
}

void URLSessionTransfer::retarget(std::weak_ptr<NSURLSessionTask> task) {
    std::lock_guard lock(mutex_);
    task_ = std::move(task);
}

std::shared_ptr<NSURLSessionTask> URLSessionTransfer::task() const {
    std::lock_guard lock(mutex_);
    // After cancel this is null even while the task still lives, which is how every callback below
    // learns to stop.
    return cancelled_ ? nullptr : task_.lock();
}

std::shared_ptr<NSURLRequest> URLSessionTransfer::willSendRequest(NSURLConnection&, std::shared_ptr<NSURLRequest> request,
                                                                  const std::shared_ptr<NSURLResponse>& redirectResponse) {
    if (!redirectResponse) return request;
    // The redirect response is delivered as the response; the task asks its
    // delegate and loads the answer as a hop of its own.
    proposedRedirect_ = std::move(request);
    // Returning null keeps the connection from following the redirect itself. For example, a 302
    // to /b leaves the request for /b in proposedRedirect_ until didReceiveResponse attaches it.
    return nullptr;
}

void URLSessionTransfer::willSendRequestForAuthenticationChallenge(
    NSURLConnection&, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
    if (auto task = this->task()) {
        task->answerChallenge(challenge);
    } else {
        // With no task to answer it, the challenge is cancelled rather than left waiting.
        challenge->sender()->cancelAuthenticationChallenge(*challenge);
    }
}

void URLSessionTransfer::didReceiveResponse(NSURLConnection&, const std::shared_ptr<NSURLResponse>& response) {
    auto task = this->task();
    if (!task) return;
    NSURLSessionTask::Event event;
    event.kind = NSURLSessionTask::Event::Kind::Response;
    event.hop = hop_;
    event.response = response;
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    long status = http ? http->statusCode() : 0;
    // The proposal is attached only to a 3xx reply and is cleared either way, so a stale proposal
    // never rides on a later response.
    if (proposedRedirect_ && status >= 300 && status < 400) event.redirectRequest = std::move(proposedRedirect_);
    proposedRedirect_.reset();
    task->transferEvent(std::move(event));
}

void URLSessionTransfer::didReceiveData(NSURLConnection&, const NSData& data) {
    auto task = this->task();
    if (!task) return;
    NSURLSessionTask::Event event;
    event.kind = NSURLSessionTask::Event::Kind::Data;
    event.hop = hop_;
    event.data = data;
    task->transferEvent(std::move(event));
}

void URLSessionTransfer::didSendBodyData(NSURLConnection&, int64_t bytesWritten, int64_t totalBytesWritten,
                                         int64_t totalBytesExpectedToWrite) {
    auto task = this->task();
    if (!task) return;
    NSURLSessionTask::Event event;
    event.kind = NSURLSessionTask::Event::Kind::Sent;
    event.hop = hop_;
    event.sent = bytesWritten;
    event.totalSent = totalBytesWritten;
    event.expectedToSend = totalBytesExpectedToWrite;
    task->transferEvent(std::move(event));
}

std::shared_ptr<NSCachedURLResponse> URLSessionTransfer::willCacheResponse(
    NSURLConnection&, std::shared_ptr<NSCachedURLResponse> cachedResponse) {
    cacheProposal_ = std::move(cachedResponse);
    // Returning null keeps the connection from storing the response itself; the proposal travels
    // to the task with the Done event.
    return nullptr;
}

void URLSessionTransfer::connectionDidFinishLoading(NSURLConnection&) {
    auto task = this->task();
    {
        std::lock_guard lock(mutex_);
        // The task is read before this reset, and the connection is released even when the
        // transfer was cancelled.
        connection_.reset();
    }
    if (!task) return;
    NSURLSessionTask::Event event;
    event.kind = NSURLSessionTask::Event::Kind::Done;
    event.hop = hop_;
    event.cacheProposal = std::move(cacheProposal_);
    task->transferEvent(std::move(event));
}

void URLSessionTransfer::didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>& error) {
    auto task = this->task();
    {
        std::lock_guard lock(mutex_);
        connection_.reset();
    }
    if (!task) return;
    NSURLSessionTask::Event event;
    event.kind = NSURLSessionTask::Event::Kind::Done;
    event.hop = hop_;
    // A failure also ends as Done, told apart only by its error, and it carries no cache proposal.
    event.error = error;
    task->transferEvent(std::move(event));
}
