/*
 * Counts uses and significant events for the running application version in user defaults, and
 * offers a rating alert once enough time and counts have passed and the network looks reachable.
 * Public entry points such as appLaunched queue their work on one serial counting queue. There
 * incrementCount updates the defaults, ratingConditionsHaveBeenMet checks the thresholds and
 * connectedToNetwork probes the network. Only then is showRatingAlert posted to the main queue.
 * The button the user taps is written back to defaults, which later checks read. Settings are
 * process-wide and mutex-guarded, and one shared instance is made lazily.
 */
#include "widgets/rating_prompt/RatingPrompt.h"

#include <netinet/in.h>

#include <utility>

#include <fmt/format.h>


#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLConnectionDelegate.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/system/SCNetworkReachability.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "widgets/rating_prompt/RatingPromptAlertViewPresenter.h"

namespace {

// The store's review page; "APP_ID" stands for the application id. The
// desktop opens web addresses only, so the page is reached over https.
constexpr const char* kReviewPageTemplate =
    "https://store.example.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=APP_ID";

constexpr double kSecondsPerDay = 86400;

// Process-wide settings, copied out whole by readSettings. With the defaults, the prompt needs 30
// days since first use and more than 20 uses. The event limit of -1 lets a count of 0 pass the
// strict greater-than check, so events do not gate the prompt unless raised.
struct Settings {
    std::optional<std::string> appId;
    double daysUntilPrompt = 30;
    long usesUntilPrompt = 20;
    long significantEventsUntilPrompt = -1;
    double timeBeforeReminding = 1;
    bool debug = false;
    std::weak_ptr<RatingPromptDelegate> delegate;
    bool usesAnimation = true;
    bool openInAppStore = false;
    long statusBarStyle = 0;
    bool modalOpen = false;
    std::shared_ptr<RatingPromptAlertPresenter> presenter = std::make_shared<RatingPromptAlertViewPresenter>();
    std::string probeURL = "https://www.example.com/";
};

std::mutex& settingsMutex() {
    static std::mutex mutex;
    return mutex;
}

Settings& settings() {
    // Never destroyed: counting tasks on the background queue may still read it while the process exits.
    static auto* value = new Settings;
    return *value;
}

// Returns a copy made under the lock. Callers can then call presenters and delegates without
// holding the lock, and they see one consistent set of values.
Settings readSettings() {
    std::lock_guard lock(settingsMutex());
    return settings();
}

// Applies the change under the lock. The setters' lambdas capture by reference, which is sound
// because the change runs before this returns.
template <typename F>
void changeSettings(F change) {
    std::lock_guard lock(settingsMutex());
    change(settings());
}

std::mutex& instanceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<RatingPrompt>& instanceSlot() {
    // Never destroyed: counting tasks on the background queue may still reach it while the process exits.
    static auto* instance = new std::shared_ptr<RatingPrompt>;
    return *instance;
}

// Counting tasks run one at a time, off the main thread; the queue is never
// destroyed, since they may still run while the process exits.
dispatch_queue_t countingQueue() {
    // The queue is serial, so two counts never interleave their read-then-write of the same
    // defaults keys.
    static const ProcessLifetime<dispatch_queue_t> queue(
        dispatch_queue_create("RatingPrompt.counting", DISPATCH_QUEUE_SERIAL));
    return *queue;
}

double nowSince1970() { return NSDate::now().timeIntervalSince1970(); }

// Without the key this yields an empty string, which is then stored and compared like any other
// version.
std::string bundleVersion() {
    const Value version = NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion");
    return version.isNull() ? std::string() : version.stringValue();
}

// Each search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. Replacing "%@" with "a%@b" in "x%@" gives "xa%@b", and the next search starts at
// index 5 and finds nothing.
std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// A connection made only to wake the network up; its outcome is not used.
class IgnoredConnectionDelegate final : public NSURLConnectionDelegate {};

}  // namespace

RatingPrompt::RatingPrompt() = default;

// Cancels the last network probe, which would otherwise stay scheduled on the main run loop.
RatingPrompt::~RatingPrompt() {
    if (probe_) probe_->cancel();
}

