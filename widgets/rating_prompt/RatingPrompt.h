#pragma once
// RatingPrompt: after some days and some uses of the current version of the
// application, asks the user to rate it in the store.
//
// Uses (and significant events, when the application reports them) are
// counted per bundle version ("CFBundleVersion") in the standard user
// defaults; a new version starts every count and answer over. The decision
// and the counting run on one serial background queue; the alert shows from
// the main queue, and the answer is recorded on the main thread. "Rate"
// marks the version rated and hands the store's review page to the
// application's URL opening (this platform has no in-application store sheet).
//
// Settings are process-wide class settings, safe to set from any thread;
// the application sets them (and the delegate) before its first count.
// There is one shared instance, made on first use; it observes the
// application leaving the active state and hides its alert then. Its
// connectivity probe loads on the main run loop; the instance keeps the
// newest one and cancels it when it goes.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSObject.h"
#include "widgets/rating_prompt/RatingPromptAlertPresenter.h"
#include "widgets/rating_prompt/RatingPromptDelegate.h"

class NSURLConnection;
class UIViewController;

// The user-defaults keys, all about the tracked version.
inline constexpr const char* kRatingPromptFirstUseDate = "kRatingPromptFirstUseDate";
inline constexpr const char* kRatingPromptUseCount = "kRatingPromptUseCount";
inline constexpr const char* kRatingPromptSignificantEventCount = "kRatingPromptSignificantEventCount";
inline constexpr const char* kRatingPromptCurrentVersion = "kRatingPromptCurrentVersion";
inline constexpr const char* kRatingPromptRatedCurrentVersion = "kRatingPromptRatedCurrentVersion";
inline constexpr const char* kRatingPromptDeclinedToRate = "kRatingPromptDeclinedToRate";
inline constexpr const char* kRatingPromptReminderRequestDate = "kRatingPromptReminderRequestDate";

class RatingPrompt final : public NSObject {
public:
    // Class settings.
    static void setAppId(const std::string& appId);
    static void setDaysUntilPrompt(double days);
    static void setUsesUntilPrompt(long uses);
    static void setSignificantEventsUntilPrompt(long events);
    static void setTimeBeforeReminding(double days);
    static void setDebug(bool debug);
    static void setDelegate(const std::shared_ptr<RatingPromptDelegate>& delegate);
    static void setUsesAnimation(bool animated);
    static void setOpenInAppStore(bool openInAppStore);
    static void setStatusBarStyle(long style);
    static void setModalOpen(bool open);
    // Who shows the alert (an alert view by default).
    static void setAlertPresenter(const std::shared_ptr<RatingPromptAlertPresenter>& presenter);
    // The address the connectivity probe requests; any address that a working
    // connection reaches does.
    static void setConnectivityProbeURL(const std::string& url);

    // The review page of the application in the store, "APP_ID" filled in.
    static std::string reviewPageURL();

    static std::shared_ptr<RatingPrompt> sharedInstance();

    // Counting, from the application: each returns at once and counts on the
    // background queue; the alert may follow on the main queue when
    // `canPromptForRating` is true and the conditions are met.
    static void appLaunched(bool canPromptForRating = true);
    static void appEnteredForeground(bool canPromptForRating);
    static void userDidSignificantEvent(bool canPromptForRating);
    // Shows the alert now (on the caller's thread) unless the user declined
    // or rated this version, or there is no network.
    static void showPrompt();
    static void rateApp();
    static void closeModal();
    static void appWillResignActive();
    static std::shared_ptr<UIViewController> getRootViewController();
    static std::shared_ptr<UIViewController> topMostViewController(std::shared_ptr<UIViewController> controller);

    // Waits until the counting tasks queued so far have run (for tests and
    // for an orderly shutdown).
    static void waitForPendingCounts();
    // Back to the default settings and no shared instance. For tests only.
    static void resetForTesting();

    // The shared instance's work.
    void showRatingAlert();
    bool ratingConditionsHaveBeenMet();
    void incrementUseCount();
    void incrementSignificantEventCount();
    void incrementAndRate(bool canPromptForRating);
    void incrementSignificantEventAndRate(bool canPromptForRating);
    bool userHasDeclinedToRate();
    bool userHasRatedCurrentVersion();
    bool connectedToNetwork();
    void hideRatingAlert();
    // The alert's answer: 0 "No, Thanks", 1 rate, 2 "Remind me later"; others nothing.
    void alertViewDidDismissWithButtonIndex(long buttonIndex);

    const std::shared_ptr<RatingPromptAlert>& ratingAlert() const { return ratingAlert_; }
    std::shared_ptr<RatingPromptDelegate> delegate() const { return delegate_.lock(); }

    RatingPrompt();
    ~RatingPrompt() override;

private:
    enum class CountKind { Use, SignificantEvent };
    void incrementCount(CountKind kind);
    static std::string localized(const std::string& english);
    static std::string applicationName();

    std::shared_ptr<RatingPromptAlert> ratingAlert_;
    std::weak_ptr<RatingPromptDelegate> delegate_;
    NSNotificationToken resignActiveObservation_;
    std::mutex probeMutex_;
    std::shared_ptr<NSURLConnection> probe_;
};
