// A session task's load: starting it and its hops, the transfer's news as
// events, handing them to the delegate in order (waiting for the answers of
// calls that take a completion handler), the download file and resume data,
// and completion.

#include "platform/foundation/NSURLSessionTask.h"

#include <fmt/format.h>

#include <condition_variable>
#include <filesystem>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSCachedURLResponse.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSInputStream.h"
#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLAuthenticationChallenge.h"
#include "platform/foundation/NSURLCache.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLSession.h"
#include "platform/foundation/NSURLSessionConfiguration.h"
#include "platform/foundation/NSURLSessionDelegate.h"
#include "platform/foundation/URLLoadingErrors.h"
#include "platform/foundation/URLSessionResumeData.h"
#include "platform/foundation/URLSessionTransfer.h"

namespace {

// Zero for a null or non-HTTP response, so status tests against 200 or 206 fail for it.
long statusOf(const std::shared_ptr<NSURLResponse>& response) {
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    return http ? http->statusCode() : 0;
}

// The first byte a 206 answer carries, from "Content-Range: bytes 100-199/200".
std::optional<int64_t> rangeStart(const std::shared_ptr<NSURLResponse>& response) {
    // Null unless the response is HTTP and carries a Content-Range field.
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    const std::string* range = http ? http->allHeaderFields().find("Content-Range") : nullptr;
    if (!range) return std::nullopt;
    std::string_view text = *range;
    if (text.rfind("bytes ", 0) != 0) return std::nullopt;
    text.remove_prefix(6);
    int64_t start = 0;
    std::size_t digits = 0;
    // Reads the decimal run after "bytes "; for "bytes 100-199/200" it stops after three digits
    // with start 100. The cap at 2^53 stops the parse before start * 10 could leave the int64
    // range.
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        start = start * 10 + (text[digits] - '0');
        if (start > (int64_t{1} << 53)) return std::nullopt;
        ++digits;
    }
    if (digits == 0 || digits >= text.size() || text[digits] != '-') return std::nullopt;
    return start;
}

}  // namespace

// The session is held weakly, so each use below checks that it still exists.
NSURLSessionTask::NSURLSessionTask(Passkey, std::weak_ptr<NSURLSession> session, unsigned long identifier, Kind kind,
                                   std::shared_ptr<NSURLRequest> originalRequest,
                                   std::shared_ptr<NSURLRequest> currentRequest)
    : session_(std::move(session)),
      identifier_(identifier),
      kind_(kind),
      originalRequest_(std::move(originalRequest)),
      currentRequest_(std::move(currentRequest)) {
    // Only an in-memory body sets the expected upload size here; a streamed body leaves it until a
    // Sent event reports a non-negative expectation.
    if (currentRequest_ && currentRequest_->HTTPBody())
        expectedToSend_ = static_cast<int64_t>(currentRequest_->HTTPBody()->length());
}

NSURLSessionTask::~NSURLSessionTask() {
    // Only closes a download file still open at destruction; the file itself stays on disk.
    if (file_) std::fclose(file_);
}

// ---- Plain properties ----

std::shared_ptr<NSURLRequest> NSURLSessionTask::currentRequest() const {
    // Each getter takes mutex_, because the network thread, the delegate queue and callers all
    // touch these fields.
    std::lock_guard lock(mutex_);
    return currentRequest_;
}

std::shared_ptr<NSURLResponse> NSURLSessionTask::response() const {
    std::lock_guard lock(mutex_);
    return response_;
}

NSURLSessionTaskState NSURLSessionTask::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::shared_ptr<NSError> NSURLSessionTask::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

int64_t NSURLSessionTask::countOfBytesReceived() const {
    std::lock_guard lock(mutex_);
    return received_;
}

int64_t NSURLSessionTask::countOfBytesSent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

int64_t NSURLSessionTask::countOfBytesExpectedToSend() const {
    std::lock_guard lock(mutex_);
    return expectedToSend_;
}

int64_t NSURLSessionTask::countOfBytesExpectedToReceive() const {
    std::lock_guard lock(mutex_);
    return expectedToReceive_;
}

std::string NSURLSessionTask::taskDescription() const {
    std::lock_guard lock(mutex_);
    return taskDescription_;
}

void NSURLSessionTask::setTaskDescription(std::string description) {
    std::lock_guard lock(mutex_);
    taskDescription_ = std::move(description);
}