void RatingPrompt::setAppId(const std::string& appId) {
    changeSettings([&](Settings& s) { s.appId = appId; });
}
void RatingPrompt::setDaysUntilPrompt(double days) {
    changeSettings([&](Settings& s) { s.daysUntilPrompt = days; });
}
void RatingPrompt::setUsesUntilPrompt(long uses) {
    changeSettings([&](Settings& s) { s.usesUntilPrompt = uses; });
}
void RatingPrompt::setSignificantEventsUntilPrompt(long events) {
    changeSettings([&](Settings& s) { s.significantEventsUntilPrompt = events; });
}
void RatingPrompt::setTimeBeforeReminding(double days) {
    changeSettings([&](Settings& s) { s.timeBeforeReminding = days; });
}
void RatingPrompt::setDebug(bool debug) {
    changeSettings([&](Settings& s) { s.debug = debug; });
}
// The delegate is copied into the instance only when sharedInstance first creates it, so setting
// it later does not reach an instance that already exists.
void RatingPrompt::setDelegate(const std::shared_ptr<RatingPromptDelegate>& delegate) {
    changeSettings([&](Settings& s) { s.delegate = delegate; });
}
void RatingPrompt::setUsesAnimation(bool animated) {
    changeSettings([&](Settings& s) { s.usesAnimation = animated; });
}
void RatingPrompt::setOpenInAppStore(bool openInAppStore) {
    changeSettings([&](Settings& s) { s.openInAppStore = openInAppStore; });
}
void RatingPrompt::setStatusBarStyle(long style) {
    changeSettings([&](Settings& s) { s.statusBarStyle = style; });
}
void RatingPrompt::setModalOpen(bool open) {
    changeSettings([&](Settings& s) { s.modalOpen = open; });
}
void RatingPrompt::setAlertPresenter(const std::shared_ptr<RatingPromptAlertPresenter>& presenter) {
    changeSettings([&](Settings& s) { s.presenter = presenter; });
}
void RatingPrompt::setConnectivityProbeURL(const std::string& url) {
    changeSettings([&](Settings& s) { s.probeURL = url; });
}

std::string RatingPrompt::reviewPageURL() {
    // When no app id was set, the literal text "(null)" is put into the address.
    return replaceAll(kReviewPageTemplate, "APP_ID", readSettings().appId.value_or("(null)"));
}

// The instance is made once, under instanceMutex. The resign-active observer does not capture it:
// the callback looks the instance up again through appWillResignActive.
std::shared_ptr<RatingPrompt> RatingPrompt::sharedInstance() {
    std::lock_guard lock(instanceMutex());
    auto& instance = instanceSlot();
    if (!instance) {
        instance = std::make_shared<RatingPrompt>();
        instance->delegate_ = readSettings().delegate;
        instance->resignActiveObservation_ = NSNotificationCenter::defaultCenter()->addObserverForName(
            UIApplicationWillResignActiveNotification, nullptr, nullptr,
            [](const NSNotification&) { RatingPrompt::appWillResignActive(); });
    }
    return instance;
}

// The counting queue is drained first so that no queued task can recreate the instance after the
// slot is cleared. Only in-memory settings are reset; the counts stored in user defaults stay.
void RatingPrompt::resetForTesting() {
    waitForPendingCounts();
    {
        std::lock_guard lock(instanceMutex());
        instanceSlot().reset();
    }
    changeSettings([](Settings& s) { s = Settings(); });
}

// An empty synchronous block on a serial queue returns only after every task queued before it has
// run. It must not be called from the counting queue itself.
void RatingPrompt::waitForPendingCounts() { dispatch_sync(countingQueue(), [] {}); }

// Returns at once. The counting and any alert happen later, on the counting queue and then the
// main queue.
void RatingPrompt::appLaunched(bool canPromptForRating) {
    dispatch_async(countingQueue(), [canPromptForRating] { sharedInstance()->incrementAndRate(canPromptForRating); });
}

void RatingPrompt::appEnteredForeground(bool canPromptForRating) { appLaunched(canPromptForRating); }

void RatingPrompt::userDidSignificantEvent(bool canPromptForRating) {
    dispatch_async(countingQueue(), [canPromptForRating] {
        sharedInstance()->incrementSignificantEventAndRate(canPromptForRating);
    });
}

// Skips the time and count thresholds and checks only the network and earlier answers. The alert
// is shown on the caller's thread, not posted to the main queue.
void RatingPrompt::showPrompt() {
    auto prompt = sharedInstance();
    if (prompt->connectedToNetwork() && !prompt->userHasDeclinedToRate() && !prompt->userHasRatedCurrentVersion())
        prompt->showRatingAlert();
}

