/*
 * Queues hits in an MTDataStore and sends them one at a time, oldest first, over URL connections,
 * deleting each hit once it is sent or given up on. A tracked hit travels from the caller through
 * the serial hopQueue_ to the main queue. There persistAndDispatch stores it and starts a send,
 * either now or through the repeating timer. Each completion either retries the hit, deletes it
 * and sends the next, or hands over to connectivity handling. A send is held back while
 * pendingDispatch_, reachability_, resumeTimer_ or storeRetryTimer_ is set, which keeps one
 * connection at a time and honours pauses for lost connectivity or a store that cannot save. The
 * recursive lock_ guards this state because timers, completions and setters call one another while
 * holding it, and optOut_ and released_ stop further work.
 */
#include "analytics/MTDispatcher.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <utility>

#include "analytics/MTClientId.h"
#include "analytics/MTError.h"
#include "analytics/MTHitFormat.h"
#include "analytics/MTLog.h"
#include "analytics/MTStringUtil.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSTimer.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"

namespace {

// Upper bound for both doubling delays: the connectivity resume and the store retry.
constexpr double kLongestResumeDelay = 300.0;
// Starting delays, read by each dispatcher's constructor, so changing them affects only
// dispatchers made later.
std::atomic<double> firstResumeDelay{1.0};
std::atomic<double> firstStoreRetryDelay{1.0};

std::string describe(const std::shared_ptr<NSError>& error) { return error ? error->description() : "(null)"; }

// True only for a non-null error in NSURLErrorDomain whose code is in the list.
bool isURLError(const std::shared_ptr<NSError>& error, std::initializer_list<long> codes) {
    return error && error->domain() == NSURLErrorDomain &&
           std::find(codes.begin(), codes.end(), error->code()) != codes.end();
}

// Name of a hit for log lines: its object ID's URI path, or "(none)".
std::string hitName(const std::shared_ptr<MTHit>& hit) {
    return hit && hit->objectID() ? hit->objectID()->URIPath() : "(none)";
}

}  // namespace

void MTDispatcher::setConnectivityResumeDelay(double seconds) { firstResumeDelay = seconds; }
void MTDispatcher::setStoreRetryDelay(double seconds) { firstStoreRetryDelay = seconds; }

std::shared_ptr<MTDispatcher> MTDispatcher::dispatcherWithDatastorePath(const std::optional<std::string>& path,
                                                                        double dispatchInterval,
                                                                        std::shared_ptr<NSError>* error) {
    // Construction is refused off the main thread, with MTError code 1.
    if (!NSThread::isMainThread()) {
        if (error) *error = MTError::errorWithCode(1, "Dispatcher must be initialized on main thread.");
        return nullptr;
    }
    // A null path gives an in-memory store.
    auto store = path ? MTDataStore::dataStoreWithPath(*path, error) : MTDataStore::inMemoryDataStoreWithError(error);
    if (!store) return nullptr;
    // A damaged file met by the first look-up has been replaced by the second.
    auto clientProperty = store->propertyForName("ClientId", true);
    if (!clientProperty) clientProperty = store->propertyForName("ClientId", true);
    if (!clientProperty) {
        MT_LOG_ERROR("Failed to fetch or create client id property: {}", "no property");
        return nullptr;
    }
    // A client id is generated only when the stored property has none, so a file-backed store
    // keeps the same id across launches.
    if (!clientProperty->string()) clientProperty->setString(MTClientId::generateClientId());
    auto optOutProperty = store->propertyForName("OptOut", true);
    if (!optOutProperty) {
        MT_LOG_ERROR("Failed to fetch or create opt-out property: {}", "no property");
        return nullptr;
    }
    // A new opt-out property starts at 0, which is read as opted in.
    if (!optOutProperty->number()) optOutProperty->setNumber(0);
    std::shared_ptr<NSError> saveError;
    // Saves only when something was created or filled in; a failed save makes the whole call fail.
    if (store->hasChanges() && !store->save(&saveError)) {
        MT_LOG_ERROR("Failed to save properties: {}", describe(saveError));
        if (error) *error = saveError;
        return nullptr;
    }
    auto dispatcher = std::make_shared<MTDispatcher>(store, *clientProperty->string(), *optOutProperty->number() != 0,
                                                     dispatchInterval);
    std::weak_ptr<MTDispatcher> weak = dispatcher;
    // Captured weakly because the dispatcher owns the store, which owns this callback; a strong
    // capture would keep both alive.
    store->didReplaceDamagedStore = [weak] {
        if (auto self = weak.lock()) self->storePropertiesAgain();
    };
    // hitCount returns -1 when counting fails, and start treats that like an empty queue.
    dispatcher->start(store->hitCount());
    return dispatcher;
}