Value NSURLSessionTask::valueForKey(const std::string& key) const {
    // The observable keys are read through the locked getters; any other key falls back to
    // NSObject.
    if (key == "state") return Value(static_cast<int64_t>(state()));
    if (key == "taskIdentifier") return Value(identifier_);
    if (key == "countOfBytesReceived") return Value(countOfBytesReceived());
    if (key == "countOfBytesSent") return Value(countOfBytesSent());
    return NSObject::valueForKey(key);
}

std::string NSURLSessionTask::description() const {
    return fmt::format("<{}: {}> {{ identifier: {} }}", className(), static_cast<const void*>(this), identifier_);
}

// ---- State ----

void NSURLSessionTask::announceState(NSURLSessionTaskState state) {
    // The will/did pair lets observers of "state" see the change. mutex_ is held only for the
    // store, never while observers run.
    willChangeValueForKey("state");
    {
        std::lock_guard lock(mutex_);
        state_ = state;
    }
    didChangeValueForKey("state");
}

void NSURLSessionTask::resume() {
    bool firstStart = false;
    {
        std::lock_guard lock(mutex_);
        // Only a suspended task that has not completed can resume; a running or cancelling one is
        // left as it is.
        if (state_ != NSURLSessionTaskStateSuspended || completed_) return;
        firstStart = !started_;
        started_ = true;
    }
    announceState(NSURLSessionTaskStateRunning);
    auto self = sharedFromThis<NSURLSessionTask>();
    // The first resume hands the task to the session to start. A later one only restarts delivery
    // of the events held back while the task was suspended.
    if (firstStart) {
        if (auto session = this->session()) session->startTask(self);
        return;
    }
    scheduleDelivery();
}

void NSURLSessionTask::suspend() {
    {
        std::lock_guard lock(mutex_);
        // Suspension only holds delivery back: the transfer keeps running, and transferEvent keeps
        // queuing its events until resume.
        if (state_ != NSURLSessionTaskStateRunning) return;
    }
    announceState(NSURLSessionTaskStateSuspended);
}

void NSURLSessionTask::cancel() {
    std::shared_ptr<URLSessionTransfer> transfer;
    bool neverStarted = false;
    {
        std::lock_guard lock(mutex_);
        // A second cancel, or one after completion, does nothing.
        if (completed_ || state_ == NSURLSessionTaskStateCanceling) return;
    }
    announceState(NSURLSessionTaskStateCanceling);
    {
        std::lock_guard lock(mutex_);
        neverStarted = !started_;
        started_ = true;
        transfer.swap(transfer_);
        // Whatever the old hop still reports, or a delegate still answers, is stale.
        ++hop_;
        // Dropping any awaited answer and all queued events leaves the cancel error as the only
        // thing to deliver. Delegate answers still outstanding then fail the token check in
        // resolve.
        awaiting_ = 0;
        events_.clear();
        Event done;
        done.kind = Event::Kind::Done;
        done.hop = hop_;
        done.error = URLLoadingError(NSURLErrorCancelled, currentRequest_ ? currentRequest_->URL() : nullptr);
        events_.push_back(std::move(done));
    }
    if (transfer) transfer->cancel();
    // A task cancelled before its first resume never went through startTransfer, so it is
    // registered with the session here before its Done event is delivered.
    if (neverStarted) markTracked();
    scheduleDelivery();
}

void NSURLSessionTask::cancelProducingResumeData(std::function<void(const std::optional<NSData>&)> handler) {
    bool resumable = false;
    {
        std::lock_guard lock(mutex_);
        long status = statusOf(response_);
        // Resume data is possible only for a download with an open file whose current request is a
        // GET answered with 200 or 206, and that is not already ending. Example: a GET download
        // answered 206 with its file open keeps its file, and finish later builds the data from
        // it.
        resumable = !completed_ && state_ != NSURLSessionTaskStateCanceling && file_ &&
                    currentRequest_ && currentRequest_->HTTPMethod() == "GET" && (status == 200 || status == 206);
        if (resumable) {
            keepFile_ = true;
            resumeDataHandler_ = std::move(handler);
        }
    }
    // Otherwise the handler gets nullopt on the delegate queue, and the task is cancelled all the
    // same.
    if (!resumable) {
        if (auto session = this->session(); session && handler) {
            session->enqueueDelegateWork([handler] { handler(std::nullopt); });
        }
    }
    cancel();
}

void NSURLSessionTask::markTracked() {
    {
        std::lock_guard lock(mutex_);
        // The session is told about the task at most once.
        if (tracked_) return;
        tracked_ = true;
    }
    if (auto session = this->session()) session->trackTask(sharedFromThis<NSURLSessionTask>());
}