// Counting.

void RatingPrompt::incrementCount(CountKind kind) {
    const bool debug = readSettings().debug;
    auto defaults = NSUserDefaults::standardUserDefaults();
    const std::string version = bundleVersion();

    // A missing stored version reads as an empty string here. The next line tells a missing key
    // apart from a stored one.
    std::string trackingVersion = defaults->stringForKey(kRatingPromptCurrentVersion).value_or("");
    if (!defaults->stringForKey(kRatingPromptCurrentVersion)) {
        // The very first run counts as the same version.
        trackingVersion = version;
        defaults->setObject(Value(version), kRatingPromptCurrentVersion);
    }
    if (debug) NSLog(fmt::format("RATINGPROMPT Tracking version: {}", trackingVersion));

    const char* countKey = kind == CountKind::Use ? kRatingPromptUseCount : kRatingPromptSignificantEventCount;
    if (trackingVersion == version) {
        // A first-use date of 0 means unset, so only the first count in a version sets it.
        if (defaults->doubleForKey(kRatingPromptFirstUseDate) == 0)
            defaults->setDouble(nowSince1970(), kRatingPromptFirstUseDate);
        const int64_t count = defaults->integerForKey(countKey) + 1;
        defaults->setInteger(count, countKey);
        if (debug)
            NSLog(fmt::format("RATINGPROMPT {}: {}",
                              kind == CountKind::Use ? "Use count" : "Significant event count", count));
    } else {
        // A new version starts every count and answer over. A first count
        // that is a significant event leaves the first-use date to the next
        // count of either kind.
        const bool use = kind == CountKind::Use;
        defaults->setObject(Value(version), kRatingPromptCurrentVersion);
        defaults->setDouble(use ? nowSince1970() : 0.0, kRatingPromptFirstUseDate);
        defaults->setInteger(use ? 1 : 0, kRatingPromptUseCount);
        defaults->setInteger(use ? 0 : 1, kRatingPromptSignificantEventCount);
        defaults->setBool(false, kRatingPromptRatedCurrentVersion);
        defaults->setBool(false, kRatingPromptDeclinedToRate);
        defaults->setDouble(0, kRatingPromptReminderRequestDate);
    }
    // Flushes whichever branch ran, so a later read on another thread sees the new counts.
    defaults->synchronize();
}

void RatingPrompt::incrementUseCount() { incrementCount(CountKind::Use); }

void RatingPrompt::incrementSignificantEventCount() { incrementCount(CountKind::SignificantEvent); }

// Debug mode returns true before any check, even after the user declined or rated.
bool RatingPrompt::ratingConditionsHaveBeenMet() {
    const Settings s = readSettings();
    if (s.debug) return true;
    auto defaults = NSUserDefaults::standardUserDefaults();
    const double now = nowSince1970();
    // Example: a first use 10 days ago gives 864000 s, which is less than 30 × 86400 = 2592000 s,
    // so the prompt waits.
    if (now - defaults->doubleForKey(kRatingPromptFirstUseDate) < s.daysUntilPrompt * kSecondsPerDay) return false;
    // The check is strict: with a limit of 20 it passes from the 21st use.
    if (!(defaults->integerForKey(kRatingPromptUseCount) > s.usesUntilPrompt)) return false;
    if (!(defaults->integerForKey(kRatingPromptSignificantEventCount) > s.significantEventsUntilPrompt)) return false;
    if (defaults->boolForKey(kRatingPromptDeclinedToRate)) return false;
    if (userHasRatedCurrentVersion()) return false;
    // A reminder date of 0 makes the elapsed time enormous, so this passes until the user asks to
    // be reminded. After that it waits timeBeforeReminding days.
    if (now - defaults->doubleForKey(kRatingPromptReminderRequestDate) < s.timeBeforeReminding * kSecondsPerDay)
        return false;
    return true;
}

void RatingPrompt::incrementAndRate(bool canPromptForRating) {
    // The count is recorded before the check, so this launch already counts toward the threshold.
    incrementUseCount();
    // The && order means the network probe only starts when prompting is allowed and every other
    // condition holds.
    if (canPromptForRating && ratingConditionsHaveBeenMet() && connectedToNetwork()) {
        auto self = sharedFromThis<RatingPrompt>();
        // The captured shared pointer keeps the instance alive until the alert has been shown on
        // the main thread.
        dispatch_async(dispatch_get_main_queue(), [self] { self->showRatingAlert(); });
    }
}