MTDispatcher::MTDispatcher(std::shared_ptr<MTDataStore> store, std::string clientId, bool optOut, double interval)
    : clientId_(std::move(clientId)),
      optOut_(optOut),
      dispatchInterval_(interval),
      dataStore_(std::move(store)),
      hopQueue_(dispatch_queue_create("com.appmetrics.dispatcher", DISPATCH_QUEUE_SERIAL)) {
    // The cache buster starts at a random 64-bit value built from two 32-bit draws, then counts up
    // by one per hit.
    std::random_device device;
    cacheBuster_ = (uint64_t(device()) << 32) | device();
    resumeDelay_ = firstResumeDelay;
    storeRetryDelay_ = firstStoreRetryDelay;
}

// Invalidates the timers, cancels the connection and stops the checker, so nothing fires against
// the object being destroyed.
MTDispatcher::~MTDispatcher() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    released_ = true;
    if (dispatchTimer_) dispatchTimer_->invalidate();
    if (resumeTimer_) resumeTimer_->invalidate();
    if (storeRetryTimer_) storeRetryTimer_->invalidate();
    if (pendingDispatch_) pendingDispatch_->cancel();
    if (reachability_) reachability_->stop();
}

void MTDispatcher::start(int64_t storedHits) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Sends only when hits are stored, the user has not opted out and the interval is not
    // negative. Example: an interval of -1 leaves sending to dispatch().
    if (storedHits >= 1 && !optOut_ && dispatchInterval_ >= 0) {
        // One send goes out right away. With interval 0, each new hit is sent as it is stored, so
        // no timer is made.
        initiateDispatch(nullptr, 0);
        if (dispatchInterval_ > 0) createTimer();
    }
}

// Same shutdown as the destructor, but the members are also reset, and released_ makes every later
// entry point return early.
void MTDispatcher::waitAndRelease() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    cancelTimer();
    cancelDispatch();
    if (resumeTimer_) resumeTimer_->invalidate();
    resumeTimer_.reset();
    if (storeRetryTimer_) storeRetryTimer_->invalidate();
    storeRetryTimer_.reset();
    if (reachability_) reachability_->stop();
    reachability_.reset();
    released_ = true;
}

// ---------------------------------------------------------------- queueing

void MTDispatcher::queueDispatch(const MTHitParameters& parameters, const std::string& url) {
    // Stamped on the caller's thread before the hops, so the hit carries the time it was tracked
    // rather than the time it was stored.
    NSDate timestamp = NSDate::now();
    {
        // A hit tracked while opted out is never kept, even when the user opts
        // in again before the hop below has run.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (optOut_ || released_) return;
    }
    std::weak_ptr<MTDispatcher> weak = weakSelf();
    // The first hop onto the serial hopQueue_ keeps hits in call order. It checks opt-out again
    // because setOptOut may have run in the meantime.
    dispatch_async(hopQueue_, [weak, parameters, url, timestamp] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard<std::recursive_mutex> guard(self->lock_);
        if (self->optOut_ || self->released_) return;
        // The second hop lands on the main queue, where the hit is stored.
        dispatch_async(dispatch_get_main_queue(), [weak, parameters, url, timestamp] {
            if (auto self = weak.lock()) self->persistAndDispatch(parameters, url, timestamp);
        });
    });
}