// ---- Starting (any thread) ----

void NSURLSessionTask::startTransfer() {
    {
        std::lock_guard lock(mutex_);
        // Set before anything can fail, so a later markTracked does nothing for this task.
        tracked_ = true;
    }
    auto session = this->session();
    if (!session) return;
    // A task made with an error, or without a request, ends at once with its creation error, or
    // else with a bad-URL error.
    if (creationError_ || !currentRequest_) {
        failWithError(creationError_ ? creationError_ : URLLoadingError(NSURLErrorBadURL, nullptr));
        return;
    }
    // The whole task must end within the resource time-out, however it goes.
    // The default week is left unarmed: a timer per task for it would cost
    // every request a wake of the timer thread, and the request's idle
    // time-out ends a stalled load long before.
    double resourceTimeout = session->configuration_->timeoutIntervalForResource();
    if (resourceTimeout > 0 && resourceTimeout < NSURLSessionConfiguration::kDefaultTimeoutIntervalForResource) {
        std::weak_ptr<NSURLSessionTask> weak = sharedFromThis<NSURLSessionTask>();
        // Example: a resource time-out of 30 s fires after 30 * NSEC_PER_SEC nanoseconds. The weak
        // pointer keeps the timer from holding the task alive, and failWithError does nothing if
        // the task has already completed.
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(resourceTimeout * NSEC_PER_SEC)),
                       dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak] {
                           if (auto task = weak.lock())
                               task->failWithError(URLLoadingError(NSURLErrorTimedOut, task->currentRequest()->URL()));
                       });
    }
    // A task that is not streamed starts its first hop now, on the calling thread.
    if (!streamed_) {
        beginHop(currentRequest());
        return;
    }
    // A streamed upload takes its body from the delegate first.
    auto self = sharedFromThis<NSURLSessionTask>();
    session->enqueueDelegateWork([self, session] {
        auto delegate = session->delegate();
        auto answer = [self](const std::shared_ptr<NSInputStream>& stream) {
            auto request = self->currentRequest();
            // A null answer falls back to the stream already on the request; with neither, the
            // task fails as exhausted before any hop starts.
            auto body = stream ? stream : request->HTTPBodyStream();
            if (!body) {
                self->failWithError(URLLoadingError(NSURLErrorRequestBodyStreamExhausted, request->URL()));
                return;
            }
            auto withBody = request->mutableCopy();
            withBody->setHTTPBodyStream(body);
            self->beginHop(withBody);
        };
        if (delegate) {
            delegate->needNewBodyStream(session, self, answer);
        } else {
            answer(nullptr);
        }
    });
}

// Each hop gets a new transfer tagged with a fresh hop number, which replaces and cancels the
// previous transfer. Events carry that number, so whatever the old transfer still reports is
// dropped.
void NSURLSessionTask::beginHop(std::shared_ptr<NSURLRequest> request) {
    auto session = this->session();
    if (!session) return;
    std::shared_ptr<URLSessionTransfer> transfer;
    std::shared_ptr<URLSessionTransfer> previous;
    {
        std::lock_guard lock(mutex_);
        if (completed_ || state_ == NSURLSessionTaskStateCanceling) return;
        if (const auto& stream = request->HTTPBodyStream()) {
            if (stream == consumedBodyStream_) {
                request.reset();  // failed below: a stream is never read twice
            } else {
                consumedBodyStream_ = stream;
            }
        }
        if (request) {
            ++hop_;
            currentRequest_ = request;
            transfer = std::make_shared<URLSessionTransfer>(sharedFromThis<NSURLSessionTask>(), hop_);
            previous.swap(transfer_);
            transfer_ = transfer;
        }
    }
    // The previous transfer is cancelled outside the lock.
    if (previous) previous->cancel();
    if (!transfer) {
        failWithError(URLLoadingError(NSURLErrorRequestBodyStreamExhausted, currentRequest()->URL()));
        return;
    }
    transfer->start(request, session->networkRunLoop());
}

// Like cancel, failWithError drops awaited answers and queued events and queues a single Done
// event on a new hop. It leaves the state unchanged, and does nothing once the task has completed
// or is cancelling.
void NSURLSessionTask::failWithError(const std::shared_ptr<NSError>& error) {
    std::shared_ptr<URLSessionTransfer> transfer;
    {
        std::lock_guard lock(mutex_);
        if (completed_ || state_ == NSURLSessionTaskStateCanceling) return;
        transfer.swap(transfer_);
        ++hop_;
        awaiting_ = 0;
        events_.clear();
        Event done;
        done.kind = Event::Kind::Done;
        done.hop = hop_;
        done.error = error;
        events_.push_back(std::move(done));
    }
    if (transfer) transfer->cancel();
    scheduleDelivery();
}