void RatingPrompt::incrementSignificantEventAndRate(bool canPromptForRating) {
    incrementSignificantEventCount();
    if (canPromptForRating && ratingConditionsHaveBeenMet() && connectedToNetwork()) {
        auto self = sharedFromThis<RatingPrompt>();
        dispatch_async(dispatch_get_main_queue(), [self] { self->showRatingAlert(); });
    }
}

// Reads defaults directly, so debug mode does not affect it.
bool RatingPrompt::userHasDeclinedToRate() {
    return NSUserDefaults::standardUserDefaults()->boolForKey(kRatingPromptDeclinedToRate);
}

bool RatingPrompt::userHasRatedCurrentVersion() {
    return NSUserDefaults::standardUserDefaults()->boolForKey(kRatingPromptRatedCurrentVersion);
}

bool RatingPrompt::connectedToNetwork() {
    // Reachability is asked for the all-zero IPv4 address, meaning any route at all rather than
    // one host.
    sockaddr_in zeroAddress{};
    zeroAddress.sin_family = AF_INET;
    auto reachability = SCNetworkReachabilityCreateWithAddress(reinterpret_cast<const sockaddr*>(&zeroAddress));
    SCNetworkReachabilityFlags flags = 0;
    const bool readable = reachability && SCNetworkReachabilityGetFlags(reachability, &flags);
    reachability.reset();
    if (!readable) {
        NSLog("Error. Could not recover network reachability flags");
        return false;
    }
    // Reachable must be set and connection-required clear. Reachable together with
    // ConnectionRequired fails this test, though the transient flag can still make the result
    // true.
    const bool reachable = (flags & (kSCNetworkReachabilityFlagsReachable |
                                     kSCNetworkReachabilityFlagsConnectionRequired)) ==
                           kSCNetworkReachabilityFlagsReachable;
    const bool transient = (flags & kSCNetworkReachabilityFlagsTransientConnection) != 0;

    auto request = NSURLRequest::requestWithURL(NSURL::URLWithString(readSettings().probeURL),
                                                NSURLRequestReloadIgnoringLocalCacheData, 20.0);
    auto connection =
        NSURLConnection::create(request, std::make_shared<IgnoredConnectionDelegate>(), /*startImmediately=*/false);
    if (connection) {
        // The counting queue's threads turn no run loop: a probe scheduled there
        // would never go out nor end, and would keep itself alive for good. The
        // main run loop turns for the application's whole life.
        connection->scheduleInRunLoop(NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode);
        connection->start();
        std::shared_ptr<NSURLConnection> previous;
        {
            // The swap happens under probeMutex_, so overlapping calls each cancel the probe they
            // replaced. The cancel runs after the lock is released.
            std::lock_guard lock(probeMutex_);
            previous = std::exchange(probe_, connection);
        }
        // Only the newest probe is of any use.
        if (previous) previous->cancel();
    }
    // The probe's outcome is not awaited. True needs only favourable flags and a connection that
    // could be created.
    return (reachable || transient) && connection != nullptr;
}

// The alert.

std::string RatingPrompt::localized(const std::string& english) {
    // The English text is the lookup key in the RatingPromptLocalizable table.
    return NSBundle::mainBundle()->localizedStringForKey(english, "", "RatingPromptLocalizable");
}

std::string RatingPrompt::applicationName() {
    return NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleDisplayName").stringValue();
}

void RatingPrompt::showRatingAlert() {
    const std::string name = applicationName();
    const std::string title = replaceAll(localized("Rate %@"), "%@", name);
    const std::string message = replaceAll(
        localized("If you enjoy using %@, would you mind taking a moment to rate it? It won't take more than a "
                  "minute. Thanks for your support!"),
        "%@", name);
    // With no presenter nothing is shown and the delegate is not told.
    auto presenter = readSettings().presenter;
    if (!presenter) return;
    // A weak reference keeps the alert's callback from holding the instance alive, for example
    // after resetForTesting.
    std::weak_ptr<RatingPrompt> weak = sharedFromThis<RatingPrompt>();
    // The cancel button comes first, then rate, then remind, which gives indices 0, 1 and 2.
    // alertViewDidDismissWithButtonIndex relies on this order.
    ratingAlert_ = presenter->showAlert(title, message, localized("No, Thanks"),
                                        {title, localized("Remind me later")}, [weak](long buttonIndex) {
                                            if (auto self = weak.lock()) self->alertViewDidDismissWithButtonIndex(buttonIndex);
                                        });
    if (auto delegate = delegate_.lock()) delegate->ratingPromptDidDisplayAlert(*this);
}