void MTDispatcher::persistAndDispatch(MTHitParameters parameters, const std::string& url, const NSDate& timestamp) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (optOut_ || released_) return;
    // Each hit gets the next cache-buster value under the URL parameter name of the cacheBuster
    // meta info. Example: a seed of 41 gives 41 to this hit and 42 to the next.
    parameters[MTHitFormat::metaInfoForKey("cacheBuster")->urlParameter()] = MTStringUtil::uintString(cacheBuster_++);
    // A damaged file found by this save has been replaced: store the hit again there.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // At most two attempts. The second happens only after a save failure that reported damage,
        // because that save rolled the hit back and replaced the file.
        std::shared_ptr<NSError> error;
        auto hit = dataStore_->addHit(&error);
        if (!hit) {
            MT_LOG_ERROR("Failed to create hit: {}", describe(error));
            return;
        }
        hit->setTimestamp(timestamp);
        hit->setParameters(parameters);
        hit->setDispatchUrl(url);
        if (dataStore_->save(&error)) break;
        MT_LOG_ERROR("Failed to save newly created hit: {}", describe(error));
        // Any other save failure drops the hit, because save has already rolled it back.
        if (!MTDataStore::isDamagedStoreError(error)) break;
    }
    // Whatever is already in flight or waiting will reach this hit later: a send, a connectivity
    // wait, a resume delay or a store pause.
    if (pendingDispatch_ || reachability_ || resumeTimer_ || storeRetryTimer_) return;
    // Interval 0 sends at once. Otherwise createTimer makes a timer for a positive interval and
    // does nothing for a negative one.
    if (dispatchInterval_ == 0) initiateDispatch(nullptr, 0);
    else createTimer();
}

// ---------------------------------------------------------------- sending

void MTDispatcher::dispatch() {
    // Through the same hop as queued hits, so a hit queued before this call
    // is stored before the send starts.
    std::weak_ptr<MTDispatcher> weak = weakSelf();
    // The outer block needs no self; its only job is to keep its place in hopQueue_'s order.
    dispatch_async(hopQueue_, [weak] {
        dispatch_async(dispatch_get_main_queue(), [weak] {
            if (auto self = weak.lock()) self->initiateDispatch(nullptr, 0);
        });
    });
}

// retryNumber counts resends of the same hit; a null hit means take the oldest pending one.
void MTDispatcher::initiateDispatch(std::shared_ptr<MTHit> hit, unsigned retryNumber) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The same gate as in persistAndDispatch, so only one connection is open at a time.
    if (optOut_ || released_ || pendingDispatch_ || reachability_ || resumeTimer_ || storeRetryTimer_) return;
    if (!hit) hit = nextPendingHit();
    if (!hit) {
        if (!storeRetryTimer_) MT_LOG_DEBUG("No pending hits.");
        return;
    }
    auto request = requestBuilder_.requestForHit(*hit);
    if (!request) {
        MT_LOG_ERROR("Failed to generate request for hit.");
        // A hit that cannot be turned into a request is discarded rather than retried.
        dataStore_->deleteObject(hit);
        std::shared_ptr<NSError> error;
        if (!dataStore_->save(&error)) {
            MT_LOG_ERROR("Failed to save after deleting hit: {}", describe(error));
            if (MTDataStore::isDamagedStoreError(error)) return;  // the hit went with the damaged file
            // The deletion is remembered as unsent, so retryStore can save it later.
            unrecordedHit_ = hit;
            unrecordedSent_ = false;
            unrecordedRetryNumber_ = retryNumber;
            pauseForStore(true);
        }
        return;
    }
    // The host is kept for the reachability check in case the send cannot connect; it is empty
    // when the URL has none.
    std::string host = request->URL() && request->URL()->host() ? *request->URL()->host() : std::string();
    NSDate started = NSDate::now();
    std::weak_ptr<MTDispatcher> weak = weakSelf();
    // The completion runs on the main queue and holds the dispatcher weakly.
    pendingDispatch_ = MTURLConnection::create(
        request, dispatch_get_main_queue(),
        [weak, hit, host, started, retryNumber](const std::shared_ptr<NSURLResponse>& response, const NSData&,
                                                const std::shared_ptr<NSError>& error) {
            if (auto self = weak.lock()) self->dispatchComplete(hit, host, started, retryNumber, response, error);
        });
}

