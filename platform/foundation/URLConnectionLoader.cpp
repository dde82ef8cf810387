// A URL connection's life on its run loop: scheduling, the first request,
// answers from the URL cache, handing events to the delegate, redirects and
// the end of loading. The transfer itself is URLConnectionTransfer.cpp, the
// server-trust challenge URLConnectionTrust.cpp.

#include "platform/foundation/URLConnectionLoader.h"

#include <algorithm>
#include <charconv>

#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NSCachedURLResponse.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSInputStream.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLCache.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/URLLoadingActivity.h"
#include "platform/foundation/URLLoadingErrors.h"
#include "platform/foundation/URLLoadingGlobal.h"

namespace {

// Started loaders that have not ended yet (URLLoadingActivity.h).
std::atomic<std::size_t> connectionsInFlight{0};

// Redirects followed for one connection before it fails.
constexpr unsigned kMaxRedirects = 16;
// The smallest time-out honoured, so that a zero or negative one still loads.
constexpr double kMinimumTimeout = 0.001;

std::string lowercased(std::string_view text) { return NSString::lowercaseString(text); }

// Strips spaces, tabs, CR and LF from both ends only, so " 42\r\n" gives "42" and an
// all-whitespace text gives an empty string.
std::string trimmed(std::string_view text) {
    std::size_t start = 0, end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t' || text[start] == '\r' || text[start] == '\n'))
        ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return std::string(text.substr(start, end - start));
}

// A case-insensitive substring search over the whole Cache-Control value rather than a parse into
// directives. `directive` must be given in lowercase, because only the header value is lowercased.
// An absent header gives false.
bool hasCacheDirective(const HTTPHeaderFields& fields, std::string_view directive) {
    const std::string* value = fields.find("Cache-Control");
    return value && lowercased(*value).find(directive) != std::string::npos;
}

// Accepts only a decimal integer, optionally negative, with optional surrounding whitespace. For
// example " 60 " gives 60, while "60s", "+60" or "" give nullopt, and a value beyond int64_t gives
// nullopt through from_chars' range error.
std::optional<int64_t> parseInteger(std::string_view text) {
    std::string clean = trimmed(text);
    int64_t value = 0;
    auto [end, error] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (error != std::errc() || end != clean.data() + clean.size()) return std::nullopt;
    return value;
}

// Whether a stored response may answer without loading, by its
// "Cache-Control: max-age" or else its "Expires", both against its "Date".
bool isFresh(const NSHTTPURLResponse& response) {
    const HTTPHeaderFields& fields = response.allHeaderFields();
    const std::string* control = fields.find("Cache-Control");
    const std::string* expires = fields.find("Expires");
    // Without either freshness header, or with no-cache anywhere in Cache-Control, the stored
    // response is treated as stale.
    if ((!control && !expires) || hasCacheDirective(fields, "no-cache")) return false;
    const std::string* date = fields.find("Date");
    if (!date) return false;
    // curl_getdate returns -1 for a date it cannot parse, so a response whose Date is unreadable
    // is treated as stale.
    time_t sent = curl_getdate(date->c_str(), nullptr);
    if (sent < 0) return false;
    // Whole seconds of wall-clock time, on the same scale as the header dates.
    time_t now = static_cast<time_t>(NSDate::now().timeIntervalSince1970());
    if (control) {
        std::string lower = lowercased(*control);
        std::size_t at = lower.find("max-age=");
        if (at != std::string::npos) {
            // The 8 skips "max-age=", and the value runs up to the next comma. For example,
            // "public, max-age=60, x" gives "60"; with a Date 100 seconds old, 100 < 60 fails and
            // the response is stale.
            std::string_view rest = std::string_view(lower).substr(at + 8);
            rest = rest.substr(0, rest.find(','));
            auto maxAge = parseInteger(rest);
            // Once max-age is present it alone decides, even when its value cannot be parsed
            // (stale), and Expires is not consulted.
            return maxAge && now - sent < *maxAge;
        }
    }
    if (expires) {
        time_t until = curl_getdate(expires->c_str(), nullptr);
        // An unparsable Expires (-1) counts as stale.
        return until > 0 && now < until;
    }
    return false;
}

}  // namespace