// ---- From the transfer (network thread) ----

void NSURLSessionTask::transferEvent(Event event) {
    {
        std::unique_lock lock(mutex_);
        // The transfer may have picked this task just before it was retargeted
        // to the download this task became: the event belongs to the download.
        if (auto download = becameDownload_.lock(); download && event.hop + 1 == hop_) {
            lock.unlock();
            download->transferEvent(std::move(event));
            return;
        }
        // Events of a finished task, or of a hop already replaced, are dropped.
        if (completed_ || event.hop != hop_) return;
        // A task with a completion handler keeps its response and data
        // itself: no delegate hears of them, so nothing needs the queue
        // unless something waits there already.
        bool quiet = usesCompletionHandler() && events_.empty() && !awaiting_ && !delivering_ && !deliveryScheduled_;
        // A redirect response still goes through the queue, because willPerformHTTPRedirection is
        // asked even for tasks with a completion handler.
        if (quiet && event.kind == Event::Kind::Response && !event.redirectRequest) {
            applyResponseLocked(event.response);
            return;
        }
        if (quiet && event.kind == Event::Kind::Data) {
            applyDataLocked(event.data);
            return;
        }
        if (quiet && event.kind == Event::Kind::Sent) {
            sent_ = event.totalSent;
            if (event.expectedToSend >= 0) expectedToSend_ = event.expectedToSend;
            return;
        }
        events_.push_back(std::move(event));
        // Only the caller that claims delivery enqueues deliverEvents; any other relies on the
        // pass already queued or running.
        if (!claimDeliveryLocked()) return;
    }
    if (auto session = this->session()) {
        auto self = sharedFromThis<NSURLSessionTask>();
        session->enqueueDelegateWork([self] { self->deliverEvents(); });
    }
}

// Runs on the thread doing the TLS handshake and blocks it until the delegate answers on its
// queue, or until the request's time-out passes (60 s when that time-out is not positive).
void NSURLSessionTask::answerChallenge(const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
    auto session = this->session();
    auto delegate = session ? session->delegate() : nullptr;
    const auto& sender = challenge->sender();
    if (!delegate) {
        sender->performDefaultHandlingForAuthenticationChallenge(*challenge);
        return;
    }
    struct Answer {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        // Stays the answer when the wait times out, so an unanswered challenge is cancelled.
        NSURLSessionAuthChallengeDisposition disposition = NSURLSessionAuthChallengeCancelAuthenticationChallenge;
        std::shared_ptr<NSURLCredential> credential;
    };
    auto answer = std::make_shared<Answer>();
    auto self = sharedFromThis<NSURLSessionTask>();
    session->enqueueDelegateWork([session, delegate, self, challenge, answer] {
        delegate->didReceiveChallenge(
            session, self, challenge,
            [answer](NSURLSessionAuthChallengeDisposition disposition, const std::shared_ptr<NSURLCredential>& credential) {
                std::lock_guard lock(answer->mutex);
                // Only the first handler call counts, and one arriving after the wait finds done
                // already set.
                if (answer->done) return;
                answer->done = true;
                answer->disposition = disposition;
                answer->credential = credential;
                answer->answered.notify_all();
            });
    });
    // The handshake needs the answer now; an unanswered challenge ends as cancelled.
    double timeout = currentRequest()->timeoutInterval();
    std::unique_lock lock(answer->mutex);
    answer->answered.wait_for(lock, std::chrono::duration<double>(timeout > 0 ? timeout : 60.0),
                              [&] { return answer->done; });
    // answer->mutex stays held through the switch, so a late handler call blocks until the
    // function returns and then finds done set.
    answer->done = true;
    switch (answer->disposition) {
        case NSURLSessionAuthChallengeUseCredential:
            sender->useCredential(answer->credential, *challenge);
            break;
        case NSURLSessionAuthChallengePerformDefaultHandling:
        // Rejecting the protection space is answered the same way as default handling.
        case NSURLSessionAuthChallengeRejectProtectionSpace:
            sender->performDefaultHandlingForAuthenticationChallenge(*challenge);
            break;
        case NSURLSessionAuthChallengeCancelAuthenticationChallenge:
            sender->cancelAuthenticationChallenge(*challenge);
            break;
    }
}