std::shared_ptr<MTHit> MTDispatcher::nextPendingHit() {
    // Everything older than the cutoff goes unsent; the oldest younger hit is next.
    NSDate cutoff = NSDate::now().dateByAddingTimeInterval(-kMaximumHitAge);
    // Loops over the oldest hit one at a time. A hit without a timestamp counts as stale and is
    // deleted.
    int deleted = 0;
    while (true) {
        std::shared_ptr<NSError> error;
        auto hits = dataStore_->fetchHitsWithLimit(1, &error);
        if (!hits) {
            MT_LOG_ERROR("Failed to load pending hits: {}", describe(error));
            break;
        }
        if (hits->empty()) break;
        auto hit = hits->front();
        // A hit must be strictly newer than the cutoff to be sent, so one exactly kMaximumHitAge
        // old is deleted.
        if (hit->timestamp() && *hit->timestamp() > cutoff) {
            if (deleted > 0) MT_LOG_DEBUG("Deleted {} stale hit(s).", deleted);
            return hit;
        }
        dataStore_->deleteObject(hit);
        ++deleted;
        // Save as we go, so the next look-up is answered by the store alone.
        std::shared_ptr<NSError> saveError;
        if (!dataStore_->save(&saveError)) {
            MT_LOG_ERROR("Failed to save after deleting {} hit(s): {}", deleted, describe(saveError));
            // A damage error has already replaced the file, so there is nothing to retry; any
            // other failure pauses until the store can save.
            if (!MTDataStore::isDamagedStoreError(saveError)) pauseForStore(true);
            return nullptr;
        }
    }
    if (deleted > 0) MT_LOG_DEBUG("Deleted {} stale hit(s).", deleted);
    return nullptr;
}

void MTDispatcher::dispatchComplete(const std::shared_ptr<MTHit>& hit, const std::string& host, const NSDate& start,
                                    unsigned retryNumber, const std::shared_ptr<NSURLResponse>& response,
                                    const std::shared_ptr<NSError>& error) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    pendingDispatch_.reset();
    if (released_) return;
    // Elapsed milliseconds, used only in the log.
    long long elapsed = static_cast<long long>(NSDate::now().timeIntervalSinceDate(start) * 1000);
    auto httpResponse = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    // -1 when the reply is not HTTP, which counts as a failure below.
    long status = httpResponse ? httpResponse->statusCode() : -1;
    if (error) {
        MT_LOG_DEBUG("Hit {} dispatch error ({}ms): {}", hitName(hit), elapsed, describe(error));
        // Not connected, host unreachable or host unknown: the hit stays stored and is sent again
        // as the oldest hit once connectivity returns, with its retry count back at 0.
        if (isURLError(error, {NSURLErrorNotConnectedToInternet, NSURLErrorCannotConnectToHost,
                               NSURLErrorCannotFindHost})) {
            connectivityLost(host);
            return;
        }
    } else {
        MT_LOG_DEBUG("Hit {} dispatched ({}ms): HTTP status {}", hitName(hit), elapsed, status);
    }
    resumeDelay_ = firstResumeDelay;  // the endpoint answered: connectivity is fine
    // A reply body too long to keep says nothing of the hit: its status does.
    const bool onlyBodyCut = httpResponse && isURLError(error, {NSURLErrorDataLengthExceedsMaximum});
    // Example: a 200 reply whose body was too long counts as sent, while a 500, a non-HTTP reply
    // (-1) or any other error counts as failed.
    bool failed = (error && !onlyBodyCut) || status < 200 || status >= 300;
    // Retries go out at once, with no delay, until kMaximumRetryNumber is reached; the first send
    // has retryNumber 0.
    if (failed && retryNumber < kMaximumRetryNumber && shouldRetry(error, status)) {
        MT_LOG_DEBUG("Will retry hit {}.", hitName(hit));
        initiateDispatch(hit, retryNumber + 1);
        return;
    }
    // The hit is deleted whether it was sent or given up on; if that deletion cannot be saved,
    // sending pauses instead of moving on.
    if (deleteHit(hit, !failed, retryNumber)) sendNextOrDrain();
}