URLConnectionLoader::URLConnectionLoader(std::shared_ptr<NSURLRequest> request,
                                         std::shared_ptr<NSURLConnectionDelegate> delegate,
                                         std::shared_ptr<NSURLConnectionDelegate> heldDelegate)
    : delegate_(std::move(delegate)), heldDelegate_(std::move(heldDelegate)) {
    // The transfer library's process-wide set-up runs here, on the thread that
    // makes the connection, before any network thread needs it: a process that
    // ends right after a load began must not end while that set-up is half
    // done on another thread (its exit handlers would tear it down under it).
    URLLoadingGlobalInit();
    // The loader keeps request->copy() rather than the caller's pointer. currentRequest_ starts as
    // that same object and is replaced whenever the delegate or a redirect supplies another
    // request. A null request stays null.
    originalRequest_ = request ? request->copy() : nullptr;
    currentRequest_ = originalRequest_;
}

// The count rises in start() and falls once, in end() or else in the destructor.
std::size_t URLLoadingConnectionsInFlight() { return connectionsInFlight.load(std::memory_order_acquire); }

URLConnectionLoader::~URLConnectionLoader() {
    // A loader dropped before its loop ended it (the loop went first) is not loading any more.
    if (started_ && !ended_) connectionsInFlight.fetch_sub(1, std::memory_order_acq_rel);
    // end() hands the handle back and nulls easy_ when a multi exists. A handle still held here is
    // therefore taken out of the engine, if it was added, and then discarded.
    if (easy_) {
        if (inMulti_ && multi_) multi_->removeTransfer(easy_);
        URLTransferMulti::discardHandle(easy_);
    }
    if (headerList_) curl_slist_free_all(headerList_);
}

// ---- Scheduling, start and cancel (any thread) ----

void URLConnectionLoader::schedule(const std::shared_ptr<NSRunLoop>& loop, const std::string& mode) {
    // A null loop is ignored. Once the loader is scheduled on a live loop, scheduling it on a
    // different live loop raises. Modes accumulate without duplicates.
    if (!loop) return;
    std::lock_guard lock(mutex_);
    auto current = loop_.lock();
    if (current && current != loop)
        NSException::raise(NSInvalidArgumentException, "a URL connection can be scheduled in one run loop only");
    loop_ = loop;
    if (std::find(modes_.begin(), modes_.end(), mode) == modes_.end()) modes_.push_back(mode);
}

// Only the loop the loader is scheduled on may remove modes from it. Removing every mode before
// start() leaves modes_ empty, and start() then falls back to the default mode.
void URLConnectionLoader::unschedule(const std::shared_ptr<NSRunLoop>& loop, const std::string& mode) {
    std::lock_guard lock(mutex_);
    if (loop_.lock() != loop) return;
    std::erase(modes_, mode);
}

void URLConnectionLoader::start() {
    std::shared_ptr<NSRunLoop> loop;
    std::vector<std::string> modes;
    {
        std::lock_guard lock(mutex_);
        // Only the first start() of an uncancelled loader counts. The in-flight count is raised
        // here, together with started_, which end() and the destructor read before they lower it.
        if (started_ || cancelled_) return;
        started_ = true;
        connectionsInFlight.fetch_add(1, std::memory_order_acq_rel);
        // With no live loop scheduled, the load runs on the calling thread's loop in the default
        // mode, replacing any modes that a dead loop left behind.
        if (loop_.expired()) {
            loop_ = NSRunLoop::currentRunLoop();
            modes_ = {NSDefaultRunLoopMode};
        }
        if (modes_.empty()) modes_ = {NSDefaultRunLoopMode};
        // keepAlive_ holds the connection until end(), so a caller may drop its own reference
        // while the load goes on.
        keepAlive_ = connection_.lock();
        loop = loop_.lock();
        modes = modes_;
    }
    // The block holds the loader only weakly, so a loader dropped before its turn never begins.
    std::weak_ptr<URLConnectionLoader> weak = weak_from_this();
    loop->performBlock(
        [weak] {
            if (auto self = weak.lock()) self->begin();
        },
        modes);
}