// ---- Delivery (delegate queue) ----

bool NSURLSessionTask::claimDeliveryLocked() {
    // Grants the single right to enqueue a delivery pass. It is refused while a pass is running or
    // queued, when nothing waits, while a delegate answer is awaited, or while the task is
    // suspended. The winner sets deliveryScheduled_, which deliverEvents clears.
    if (delivering_ || deliveryScheduled_ || events_.empty() || awaiting_) return false;
    if (state_ == NSURLSessionTaskStateSuspended) return false;
    deliveryScheduled_ = true;
    return true;
}

void NSURLSessionTask::scheduleDelivery() {
    {
        std::lock_guard lock(mutex_);
        if (!claimDeliveryLocked()) return;
    }
    if (auto session = this->session()) {
        auto self = sharedFromThis<NSURLSessionTask>();
        session->enqueueDelegateWork([self] { self->deliverEvents(); });
    }
}

unsigned NSURLSessionTask::awaitLocked() {
    // Zero means nothing is awaited, so tokens skip it; after the counter wraps, the next token is
    // 1.
    if (++nextToken_ == 0) ++nextToken_;
    awaiting_ = nextToken_;
    return awaiting_;
}

void NSURLSessionTask::resolve(unsigned token, std::function<void()> continuation) {
    {
        std::lock_guard lock(mutex_);
        // Stale tokens and answers after completion are ignored. A token goes stale after cancel,
        // failure or a later await. Because awaiting_ is reset here, a second call of the same
        // handler is ignored too.
        if (token != awaiting_ || completed_) return;
        awaiting_ = 0;
        Event next;
        next.kind = Event::Kind::Continue;
        next.continuation = std::move(continuation);
        // Put at the front, so the answer's continuation runs before the events that queued up
        // while it was awaited.
        events_.push_front(std::move(next));
    }
    scheduleDelivery();
}

void NSURLSessionTask::deliverEvents() {
    auto self = sharedFromThis<NSURLSessionTask>();
    {
        std::lock_guard lock(mutex_);
        deliveryScheduled_ = false;
        // A pass already running keeps going; this one only cleared the scheduled flag.
        if (delivering_) return;
        delivering_ = true;
    }
    for (;;) {
        Event event;
        {
            std::lock_guard lock(mutex_);
            bool held = state_ == NSURLSessionTaskStateSuspended;
            // The loop stops when it must wait for an answer, while suspended, at completion, or
            // when nothing is left. resolve and resume restart it through scheduleDelivery.
            if (events_.empty() || awaiting_ || held || completed_) {
                delivering_ = false;
                return;
            }
            event = std::move(events_.front());
            events_.pop_front();
            // Continue events carry no hop; any other event from a replaced hop is skipped.
            if (event.kind != Event::Kind::Continue && event.hop != hop_) continue;
        }
        // Handlers run without mutex_ held, because they call into the delegate.
        switch (event.kind) {
            case Event::Kind::Response: handleResponse(event); break;
            case Event::Kind::Data: handleData(event); break;
            case Event::Kind::Sent: handleSent(event); break;
            case Event::Kind::Done: handleDone(event); break;
            case Event::Kind::Continue: event.continuation(); break;
        }
    }
}