void MTDispatcher::sendNextOrDrain() {
    // Only a count of exactly 0 stops the timer; a failed count (-1) still tries the next send.
    if (dataStore_->hitCount() == 0) {
        MT_LOG_DEBUG("Pending hit queue drained.");
        cancelTimer();
    } else {
        initiateDispatch(nullptr, 0);
    }
}

// Returns false only when a save fails for a reason other than damage. When there is nothing to
// save, as for a stale object of a replaced store, it returns true.
bool MTDispatcher::deleteHit(const std::shared_ptr<MTHit>& hit, bool sent, unsigned retryNumber) {
    dataStore_->deleteObject(hit);
    std::shared_ptr<NSError> error;
    // A damaged file met by the save has been replaced, and the hit went with it.
    if (dataStore_->hasChanges() && !dataStore_->save(&error) && !MTDataStore::isDamagedStoreError(error)) {
        MT_LOG_ERROR("Unable to save after deleting hit: {}", describe(error));
        // The store still holds the hit: sending on would make the file and
        // the server disagree about every later hit, so wait until the
        // deletion can be saved. The hit itself is not sent again here.
        unrecordedHit_ = hit;
        unrecordedSent_ = sent;
        unrecordedRetryNumber_ = retryNumber;
        pauseForStore(true);
        return false;
    }
    // retryNumber is the number of resends made before this outcome.
    MT_LOG_DEBUG("{} hit {} ({} retries).", sent ? "Successfully dispatched" : "Giving up on", hitName(hit),
                 retryNumber);
    return true;
}

// ---------------------------------------------------------------- store failures

void MTDispatcher::pauseForStore(bool wasSending) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Once set, the wish to resume sending survives repeated failures until retryStore succeeds.
    resumeSendingAfterStore_ = resumeSendingAfterStore_ || wasSending;
    // The send timer may keep running: its sends wait while the pause lasts.
    if (storeRetryTimer_ || released_) return;
    double delay = storeRetryDelay_;
    // Example with a 1s start: pauses of 1, 2, 4 ... 256 seconds, then 300s each time after that.
    storeRetryDelay_ = std::min(storeRetryDelay_ * 2, kLongestResumeDelay);
    MT_LOG_DEBUG("Store cannot save; trying again in {:.1f}s.", delay);
    std::weak_ptr<MTDispatcher> weak = weakSelf();
    // A one-shot timer on the main run loop, in the common modes.
    storeRetryTimer_ = NSTimer::timerWithTimeInterval(delay, false, [weak](const auto&) {
        if (auto self = weak.lock()) self->retryStore();
    });
    NSRunLoop::mainRunLoop()->addTimer(storeRetryTimer_, NSRunLoopCommonModes);
}

void MTDispatcher::retryStore() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Cleared first, so a failing step below can schedule the next attempt.
    storeRetryTimer_.reset();
    if (released_) return;
    // The opt-out choice is saved before anything else; each step that fails pauses again by
    // itself.
    if (optOutUnsaved_ && !saveUpdatedOptOut()) return;
    // The remembered hit is deleted again with its original outcome and retry count.
    if (auto hit = std::exchange(unrecordedHit_, nullptr)) {
        if (!deleteHit(hit, unrecordedSent_, unrecordedRetryNumber_)) return;
    }
    storeRetryDelay_ = firstStoreRetryDelay;
    // Sending resumes only if a pause came from the send path; a pause caused only by opt-out does
    // not start sends.
    if (std::exchange(resumeSendingAfterStore_, false)) sendNextOrDrain();
}