void URLConnectionLoader::cancel() {
    // The atomic exchange lets only the first cancel() proceed, from whichever thread calls it.
    // Before start() no loop work exists and the in-flight count was never raised, so only the
    // delegates are released.
    if (cancelled_.exchange(true)) return;
    std::shared_ptr<NSRunLoop> loop;
    std::vector<std::string> modes;
    {
        std::lock_guard lock(mutex_);
        if (!started_) {
            delegate_.reset();
            heldDelegate_.reset();
            return;
        }
        loop = loop_.lock();
        modes = modes_;
    }
    if (!loop) return;
    // end() runs at once only on the loop's own thread and outside the transfer library, because
    // it aborts the hop and returns the handle to the engine.
    if (onLoopThread() && !(multi_ && multi_->isInsideLibrary())) {
        end();
        return;
    }
    // Inside the transfer engine, or on another thread: let the loop tidy up.
    auto self = shared_from_this();
    // The block holds the loader strongly, so it is still ended even if every other owner lets go.
    // With no modes left, the block runs in the common modes.
    loop->performBlock([self] { self->end(); }, modes.empty() ? std::vector<std::string>{NSRunLoopCommonModes} : modes);
}

// These accessors copy the pointer under mutex_, so any thread may read it.
std::shared_ptr<NSURLRequest> URLConnectionLoader::originalRequest() const {
    std::lock_guard lock(mutex_);
    return originalRequest_;
}

std::shared_ptr<NSURLRequest> URLConnectionLoader::currentRequest() const {
    std::lock_guard lock(mutex_);
    return currentRequest_;
}

std::shared_ptr<NSURLConnectionDelegate> URLConnectionLoader::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

std::vector<std::string> URLConnectionLoader::modes() const {
    std::lock_guard lock(mutex_);
    return modes_;
}

bool URLConnectionLoader::onLoopThread() const {
    std::shared_ptr<NSRunLoop> loop;
    {
        std::lock_guard lock(mutex_);
        loop = loop_.lock();
    }
    // Gives false when the loop is gone.
    return loop && NSRunLoop::currentRunLoop() == loop;
}

// ---- Loading (loop thread) ----

void URLConnectionLoader::begin() {
    // Runs as the loop's first block for this load, and does nothing if the load was cancelled or
    // ended while the block was waiting.
    if (cancelled_ || ended_) return;
    auto self = shared_from_this();
    auto connection = connection_.lock();
    auto delegate = this->delegate();
    std::shared_ptr<NSURLRequest> request = currentRequest();
    // The delegate may rewrite or refuse the first request; the null argument stands for the
    // absent redirect response. The delegate may also cancel, which is checked right after.
    if (delegate && connection) request = delegate->willSendRequest(*connection, request, nullptr);
    if (cancelled_) return;
    // A refused first request ends the load quietly, with no delegate callback.
    if (!request) {
        end();
        return;
    }
    // A new copy is stored only when the delegate returned a different object.
    if (request != currentRequest()) {
        std::lock_guard lock(mutex_);
        currentRequest_ = request->copy();
    }
    // A cache answer replaces the network load entirely.
    if (answerFromCache()) return;
    startHop();
}