void RatingPrompt::alertViewDidDismissWithButtonIndex(long buttonIndex) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    auto delegate = delegate_.lock();
    // Any other index, such as the -1 used by hideRatingAlert, records nothing, so the prompt can
    // come back when the conditions hold again.
    switch (buttonIndex) {
    case 0:
        defaults->setBool(true, kRatingPromptDeclinedToRate);
        defaults->synchronize();
        if (delegate) delegate->ratingPromptDidDeclineToRate(*this);
        break;
    case 1:
        rateApp();
        if (delegate) delegate->ratingPromptDidOptToRate(*this);
        break;
    case 2:
        defaults->setDouble(nowSince1970(), kRatingPromptReminderRequestDate);
        defaults->synchronize();
        if (delegate) delegate->ratingPromptDidOptToRemindLater(*this);
        break;
    default:
        break;
    }
}

void RatingPrompt::rateApp() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // The rated flag is stored before the page opens. The current version is then never prompted
    // again, whatever happens to the open.
    defaults->setBool(true, kRatingPromptRatedCurrentVersion);
    defaults->synchronize();
    // No in-application store sheet exists here: the review page always opens.
    UIApplication::sharedApplication()->openURL(NSURL::URLWithString(reviewPageURL()));
}

// Does nothing unless a modal was marked open. It restores the stored status bar style and clears
// the flag. It then dismisses the topmost controller presented over the key window's root and
// tells the delegate in the dismissal's completion. With no controller to dismiss, the delegate is
// not told.
void RatingPrompt::closeModal() {
    const Settings s = readSettings();
    if (!s.modalOpen) return;
    const bool animated = s.usesAnimation;
    UIApplication::sharedApplication()->setStatusBarStyle(UIStatusBarStyle(s.statusBarStyle), animated);
    setModalOpen(false);
    auto window = UIApplication::sharedApplication()->keyWindow();
    auto presenter = topMostViewController(window ? window->rootViewController() : nullptr);
    std::weak_ptr<RatingPromptDelegate> delegate = sharedInstance()->delegate_;
    if (presenter) {
        presenter->dismissViewControllerAnimated(animated, [delegate, animated] {
            if (auto strong = delegate.lock()) strong->ratingPromptDidDismissModalView(animated);
        });
    }
    // The stored style is set back to 0 after it has been applied above.
    setStatusBarStyle(0);
}

void RatingPrompt::appWillResignActive() {
    if (readSettings().debug) NSLog("RATINGPROMPT appWillResignActive");
    // The handler goes through sharedInstance, so it creates the instance if none exists.
    sharedInstance()->hideRatingAlert();
}

void RatingPrompt::hideRatingAlert() {
    if (ratingAlert_ && ratingAlert_->isVisible()) {
        if (readSettings().debug) NSLog("RATINGPROMPT Hiding Alert");
        // Dismisses without animation and with index -1, which matches no button case in the
        // dismissal handler.
        ratingAlert_->dismissWithClickedButtonIndex(-1, false);
    }
}

std::shared_ptr<UIViewController> RatingPrompt::getRootViewController() {
    auto application = UIApplication::sharedApplication();
    auto window = application->keyWindow();
    // A key window above normal level is dropped for the first normal-level window in the
    // application's window order.
    if (window && window->windowLevel() != UIWindowLevelNormal) {
        window = nullptr;
        for (const auto& candidate : application->windows()) {
            if (candidate->windowLevel() == UIWindowLevelNormal) {
                window = candidate;
                break;
            }
        }
    }
    if (!window) return nullptr;
    // The subviews are iterated over a copy. The first subview whose next responder is a view
    // controller decides the result, followed up its presented chain.
    for (const auto& subview : std::vector<std::shared_ptr<UIView>>(window->subviews())) {
        if (auto controller = std::dynamic_pointer_cast<UIViewController>(subview->nextResponder()))
            return topMostViewController(controller);
    }
    return nullptr;
}

std::shared_ptr<UIViewController> RatingPrompt::topMostViewController(std::shared_ptr<UIViewController> controller) {
    while (controller && controller->presentedViewController()) controller = controller->presentedViewController();
    return controller;
}