// Runs after a damaged file was replaced, and writes the in-memory client id and opt-out choice
// into the fresh file.
void MTDispatcher::storePropertiesAgain() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::shared_ptr<NSError> error;
    auto clientProperty = dataStore_->propertyForName("ClientId", true, &error);
    auto optOutProperty = dataStore_->propertyForName("OptOut", true, &error);
    if (clientProperty) clientProperty->setString(clientId_);
    if (optOutProperty) optOutProperty->setNumber(optOut_ ? 1 : 0);
    // One log line covers a failed look-up or a failed save; error holds the last error reported.
    if (!clientProperty || !optOutProperty || (dataStore_->hasChanges() && !dataStore_->save(&error)))
        MT_LOG_ERROR("Failed to save properties: {}", describe(error));
}

// Timeouts and dropped connections are retried. Otherwise only HTTP 408, 503 and 504 are retried,
// and a reply without a status never is.
bool MTDispatcher::shouldRetry(const std::shared_ptr<NSError>& error, long httpStatus) {
    if (isURLError(error, {NSURLErrorTimedOut, NSURLErrorNetworkConnectionLost})) return true;
    if (httpStatus < 0) return false;
    return httpStatus == 408 || httpStatus == 503 || httpStatus == 504;
}

// ---------------------------------------------------------------- connectivity

void MTDispatcher::connectivityLost(const std::string& host) {
    MT_LOG_DEBUG("Connectivity to {} lost...", host);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The periodic timer stops while waiting; the delayed resume in connectivityEstablished
    // creates it again.
    cancelTimer();
    reachability_ = MTReachabilityChecker::create(weakSelf(), host);
    // A checker that cannot start is discarded.
    if (reachability_ && !reachability_->start()) reachability_.reset();
    if (!reachability_) {
        // Nothing can tell us when the host is back: try again after the pause.
        connectivityEstablished();
    }
}

void MTDispatcher::reachabilityStatusChanged(MTReachabilityChecker&, int status) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Only statuses 2 and 3 resume sending; any other status keeps waiting.
    if (status == 2 || status == 3) connectivityEstablished();
}

void MTDispatcher::connectivityEstablished() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (reachability_) {
        MT_LOG_DEBUG("Connectivity to {} reestablished...", reachability_->host());
        reachability_->stop();
        reachability_.reset();
    }
    // The host looks reachable, but the last attempt could not connect: wait
    // before trying, longer each time this repeats.
    double delay = resumeDelay_;
    // Example with a 1s start: waits of 1, 2 and 4s across repeated failures. Any answer from the
    // endpoint resets the delay in dispatchComplete.
    resumeDelay_ = std::min(resumeDelay_ * 2, kLongestResumeDelay);
    std::weak_ptr<MTDispatcher> weak = weakSelf();
    resumeTimer_ = NSTimer::timerWithTimeInterval(delay, false, [weak](const auto&) {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard<std::recursive_mutex> guard(self->lock_);
        // Cleared before initiateDispatch, whose gate would otherwise refuse to send.
        self->resumeTimer_.reset();
        self->initiateDispatch(nullptr, 0);
        // Restores the periodic timer that was cancelled when connectivity was lost.
        if (self->dispatchInterval_ > 0) self->createTimer();
    });
    NSRunLoop::mainRunLoop()->addTimer(resumeTimer_, NSRunLoopCommonModes);
}

// ---------------------------------------------------------------- timer