// Only GET requests using the protocol policy or a return-cache policy consult the shared cache.
// The two return-cache policies accept a stored answer of any age, while the protocol policy needs
// an HTTP response that isFresh accepts.
bool URLConnectionLoader::answerFromCache() {
    auto request = currentRequest();
    if (request->HTTPMethod() != "GET") return false;
    NSURLRequestCachePolicy policy = request->cachePolicy();
    bool anyAge = policy == NSURLRequestReturnCacheDataElseLoad || policy == NSURLRequestReturnCacheDataDontLoad;
    if (policy != NSURLRequestUseProtocolCachePolicy && !anyAge) return false;
    auto cached = NSURLCache::sharedURLCache()->cachedResponseForRequest(*request);
    bool usable = false;
    if (cached && cached->response()) {
        auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(cached->response());
        usable = anyAge || (http && isFresh(*http));
    }
    // When no stored answer is usable, ReturnCacheDataDontLoad fails with
    // NSURLErrorResourceUnavailable instead of loading; the other policies go to the network.
    if (!usable) {
        if (policy != NSURLRequestReturnCacheDataDontLoad) return false;
        Event failure(Event::Kind::Done, hop_);
        failure.error = URLLoadingError(NSURLErrorResourceUnavailable, request->URL());
        queue(std::move(failure));
        return true;
    }
    // Set before queueing: the events may be delivered from inside queue().
    answeredFromCache_ = true;
    // The stored answer is replayed as the same Response, Data and Done events a network load
    // yields, so the delegate sees one order either way. An empty body sends no Data event.
    // Because answeredFromCache_ is set, deliverResponse does not cache this response again.
    Event response(Event::Kind::Response, hop_);
    response.response = std::dynamic_pointer_cast<NSHTTPURLResponse>(cached->response());
    queue(std::move(response));
    if (!cached->data().empty()) {
        Event data(Event::Kind::Data, hop_);
        data.data = cached->data();
        queue(std::move(data));
    }
    queue(Event(Event::Kind::Done, hop_));
    return true;
}

// Sets up one request of the load, the first or one after a redirect. A configuration failure
// becomes a Done event carrying its error, so it reaches the delegate through drain() like any
// other end.
void URLConnectionLoader::startHop(bool freshConnection) {
    auto loop = loop_.lock();
    if (!loop) return;
    // The multi is obtained for the loop on the first hop and kept for the later ones.
    if (!multi_) multi_ = URLTransferMulti::forRunLoop(loop);
    std::shared_ptr<NSError> error;
    if (!configureHop(&error)) {
        Event failure(Event::Kind::Done, hop_);
        failure.error = error;
        queue(std::move(failure));
        return;
    }
    resendGuard_.arm(easy_, freshConnection);
    multi_->addModes(modes());
    // lastActivity_ and timeout_ feed idleDeadline(). A zero or negative time-out becomes
    // kMinimumTimeout (0.001 s).
    lastActivity_ = MonotonicClock::now();
    timeout_ = std::max(currentRequest()->timeoutInterval(), kMinimumTimeout);
    // inMulti_ tells the destructor, resumeDrainedTransfer and idleTimeoutPassed that the handle
    // is now in the engine. The engine is then given a strong pointer to the loader.
    inMulti_ = true;
    auto self = shared_from_this();
    multi_->watchIdle(self);
    multi_->addTransfer(easy_, self);
}

// Every event passes through here, and it may be delivered before queue() returns.
void URLConnectionLoader::queue(Event event) {
    events_.push_back(std::move(event));
    postDrain();
}

// drainPosted_ keeps at most one delivery pending at a time.
void URLConnectionLoader::postDrain() {
    // A drain running already takes the new event in turn.
    if (drainPosted_ || draining_) return;
    drainPosted_ = true;
    // Inside the library no delegate callback may run, so delivery waits until the engine's
    // current action has returned.
    if (multi_ && multi_->isInsideLibrary()) {
        multi_->deliverAfterAction(shared_from_this());
        return;
    }
    deliverPending();
}

