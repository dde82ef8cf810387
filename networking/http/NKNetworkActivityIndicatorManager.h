#pragma once
// NKNetworkActivityIndicatorManager: keeps the application's network
// activity indicator in step with the requests in flight. It counts the
// start and finish notifications of the URL connection operations and the
// resume, suspend and complete notifications of the URL session manager's
// tasks (a notification whose operation's or task's request has no URL is
// not counted), shows the indicator at once when the count turns positive,
// and hides it only after the count has stayed at zero for 0.17 s, so
// back-to-back requests do not make it flicker. Nothing is shown while it is disabled; it counts all
// the same.
//
// The indicator itself is the shared application's flag
// (UIApplication::networkActivityIndicatorVisible): the desktop host shows it,
// tests read it. The count may change from any thread; the flag and the hide
// timer are touched on the main thread only.

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSObject.h"

class NSTimer;

class NKNetworkActivityIndicatorManager : public NSObject {
public:
    // Starts observing the operation notifications at once.
    NKNetworkActivityIndicatorManager();
    ~NKNetworkActivityIndicatorManager() override;

    static std::shared_ptr<NKNetworkActivityIndicatorManager> sharedManager();

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    int activityCount() const;
    void setActivityCount(int count);
    void incrementActivityCount();
    // Never below zero.
    void decrementActivityCount();
    bool isNetworkActivityIndicatorVisible() const { return activityCount() > 0; }

    void networkRequestDidStart(const NSNotification& notification);
    void networkRequestDidFinish(const NSNotification& notification);

    Value valueForKey(const std::string& key) const override;
    std::vector<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key) const override;

private:
    void updateNetworkActivityIndicatorVisibility();
    void updateNetworkActivityIndicatorVisibilityDelayed();

    mutable std::mutex mutex_;
    std::atomic<bool> enabled_{false};
    int activityCount_ = 0;
    std::shared_ptr<NSTimer> activityIndicatorVisibilityTimer_;  // main thread only
    NSNotificationToken startToken_;
    NSNotificationToken finishToken_;
    NSNotificationToken taskResumeToken_;
    NSNotificationToken taskSuspendToken_;
    NSNotificationToken taskCompleteToken_;
};