void MTDispatcher::createTimer() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // At most one timer exists, and none for an interval of 0 or below.
    if (dispatchTimer_ || dispatchInterval_ <= 0 || released_) return;
    // The timer is made on the main thread, by re-posting there when called from elsewhere.
    if (!NSThread::isMainThread()) {
        std::weak_ptr<MTDispatcher> weak = weakSelf();
        dispatch_async(dispatch_get_main_queue(), [weak] {
            if (auto self = weak.lock()) self->createTimer();
        });
        return;
    }
    std::weak_ptr<MTDispatcher> weak = weakSelf();
    auto timer = NSTimer::timerWithTimeInterval(dispatchInterval_, true, [weak](const std::shared_ptr<NSTimer>& fired) {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard<std::recursive_mutex> guard(self->lock_);
        // Ignores a firing from a timer that has since been cancelled or replaced.
        if (fired != self->dispatchTimer_) {
            MT_LOG_DEBUG("Timer fired when it shouldn't.");
            return;
        }
        self->initiateDispatch(nullptr, 0);
    });
    dispatchTimer_ = timer;
    // Added in the default run loop mode, unlike the one-shot pause timers.
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    MT_LOG_DEBUG("Created timer to fire every {:.1f}s", dispatchInterval_);
}

void MTDispatcher::cancelTimer() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!dispatchTimer_) return;
    dispatchTimer_->invalidate();
    if (NSThread::isMainThread()) MT_LOG_DEBUG("Canceled timer with interval {:.1f}s", dispatchInterval_);
    else MT_LOG_DEBUG("Indirectly canceling timer with interval {:.1f}s.", dispatchInterval_);
    dispatchTimer_.reset();
}

void MTDispatcher::cancelDispatch() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!pendingDispatch_) return;
    pendingDispatch_->cancel();
    pendingDispatch_.reset();
    MT_LOG_DEBUG("Pending dispatch canceled.");
}

// ---------------------------------------------------------------- switches

bool MTDispatcher::optOut() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return optOut_;
}

void MTDispatcher::setOptOut(bool optOut) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (optOut == optOut_) return;
    // Updated at once under the lock, so pending hops and sends see the new value; saving is
    // deferred to the main queue.
    optOut_ = optOut;
    std::weak_ptr<MTDispatcher> weak = weakSelf();
    dispatch_async(dispatch_get_main_queue(), [weak] {
        if (auto self = weak.lock()) self->saveUpdatedOptOut();
    });
}

// Writes the choice into the existing OptOut property and, on opt-out, deletes all queued hits,
// all in one save.
bool MTDispatcher::saveUpdatedOptOut() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::shared_ptr<NSError> error;
    // The property is not created here; if it is missing, the lookup failure is only logged.
    if (auto property = dataStore_->propertyForName("OptOut", false, &error)) property->setNumber(optOut_ ? 1 : 0);
    else MT_LOG_ERROR("Failed to fetch opt-out property: {}", describe(error));
    if (optOut_ && !dataStore_->deleteAllHits(&error))
        MT_LOG_ERROR("Failed to delete all hits for opt-out: {}", describe(error));
    if (dataStore_->hasChanges() && !dataStore_->save(&error)) {
        MT_LOG_ERROR("Failed to save opt-out change: {}", describe(error));
        // The choice must reach the file: try again when the store can save.
        optOutUnsaved_ = true;
        // false: a pause for opt-out alone does not resume sending.
        pauseForStore(false);
        return false;
    }
    optOutUnsaved_ = false;
    return true;
}

double MTDispatcher::dispatchInterval() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return dispatchInterval_;
}

void MTDispatcher::setDispatchInterval(double interval) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The timer is cancelled only when the interval actually changes.
    if (interval != dispatchInterval_) {
        dispatchInterval_ = interval;
        cancelTimer();
    }
    // With no stored hits, or a failed count, nothing more happens now.
    if (dataStore_->hitCount() < 1) return;
    // Example: switching from 30 to 0 cancels the timer and dispatches at once; a negative value
    // leaves sending to dispatch().
    if (interval > 0) createTimer();
    else if (interval == 0) dispatch();
}
