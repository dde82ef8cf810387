#pragma once
// The tracker of one tracking id: turns each call into the parameters of one
// hit, applies the throttle (a bucket of 60 credits refilled at one credit
// every 2 s) and the sampling decision, and hands the hit with its dispatch
// URL to the dispatcher. It opens a new session ("sc=start" on the next hit)
// at creation and when the application becomes active after the session
// timeout. When the process has the ad component's request class at
// creation, views, events and transactions also give the next hit a random ad
// hit id and report to the facade (updateAdsParameters).
//
// Any thread: every operation takes the tracker's own (recursive) lock, and
// the model and state are touched only under it. Made and kept by MTMetrics.

#include <functional>
#include <memory>
#include <mutex>

#include "analytics/MTDispatcher.h"
#include "analytics/MTTracker.h"
#include "analytics/MTTrackerState.h"
#include "platform/foundation/NSNotificationCenter.h"

inline constexpr const char* kMTApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kMTApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";

class MTTrackerImpl final : public NSObject, public MTTracker {
public:
    // nullptr, with an ERROR line, without a dispatcher or a valid state.
    static std::shared_ptr<MTTrackerImpl> trackerWithDispatcher(const std::shared_ptr<MTDispatcher>& dispatcher,
                                                                const std::string& trackingId,
                                                                const std::string& appName,
                                                                const std::optional<std::string>& appVersion);
    ~MTTrackerImpl() override;

    bool sendView() override;
    bool sendView(const MTValue& screen) override;
    bool sendEventWithCategory(const MTValue& category, const MTValue& action, const MTValue& label,
                               const Value& value) override;
    bool sendTransaction(const MTTransaction& transaction) override;
    bool sendExceptionWithDescription(bool isFatal, const std::string& description) override;
    bool sendExceptionWithNSException(bool isFatal, const NSException& exception) override;
    bool sendExceptionWithNSError(bool isFatal, const std::shared_ptr<NSError>& error) override;
    bool sendTimingWithCategory(const MTValue& category, double seconds, const MTValue& name,
                                const MTValue& label) override;
    bool sendSocial(const MTValue& network, const MTValue& action, const MTValue& target) override;
    bool send(const std::string& hitType, const ValueDictionary& parameters) override;
    bool set(const std::string& key, const Value& value) override;
    MTValue get(const std::string& key) override;
    bool setCustomDimension(int index, const Value& value) override;
    bool setCustomMetric(int index, const Value& value) override;
    void close() override;

    std::string trackingId() override;
    MTValue appName() override;
    void setAppName(const MTValue& name) override;
    MTValue appId() override;
    void setAppId(const MTValue& appId) override;
    MTValue appVersion() override;
    void setAppVersion(const MTValue& version) override;
    bool anonymize() override;
    void setAnonymize(bool anonymize) override;
    bool useHttps() override;
    void setUseHttps(bool useHttps) override;
    double sampleRate() override;
    void setSampleRate(double rate) override;
    std::string clientId() override;
    MTValue appScreen() override;
    void setAppScreen(const MTValue& screen) override;
    std::optional<std::string> referrerUrl() override;
    void setReferrerUrl(const std::optional<std::string>& url) override;
    std::optional<std::string> campaignUrl() override;
    void setCampaignUrl(const std::optional<std::string>& url) override;
    bool sessionStart() override;
    void setSessionStart(bool start) override;
    double sessionTimeout() override;
    void setSessionTimeout(double seconds) override;
    std::string httpDispatchUrl() override;
    void setHttpDispatchUrl(const std::string& url) override;
    std::string httpsDispatchUrl() override;
    void setHttpsDispatchUrl(const std::string& url) override;

    uint64_t trackCount();
    uint64_t hitCount();
    bool adSdkPresent() const { return adSdkPresent_; }
    // Called once by close(); the facade uses it to forget the tracker.
    void setCloseHandler(std::function<void(MTTrackerImpl&)> handler);

    MTTrackerImpl(std::shared_ptr<MTDispatcher> dispatcher, std::shared_ptr<MTTrackerState> state);

private:
    // Steps 2-9 of every send: count, closed check, throttle, fields, build, sample, hand over.
    bool track(const std::string& hitType, const std::function<void(MTTrackerState&)>& writeFields, bool adStep,
               bool needsScreen = false);
    bool throttled();
    void queue(const MTHitParameters& hit);
    void adStep();
    void becameActive();
    void willResignActive();

    std::recursive_mutex lock_;
    std::shared_ptr<MTDispatcher> dispatcher_;
    std::shared_ptr<MTTrackerState> state_;
    std::string clientId_;
    bool adSdkPresent_ = false;
    uint64_t trackCount_ = 0;
    uint64_t hitCount_ = 0;
    double sessionTimeout_ = 30.0;
    double lastActiveTime_ = 0;
    double trackingCredits_ = 60.0;
    double lastTrackTime_ = 0;
    NSNotificationToken becomeActiveObserver_;
    NSNotificationToken resignActiveObserver_;
    // Its own lock: the facade sets the handler while holding the facade's
    // lock, and a tracker holds its lock while it calls the facade.
    std::mutex closeHandlerLock_;
    std::function<void(MTTrackerImpl&)> closeHandler_;
};