// Called directly or by the engine after its action. It does nothing when a drain has already run,
// because drain() clears drainPosted_.
void URLConnectionLoader::deliverPending() {
    if (!drainPosted_) return;
    // Delivers now when the loop is running in one of the connection's modes. Otherwise it posts a
    // weakly held drain block in those modes. If the loop is gone, nothing is delivered.
    if (deliverableNow()) {
        drain();
        return;
    }
    auto loop = loop_.lock();
    if (!loop) return;
    std::weak_ptr<URLConnectionLoader> weak = weak_from_this();
    loop->performBlock(
        [weak] {
            if (auto self = weak.lock()) self->drain();
        },
        modes());
}

// Whether the loop runs now in one of the connection's modes (so callbacks
// may come at once, without waiting for a turn in the right mode).
bool URLConnectionLoader::deliverableNow() const {
    std::shared_ptr<NSRunLoop> loop;
    std::vector<std::string> modes;
    {
        std::lock_guard lock(mutex_);
        loop = loop_.lock();
        modes = modes_;
    }
    if (!loop) return false;
    std::string current = loop->currentMode();
    // An empty current mode never counts as deliverable.
    if (current.empty()) return false;
    // A connection scheduled in the common modes counts as deliverable now only when the loop is
    // in the default mode; in other modes it waits for the posted block.
    for (const auto& mode : modes)
        if (mode == current || (mode == NSRunLoopCommonModes && current == NSDefaultRunLoopMode)) return true;
    return false;
}

// drainPosted_ is cleared first, so events queued by callbacks post a new delivery. draining_
// stops reentry: events queued meanwhile are taken by the running loop. self keeps the loader
// alive if a callback drops its last owner.
void URLConnectionLoader::drain() {
    drainPosted_ = false;
    if (draining_) return;
    draining_ = true;
    auto self = shared_from_this();
    auto connection = connection_.lock();
    // Resuming a paused transfer may queue more events at once.
    do {
        while (!events_.empty()) {
            // After cancel, end or the loss of the connection, the pending events are dropped and
            // never delivered.
            if (cancelled_ || ended_ || !connection) {
                events_.clear();
                queuedBodyBytes_ = 0;
                break;
            }
            Event event = std::move(events_.front());
            events_.pop_front();
            // queuedBodyBytes_ falls for every Data event taken off the queue, whether delivered
            // or skipped.
            if (event.kind == Event::Kind::Data) queuedBodyBytes_ -= event.data.length();
            if (event.hop != hop_) continue;  // from a hop left for a redirect
            auto delegate = this->delegate();
            switch (event.kind) {
                case Event::Kind::Response:
                    // A redirect that is followed starts a new hop and is never shown to the
                    // delegate. One that is not followed, because it has no usable Location or the
                    // delegate returned null, is delivered as the response.
                    if (event.followable && followRedirect(event.response)) break;
                    deliverResponse(event.response);
                    break;
                case Event::Kind::Data:
                    // The body is kept for the cache only up to memoryCapacity/20 bytes. For
                    // example, with a capacity of 4,000,000 bytes, a body beyond 200,000 bytes
                    // stops caching and frees what was kept. The delegate gets the data either
                    // way.
                    if (cacheable_) {
                        auto limit = NSURLCache::sharedURLCache()->memoryCapacity() / 20;
                        if (cacheData_.length() + event.data.length() > limit) {
                            cacheable_ = false;
                            cacheData_ = NSData();
                        } else {
                            cacheData_.appendData(event.data);
                        }
                    }
                    if (delegate) delegate->didReceiveData(*connection, event.data);
                    break;
                case Event::Kind::Sent:
                    if (delegate)
                        delegate->didSendBodyData(*connection, event.sent, event.totalSent, event.expectedToSend);
                    break;
                case Event::Kind::Done:
                    if (event.error) {
                        fail(event.error);
                    } else {
                        finishLoading();
                    }
                    break;
            }
        }
    } while (resumeDrainedTransfer());
    draining_ = false;
}