void NSURLSessionTask::handleResponse(const Event& event) {
    auto session = this->session();
    auto delegate = session ? session->delegate() : nullptr;
    auto self = sharedFromThis<NSURLSessionTask>();
    // A redirect waits for willPerformHTTPRedirection, or is followed at once when there is no
    // delegate. A returned request starts the next hop; a null one makes the redirect response the
    // task's response.
    if (event.redirectRequest) {
        auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(event.response);
        unsigned token = 0;
        {
            std::lock_guard lock(mutex_);
            token = awaitLocked();
        }
        auto response = event.response;
        auto answer = [self, token, response](const std::shared_ptr<NSURLRequest>& request) {
            self->resolve(token, [self, request, response] {
                if (request) {
                    self->followRedirect(request);
                    return;
                }
                // Not followed: the redirect response is the answer, its body follows.
                Event accepted;
                accepted.kind = Event::Kind::Response;
                accepted.response = response;
                {
                    std::lock_guard lock(self->mutex_);
                    accepted.hop = self->hop_;
                }
                // Handled as a plain response: the 3xx is applied and, for a task with a delegate,
                // offered to didReceiveResponse.
                self->handleResponse(accepted);
            });
        };
        if (delegate) {
            delegate->willPerformHTTPRedirection(session, self, http, event.redirectRequest, answer);
        } else {
            answer(event.redirectRequest);
        }
        return;
    }

    int64_t resumedAt = -1;
    unsigned token = 0;
    {
        std::lock_guard lock(mutex_);
        resumedAt = applyResponseLocked(event.response);
        // Only tasks other than downloads, with a delegate and no completion handler, wait for a
        // response disposition.
        if (kind_ != Kind::Download && !usesCompletionHandler() && delegate) token = awaitLocked();
    }
    // resumedAt is non-negative only for a download made from resume data.
    if (resumedAt >= 0 && delegate && !usesCompletionHandler()) {
        auto download = std::dynamic_pointer_cast<NSURLSessionDownloadTask>(self);
        delegate->didResumeAtOffset(session, download, resumedAt, countOfBytesExpectedToReceive());
    }
    if (!token) return;
    auto dataTask = std::dynamic_pointer_cast<NSURLSessionDataTask>(self);
    delegate->didReceiveResponse(session, dataTask, event.response,
                                 [self, token](NSURLSessionResponseDisposition disposition) {
                                     self->resolve(token, [self, disposition] {
                                         // Cancel and become-download take effect when the
                                         // continuation runs; allow only lets the queued data
                                         // events through.
                                         if (disposition == NSURLSessionResponseCancel) {
                                             self->cancel();
                                         } else if (disposition == NSURLSessionResponseBecomeDownload) {
                                             self->becomeDownload();
                                         }
                                     });
                                 });
}

void NSURLSessionTask::handleData(const Event& event) {
    int64_t total = 0, expected = 0;
    {
        std::lock_guard lock(mutex_);
        // Counts and the file or body are updated before the delegate hears of the data, so
        // countOfBytesReceived already includes it.
        applyDataLocked(event.data);
        total = received_;
        expected = expectedToReceive_;
    }
    if (usesCompletionHandler()) return;
    auto session = this->session();
    auto delegate = session ? session->delegate() : nullptr;
    if (!delegate) return;
    auto self = sharedFromThis<NSURLSessionTask>();
    if (kind_ == Kind::Download) {
        delegate->didWriteData(session, std::dynamic_pointer_cast<NSURLSessionDownloadTask>(self),
                               static_cast<int64_t>(event.data.length()), total, expected);
    } else {
        delegate->didReceiveData(session, std::dynamic_pointer_cast<NSURLSessionDataTask>(self), event.data);
    }
}

void NSURLSessionTask::handleSent(const Event& event) {
    int64_t expected = 0;
    {
        std::lock_guard lock(mutex_);
        sent_ = event.totalSent;
        // A negative expectation in the event keeps the earlier value.
        if (event.expectedToSend >= 0) expectedToSend_ = event.expectedToSend;
        expected = expectedToSend_;
    }
    if (usesCompletionHandler()) return;
    auto session = this->session();
    if (auto delegate = session ? session->delegate() : nullptr)
        delegate->didSendBodyData(session, sharedFromThis<NSURLSessionTask>(), event.sent, event.totalSent, expected);
}

void NSURLSessionTask::handleDone(const Event& event) {
    auto session = this->session();
    auto cache = session ? session->configuration_->URLCache() : nullptr;
    // The cache is consulted only for a successful load other than a download that has a proposal
    // and a URL cache; every other case finishes at once.
    if (event.error || !event.cacheProposal || !cache || kind_ == Kind::Download) {
        finish(event.error);
        return;
    }
    auto self = sharedFromThis<NSURLSessionTask>();
    auto store = [self, cache](const std::shared_ptr<NSCachedURLResponse>& chosen) {
        // Stored under the current request, that is, the one of the last hop.
        if (chosen) cache->storeCachedResponse(chosen, *self->currentRequest());
        self->finish(nullptr);
    };
    auto delegate = session->delegate();
    if (usesCompletionHandler() || !delegate) {
        store(event.cacheProposal);
        return;
    }
    unsigned token = 0;
    {
        std::lock_guard lock(mutex_);
        token = awaitLocked();
    }
    delegate->willCacheResponse(session, std::dynamic_pointer_cast<NSURLSessionDataTask>(self), event.cacheProposal,
                                [self, token, store](const std::shared_ptr<NSCachedURLResponse>& chosen) {
                                    self->resolve(token, [store, chosen] { store(chosen); });
                                });
}

