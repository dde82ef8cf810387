#pragma once
// The one queue between the trackers and the collection endpoint. Trackers
// hand it finished hits from any thread; it stamps each with the time and a
// cache buster, keeps it in the hit store, and sends stored hits one at a
// time, oldest first: at once (interval 0), on a repeating timer of the main
// run loop while hits wait (interval above 0), or only when asked (below 0).
//
// Per answer: 2xx deletes the hit as sent; a timeout, lost connection, 408,
// 503 or 504 is retried at once up to 5 times (6 requests) and then the hit
// is given up; other failures give it up at once; "not connected", "cannot
// connect" and "cannot find host" keep the hit and wait until the host is
// reachable again, then resume after a pause that doubles while such
// failures repeat (so a server refusing connections is not hammered). Hits
// older than 30 days are deleted unsent. Opting out deletes everything.
//
// The store stays the truth: a hit is deleted (and saved) before the next
// one is sent. When that save fails (a full disk), the hit stays stored and
// sending pauses; the deletion is tried again after a pause that doubles
// while it keeps failing, and sending resumes once it is saved. So a hit is
// sent twice at most once per such failure or kill, never the whole queue.
// When the store replaces a damaged file, the client id and opt-out flag are
// stored again in the fresh one.
//
// Threads: queueDispatch and the switches may be called from any thread
// (hits and dispatch requests keep the order they were made in);
// all storing, sending, completion and timer work runs on the main thread.
// State is guarded by a recursive lock. Failures are logged, never reported.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "analytics/MTDataStore.h"
#include "analytics/MTReachabilityChecker.h"
#include "analytics/MTRequestBuilder.h"
#include "analytics/MTURLConnection.h"
#include "platform/foundation/NSError.h"

class NSTimer;
class NSURLResponse;

class MTDispatcher final : public NSObject, public MTReachabilityDelegate {
public:
    static constexpr double kMaximumHitAge = 2592000.0;
    static constexpr unsigned kMaximumRetryNumber = 5;

    // Must run on the main thread. Opens the store (nullopt path: in memory),
    // reads or makes the client id and opt-out properties.
    static std::shared_ptr<MTDispatcher> dispatcherWithDatastorePath(const std::optional<std::string>& path,
                                                                     double dispatchInterval,
                                                                     std::shared_ptr<NSError>* error = nullptr);
    ~MTDispatcher() override;

    void queueDispatch(const MTHitParameters& parameters, const std::string& url);
    void dispatch();
    bool optOut();
    void setOptOut(bool optOut);
    double dispatchInterval();
    void setDispatchInterval(double interval);
    const std::string& clientId() const { return clientId_; }
    // Stops the timer, the request in flight and any wait; the dispatcher does nothing more.
    void waitAndRelease();

    static bool shouldRetry(const std::shared_ptr<NSError>& error, long httpStatus);
    void reachabilityStatusChanged(MTReachabilityChecker& checker, int status) override;

    const std::shared_ptr<MTDataStore>& dataStore() const { return dataStore_; }
    MTRequestBuilder& requestBuilder() { return requestBuilder_; }
    // The first pause before resuming after connectivity returns (1 s by default).
    static void setConnectivityResumeDelay(double seconds);
    // The first pause before a failed store save is tried again (1 s by default).
    static void setStoreRetryDelay(double seconds);

    MTDispatcher(std::shared_ptr<MTDataStore> store, std::string clientId, bool optOut, double interval);

private:
    std::weak_ptr<MTDispatcher> weakSelf() { return sharedFromThis<MTDispatcher>(); }
    void start(int64_t storedHits);
    void persistAndDispatch(MTHitParameters parameters, const std::string& url, const NSDate& timestamp);
    void initiateDispatch(std::shared_ptr<MTHit> hit, unsigned retryNumber);
    std::shared_ptr<MTHit> nextPendingHit();
    void dispatchComplete(const std::shared_ptr<MTHit>& hit, const std::string& host, const NSDate& start,
                          unsigned retryNumber, const std::shared_ptr<NSURLResponse>& response,
                          const std::shared_ptr<NSError>& error);
    // false (and sending paused) when the deletion could not be saved.
    bool deleteHit(const std::shared_ptr<MTHit>& hit, bool sent, unsigned retryNumber);
    void sendNextOrDrain();
    // Pauses sending until the store saves again; wasSending resumes sending then.
    void pauseForStore(bool wasSending);
    void retryStore();
    void storePropertiesAgain();
    void connectivityLost(const std::string& host);
    void connectivityEstablished();
    void createTimer();
    void cancelTimer();
    void cancelDispatch();
    bool saveUpdatedOptOut();

    std::recursive_mutex lock_;
    std::string clientId_;
    bool optOut_ = false;
    double dispatchInterval_ = 0;
    std::shared_ptr<MTDataStore> dataStore_;
    // Hits and dispatch requests leave the caller's thread through this serial
    // queue (on the default-priority global queue), so they keep their order.
    dispatch_queue_t hopQueue_;
    MTRequestBuilder requestBuilder_;
    std::shared_ptr<MTURLConnection> pendingDispatch_;
    std::shared_ptr<MTReachabilityChecker> reachability_;
    std::shared_ptr<NSTimer> resumeTimer_;
    double resumeDelay_ = 0;
    // While set, sending waits for the store to save again.
    std::shared_ptr<NSTimer> storeRetryTimer_;
    double storeRetryDelay_ = 0;
    // A hit that was sent (or given up) but whose deletion is not saved yet.
    std::shared_ptr<MTHit> unrecordedHit_;
    unsigned unrecordedRetryNumber_ = 0;
    bool unrecordedSent_ = false;
    bool optOutUnsaved_ = false;
    bool resumeSendingAfterStore_ = false;
    uint64_t cacheBuster_ = 0;
    std::shared_ptr<NSTimer> dispatchTimer_;
    bool released_ = false;
};