// Resumes a transfer paused for want of room once its queued body has been
// handed on; true when it was resumed (and may have queued more).
bool URLConnectionLoader::resumeDrainedTransfer() {
    // Resumes only once every queued event has been handed on and the hop is still live.
    // lastActivity_ restarts the idle clock, because the pause counted as this side's wait.
    if (!pausedForDrain_ || !events_.empty() || !inMulti_ || !easy_ || cancelled_ || ended_) return false;
    pausedForDrain_ = false;
    lastActivity_ = MonotonicClock::now();
    curl_easy_pause(easy_, CURLPAUSE_CONT);
    return true;
}

// A response is cacheable only when it is a network 200 reply to GET and neither the reply's nor
// the request's Cache-Control holds no-store. Each response resets the kept body, so only the last
// hop's body is cached.
void URLConnectionLoader::deliverResponse(const std::shared_ptr<NSURLResponse>& response) {
    response_ = response;
    auto request = currentRequest();
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    cacheable_ = !answeredFromCache_ && http && request->HTTPMethod() == "GET" && http->statusCode() == 200 &&
                 !hasCacheDirective(http->allHeaderFields(), "no-store") &&
                 !hasCacheDirective(request->allHTTPHeaderFields(), "no-store");
    cacheData_ = NSData();
    auto connection = connection_.lock();
    if (auto delegate = this->delegate(); delegate && connection) delegate->didReceiveResponse(*connection, response);
}