void NSURLSessionTask::followRedirect(std::shared_ptr<NSURLRequest> request) {
    auto stream = request->HTTPBodyStream();
    bool needsStream = false;
    {
        std::lock_guard lock(mutex_);
        // Only a request still holding the stream that was already read needs a fresh one.
        needsStream = stream && stream == consumedBodyStream_;
    }
    if (!needsStream) {
        beginHop(std::move(request));
        return;
    }
    // The body was read once already: only a fresh stream from the delegate may carry it again.
    auto session = this->session();
    auto delegate = session ? session->delegate() : nullptr;
    auto self = sharedFromThis<NSURLSessionTask>();
    unsigned token = 0;
    {
        std::lock_guard lock(mutex_);
        token = awaitLocked();
    }
    auto answer = [self, token, request](const std::shared_ptr<NSInputStream>& fresh) {
        self->resolve(token, [self, request, fresh] {
            auto withStream = request->mutableCopy();
            // A null answer leaves the used stream in place, and beginHop then fails the task as
            // body stream exhausted.
            if (fresh) withStream->setHTTPBodyStream(fresh);
            self->beginHop(withStream);
        });
    };
    if (delegate) {
        delegate->needNewBodyStream(session, self, answer);
    } else {
        answer(nullptr);
    }
}

// Hands the running load to a new download task. The download takes this task's response, hop
// number, queued events and transfer. This task is marked completed with a bumped hop, so its own
// delivery stops, and transferEvent forwards events still tagged with the old hop.
void NSURLSessionTask::becomeDownload() {
    auto session = this->session();
    if (!session) return;
    auto self = sharedFromThis<NSURLSessionTask>();
    auto download = session->adoptAsDownload(self);
    std::shared_ptr<URLSessionTransfer> transfer;
    {
        // Both mutexes are taken together, so the two locks cannot deadlock on their order.
        std::scoped_lock lock(mutex_, download->mutex_);
        download->response_ = response_;
        download->expectedToReceive_ = expectedToReceive_;
        download->state_ = NSURLSessionTaskStateRunning;
        download->started_ = true;
        download->tracked_ = true;
        download->hop_ = hop_;
        download->consumedBodyStream_ = consumedBodyStream_;
        download->events_ = std::move(events_);
        transfer = transfer_;
        download->transfer_ = std::move(transfer_);
        // Opens the download's file, so data arriving from here on is written to it.
        download->applyResponseLocked(response_);
        becameDownload_ = download;
        events_.clear();
        completed_ = true;
        ++hop_;
    }
    if (transfer) transfer->retarget(download);
    // The data task announces completion but never reaches finish, since completed_ is already
    // set. It gets no didCompleteWithError and no taskDidComplete.
    announceState(NSURLSessionTaskStateCompleted);
    if (auto delegate = session->delegate())
        delegate->didBecomeDownloadTask(session, std::dynamic_pointer_cast<NSURLSessionDataTask>(self), download);
    download->scheduleDelivery();
}

void NSURLSessionTask::finish(std::shared_ptr<NSError> error) {
    auto session = this->session();
    std::shared_ptr<NSURL> location;
    std::optional<NSData> resumeData;
    std::function<void(const std::optional<NSData>&)> resumeDataHandler;
    std::shared_ptr<NSURLResponse> response;
    std::optional<NSData> body;
    std::string filePath;
    {
        std::lock_guard lock(mutex_);
        // Everything below runs once per task, whichever path ends it.
        if (completed_) return;
        completed_ = true;
        transfer_.reset();
        closeDownloadFileLocked();
        response = response_;
        if (kind_ == Kind::Download) {
            filePath = filePath_;
            if (!error && !filePath.empty()) location = NSURL::fileURLWithPath(filePath);
            // When a download kept for resuming fails, its resume data goes into the error's user
            // info under NSURLSessionDownloadTaskResumeData, with the error code kept.
            if (error && keepFile_) {
                resumeData = resumeDataLocked();
                if (resumeData) {
                    Value info = Value::dictionary({{NSURLSessionDownloadTaskResumeData, Value(*resumeData)}});
                    error = URLLoadingError(error->code(), currentRequest_ ? currentRequest_->URL() : nullptr, info);
                }
            }
            resumeDataHandler.swap(resumeDataHandler_);
        } else if (!error) {
            // Only a successful task that is not a download hands its accumulated body to the
            // completion handler.
            body = std::move(body_);
        }
        body_ = NSData();
        error_ = error;
    }
    announceState(NSURLSessionTaskStateCompleted);
    auto self = sharedFromThis<NSURLSessionTask>();
    // The resume-data handler runs before the delegate or completion handler, with nullopt when no
    // data could be built.
    if (resumeDataHandler) resumeDataHandler(resumeData);

    auto delegate = session ? session->delegate() : nullptr;
    if (kind_ == Kind::Download) {
        auto download = std::dynamic_pointer_cast<NSURLSessionDownloadTask>(self);
        if (downloadCompletion_) {
            downloadCompletion_(location, response, error);
        } else if (location && delegate) {
            delegate->didFinishDownloadingToURL(session, download, location);
        }
        // The delegate had its chance to move the file; a partial file stays only for resuming.
        if (!filePath.empty() && !(resumeData && error)) {
            std::error_code ignored;
            std::filesystem::remove(filePath, ignored);
        }
    } else if (dataCompletion_) {
        dataCompletion_(body, response, error);
    }
    // Tasks with a completion handler never get didCompleteWithError.
    if (!usesCompletionHandler() && delegate) delegate->didCompleteWithError(session, self, error);
    {
        // Handlers often hold their task: let go of them, and of the cycle.
        std::lock_guard lock(mutex_);
        dataCompletion_ = nullptr;
        downloadCompletion_ = nullptr;
    }
    if (session) session->taskDidComplete(self);
}

// ---- Applying news (under mutex_) ----

int64_t NSURLSessionTask::applyResponseLocked(const std::shared_ptr<NSURLResponse>& response) {
    // Returns -1, except for a download made from resume data, where it returns the offset the
    // file continues at.
    response_ = response;
    expectedToReceive_ = response ? response->expectedContentLength() : NSURLSessionTransferSizeUnknown;
    if (kind_ != Kind::Download) return -1;
    bool append = false;
    if (fromResumeData_) {
        // Only a 206 that starts where the partial file ends continues it;
        // anything else is the whole body again.
        auto start = rangeStart(response);
        // Example: with a resume offset of 100, a 206 carrying "Content-Range: bytes 100-199/200"
        // appends, and a 100-byte expected length becomes 200. A 200, or a 206 starting at 0,
        // resets the offset to 0 and rewrites the file.
        append = statusOf(response) == 206 && start && *start == resumeOffset_;
        if (!append) resumeOffset_ = 0;
        received_ = resumeOffset_;
        if (expectedToReceive_ >= 0) expectedToReceive_ += resumeOffset_;
    }
    if (auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response)) {
        // Kept so resume data can carry the validators of this response.
        entityTag_ = http->allHeaderFields().value("ETag");
        lastModified_ = http->allHeaderFields().value("Last-Modified");
    }
    if (!openDownloadFileLocked(append)) {
        // Reported when the load ends: a download without its file has failed.
        keepFile_ = false;
    }
    return fromResumeData_ ? resumeOffset_ : -1;
}

void NSURLSessionTask::applyDataLocked(const NSData& data) {
    received_ += static_cast<int64_t>(data.length());
    if (kind_ == Kind::Download) {
        // A short write closes the file. Later data is still counted but not written, and resume
        // data is built from what the file holds.
        if (file_ && std::fwrite(data.bytes(), 1, data.length(), file_) != data.length()) {
            std::fclose(file_);
            file_ = nullptr;
        }
        return;
    }
    // A task other than a download keeps its body only when a completion handler will receive it;
    // delegate tasks pass data straight through.
    if (usesCompletionHandler()) body_.appendData(data);
}

bool NSURLSessionTask::openDownloadFileLocked(bool append) {
    if (file_) return true;
    // A path already set is reused; only a task without one gets a new temporary file.
    if (filePath_.empty()) filePath_ = URLSessionResumeData::makeTemporaryFile();
    if (filePath_.empty()) return false;
    file_ = std::fopen(filePath_.c_str(), append ? "ab" : "wb");
    return file_ != nullptr;
}

void NSURLSessionTask::closeDownloadFileLocked() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
}

std::optional<NSData> NSURLSessionTask::resumeDataLocked() {
    if (filePath_.empty() || !currentRequest_) return std::nullopt;
    URLSessionResumeData resume;
    resume.URL = currentRequest_->URL();
    resume.filePath = filePath_;
    std::error_code failed;
    // bytesReceived comes from the file's size on disk, not from received_.
    auto size = std::filesystem::file_size(filePath_, failed);
    if (failed) return std::nullopt;
    resume.bytesReceived = static_cast<int64_t>(size);
    resume.entityTag = entityTag_;
    resume.lastModified = lastModified_;
    return resume.write();
}