// Returns true when the Response event has been consumed (followed, failed or cancelled), and
// false when it should be delivered as an ordinary response. The trimmed Location is resolved
// against the current URL.
bool URLConnectionLoader::followRedirect(const std::shared_ptr<NSHTTPURLResponse>& response) {
    auto connection = connection_.lock();
    auto request = currentRequest();
    const std::string* location = response->allHeaderFields().find("Location");
    auto target = location ? NSURL::URLWithString(trimmed(*location), request->URL()) : nullptr;
    if (!target) return false;
    // The 17th redirect stops the current hop and fails the load with
    // NSURLErrorHTTPTooManyRedirects.
    if (++redirects_ > kMaxRedirects) {
        abortHop();
        fail(URLLoadingError(NSURLErrorHTTPTooManyRedirects, request->URL()));
        return true;
    }

    auto next = request->mutableCopy();
    next->setURL(target->absoluteURL());
    long status = response->statusCode();
    const std::string& method = request->HTTPMethod();
    // A 303 turns any method but HEAD into GET, while 301 and 302 turn only POST into GET. For
    // example, a POST answered by 307 keeps its method and body.
    bool toGet = (status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST");
    if (toGet) {
        next->setHTTPMethod("GET");
        next->setHTTPBody(std::nullopt);
        next->setHTTPBodyStream(nullptr);
        next->setValue(std::nullopt, "Content-Type");
        next->setValue(std::nullopt, "Content-Length");
    }
    // Hosts compare case-insensitively, and a missing host on either side counts as a different
    // server.
    auto oldHost = request->URL() ? request->URL()->host() : std::nullopt;
    auto newHost = target->host();
    if (!oldHost || !newHost || lowercased(*oldHost) != lowercased(*newHost)) {
        // Credentials and cookies meant for one server never go to another.
        next->setValue(std::nullopt, "Authorization");
        next->setValue(std::nullopt, "Cookie");
    }

    std::shared_ptr<NSURLRequest> chosen = next;
    auto delegate = this->delegate();
    // The delegate sees the redirect response and may rewrite or refuse the new request. Its
    // cancel is checked before anything else.
    if (delegate && connection) chosen = delegate->willSendRequest(*connection, chosen, response);
    if (cancelled_) return true;
    if (!chosen) return false;
    // A body stream already read by an earlier hop is offered to the delegate for replacement.
    // Without a fresh stream, the request keeps the one it has.
    if (chosen->HTTPBodyStream() && chosen->HTTPBodyStream() == consumedBodyStream_) {
        std::shared_ptr<NSInputStream> fresh;
        if (delegate && connection) fresh = delegate->needNewBodyStream(*connection, chosen);
        if (cancelled_) return true;
        if (fresh) {
            auto withStream = chosen->mutableCopy();
            withStream->setHTTPBodyStream(fresh);
            chosen = withStream;
        }
    }

    // The old hop is stopped only once the redirect is certain. ++hop_ makes drain() skip any
    // events that hop left queued.
    abortHop();
    {
        std::lock_guard lock(mutex_);
        currentRequest_ = chosen->copy();
    }
    ++hop_;
    startHop();
    return true;
}

// The kept body is offered to willCacheResponse, which may replace it or refuse it with null.
void URLConnectionLoader::finishLoading() {
    auto connection = connection_.lock();
    auto delegate = this->delegate();
    if (cacheable_ && response_) {
        auto proposed = std::make_shared<NSCachedURLResponse>(response_, std::move(cacheData_));
        cacheData_ = NSData();
        std::shared_ptr<NSCachedURLResponse> chosen = proposed;
        if (delegate && connection) chosen = delegate->willCacheResponse(*connection, proposed);
        // A cancel from willCacheResponse also suppresses connectionDidFinishLoading.
        if (cancelled_) return;
        if (chosen) NSURLCache::sharedURLCache()->storeCachedResponse(chosen, *currentRequest());
    }
    if (delegate && connection) delegate->connectionDidFinishLoading(*connection);
    end();
}

// Reports the error and then ends the load, so any later events are dropped.
void URLConnectionLoader::fail(const std::shared_ptr<NSError>& error) {
    auto connection = connection_.lock();
    if (auto delegate = this->delegate(); delegate && connection) delegate->didFailWithError(*connection, error);
    end();
}

// This is the shared finish of success, failure, cancel and a refused first request, made
// idempotent by ended_. self keeps the loader alive while the strong references that may own it
// are dropped.
void URLConnectionLoader::end() {
    if (ended_) return;
    ended_ = true;
    auto self = shared_from_this();
    abortHop();
    events_.clear();
    queuedBodyBytes_ = 0;
    bodyStream_.reset();
    bodyData_.reset();
    // easy_ is nulled after the handle goes back, so the destructor does not discard it a second
    // time.
    if (multi_ && easy_) {
        multi_->returnHandle(easy_);
        easy_ = nullptr;
    }
    std::shared_ptr<NSURLConnection> keepAlive;
    std::shared_ptr<NSURLConnectionDelegate> delegate;
    std::shared_ptr<NSURLConnectionDelegate> heldDelegate;
    bool counted = false;
    {
        std::lock_guard lock(mutex_);
        keepAlive.swap(keepAlive_);
        delegate.swap(delegate_);
        heldDelegate.swap(heldDelegate_);
        // The count is lowered only if start() raised it. ended_ is already true, so the
        // destructor will not lower it again.
        counted = started_;
    }
    // They are released here, after the loader's state is final; only then is
    // the load over for those who wait for every load to end.
    keepAlive.reset();
    delegate.reset();
    heldDelegate.reset();
    if (counted) connectionsInFlight.fetch_sub(1, std::memory_order_acq_rel);
}

// A transfer paused until its body is handed on waits for this side, not the server.
double URLConnectionLoader::idleDeadline() const {
    // For example, with timeout_ at 60 s an active hop times out 60 s after its last activity.
    // While the transfer is paused for drain, the deadline moves along with now.
    return (pausedForDrain_ ? MonotonicClock::now() : lastActivity_) + timeout_;
}

// Ignored once the hop has left the engine or the load is cancelled or over. The hop is stopped
// first, and the time-out then travels as a current-hop Done event, so the delegate hears of it
// through drain() like any other end.
void URLConnectionLoader::idleTimeoutPassed() {
    if (!inMulti_ || cancelled_ || ended_) return;
    auto URL = currentRequest()->URL();
    abortHop();
    Event timedOut(Event::Kind::Done, hop_);
    timedOut.error = URLLoadingError(NSURLErrorTimedOut, URL);
    queue(std::move(timedOut));
}
