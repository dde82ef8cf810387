/*
 * Starts the application's services at launch in a fixed order, then serves the platform's
 * callbacks and two notifications. Settings are read through setting(), which turns an absent or
 * non-text value into an empty string, so each consumer decides what empty means: crash reporting
 * turns off, the sharing endpoint keeps its default, and other keys are passed on empty. The
 * delegate must already be owned by a shared_ptr, because launch, the rating prompt setup and the
 * browser code call shared_from_this. The browser flag, guarded by browserMutex_, is set when a
 * browser is presented and cleared only in the dismissal completion, so openInEmbeddedWebView
 * drops any request in between.
 */
#include "app/QDAppDelegate.h"

#include <cstdio>

#include "analytics/MTMetrics.h"
#include "common/QDAuthenticationManager.h"
#include "common/QDCategories.h"
#include "common/QDConfiguration.h"
#include "common/QDEncrypter.h"
#include "common/QDQuindaraAPIClient.h"
#include "common/QDUserCategories.h"
#include "common/QDUserTags.h"
#include "crash/Crashwatch.h"
#include "networking/http/NKNetworkActivityIndicatorManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/NSFoundationVersion.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UITextAttributes.h"
#include "platform/ui/UIWindow.h"
#include "screens/QDCardGridViewController.h"
#include "screens/QDMessageChecker.h"
#include "sharing/SharelySDK.h"
#include "social/SNSession.h"
#include "widgets/rating_prompt/RatingPrompt.h"

namespace {

// A setting as text; "" when it is absent or not a text (the consumer decides).
std::string setting(const std::string& name) {
    const Value& value = QDConfiguration::sharedConfiguration()->configValueForName(name);
    // ifText gives null for every non-text value, such as a number or a dictionary, and that is
    // what makes those read as "".
    const std::string* text = value.ifText();
    return text ? *text : std::string();
}

// "Lato-Black" at size 0, which title attributes read as the bar's usual
// size. fontWithName() takes only positive sizes, so the face is borrowed
// from a sized font (the aliasing pointer keeps that font alive).
std::shared_ptr<UIFont> barButtonTitleFont() {
    auto sized = UIFont::fontWithName("Lato-Black", 12);
    // Gives nullptr when the face cannot be loaded; launch still sets the title attribute, with
    // that null font as its value.
    if (!sized) return nullptr;
    // The aliasing shared_ptr points at the sized font's face but shares the sized font's
    // ownership, so the 12-point font stays alive as long as the new font holds the face.
    return std::make_shared<UIFont>(std::shared_ptr<const FontFace>(sized, &sized->face()), 0);
}

void sendEvent(const std::string& category, const std::string& action,
               std::optional<std::string> label = std::nullopt) {
    // With no default tracker the event is dropped without notice; the label defaults to none.
    if (auto tracker = MTMetrics::sharedInstance()->defaultTracker())
        tracker->sendEventWithCategory(category, action, std::move(label), Value());
}

// The address an "OpenInEmbeddedWebView" carries, or nullptr.
std::shared_ptr<NSURL> addressOf(const NSNotification& notification) {
    // Lookup order: a URL as the object, then a text user info parsed by URLWithString, then a URL
    // held in the user info; anything else gives nullptr.
    if (auto url = std::dynamic_pointer_cast<NSURL>(notification.object())) return url;
    const Value& info = notification.userInfo();
    if (const std::string* text = info.ifText()) return NSURL::URLWithString(*text);
    return std::dynamic_pointer_cast<NSURL>(info.object());
}

}  // namespace

QDAppDelegate::QDAppDelegate() = default;

// Unregisters from the default center, where launch added the two notification observers.
QDAppDelegate::~QDAppDelegate() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

// Always returns true and never reads the launch options. The tracker is asked for before the
// notification observers and the rating prompt are set up, and these send events through the
// default tracker.
bool QDAppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication& application, const Value& launchOptions) {
    (void)launchOptions;
    NKNetworkActivityIndicatorManager::sharedManager()->setEnabled(true);

    // The cast turns the long from statusBarStyleForFoundationVersion into the platform's style
    // type; the version is the running system's Foundation number.
    application.setStatusBarStyle(
        static_cast<UIStatusBarStyle>(statusBarStyleForFoundationVersion(NSFoundationVersionNumber())));
    application.setStatusBarHidden(false, UIStatusBarAnimationFade);

    startCrashReporting();
    configureSharingKit();
    MTMetrics::sharedInstance()->trackerWithTrackingId(setting("appMetricsProfileId"));

    // shared_from_this throws std::bad_weak_ptr unless this delegate is already owned by a
    // shared_ptr.
    auto self = std::static_pointer_cast<QDAppDelegate>(shared_from_this());
    NSNotificationCenter::defaultCenter()->addObserver(self, &QDAppDelegate::trackEvent, "TrackEvent", nullptr);
    NSNotificationCenter::defaultCenter()->addObserver(self, &QDAppDelegate::openInEmbeddedWebView,
                                                       "OpenInEmbeddedWebView", nullptr);

    // The encrypter's shared instance is built from the public key found in the bundle's resource
    // folder.
    const std::string publicKeyPath = NSBundle::mainBundle()->resourcePath() + "/public.pem";
    QDEncrypter::sharedInstanceWithPublicKeyPath(publicKeyPath);

    UIBarButtonItem::appearance()->setTitleTextAttributes(
        ValueDictionary{{UITextAttributeFont, Value(barButtonTitleFont())}}, UIControlStateNormal);

    QDQuindaraAPIClient::sharedClientWithBaseUrl(setting("apiEndpoint"));
    QDAuthenticationManager::sharedInstance();

    makeWindow();

    QDCategories::sharedInstance();
    QDUserCategories::sharedInstance();
    QDUserTags::sharedInstance();

    scheduleMessageChecker();
    configureRatingPrompt();
    return true;
}

long QDAppDelegate::statusBarStyleForFoundationVersion(double version) {
    // Example: a version for which isOlderSystemFoundationVersion is true gives
    // UIStatusBarStyleBlackOpaque; any other version gives UIStatusBarStyleLightContent.
    return isOlderSystemFoundationVersion(version) ? UIStatusBarStyleBlackOpaque : UIStatusBarStyleLightContent;
}

void QDAppDelegate::startCrashReporting() {
    // The key is a setting of the bundle; without it crash reporting stays off
    // rather than stopping the launch (an empty key would raise).
    const std::string key = setting("crashwatchApiKey");
    if (key.empty()) {
        std::fputs("quindara: no crash reporting key in the settings: crash reporting is off\n", stderr);
        return;
    }
    Crashwatch::startWithAPIKey(key);
}

void QDAppDelegate::configureSharingKit() {
    SharelySDK::setTwitterViaText(setting("siteName"));
    SharelySDK::setSharelyUserName("quindara");
    SharelySDK::setFacebookAuthenticationMode(1);
    SharelySDK::setFacebookAPIKey(setting("facebookAppId"));
    SharelySDK::setTwitterAuthenticationMode(1);
    SharelySDK::setTwitterConsumerKey(setting("twitterConsumerKey"));
    SharelySDK::setTwitterConsumerSecret(setting("twitterSecret"));
    SharelySDK::setTwitterCallBackURL(setting("twitterCallbackUrl"));
    // A site family member may serve the sharing pages itself.
    if (const std::string endpoint = setting("sharelyEndpoint"); !endpoint.empty())
        SharelySDK::setSharelyEndpoint(endpoint);
}

void QDAppDelegate::makeWindow() {
    // The window spans the main screen's bounds; openInEmbeddedWebView presents over this window's
    // root, so no browser can open before makeWindow has run.
    window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window_->setRootViewController(std::make_shared<QDCardGridViewController>());
    window_->setBackgroundColor(UIColor::whiteColor());
    window_->makeKeyAndVisible();
}

void QDAppDelegate::scheduleMessageChecker() {
    // Seconds to nanoseconds: 60.0 * 1e9 = 60,000,000,000, which needs int64_t because it is too
    // large for a 32-bit int.
    const auto delay = static_cast<int64_t>(kMessageCheckerDelay * 1e9);
    // The lambda captures nothing, so the checker starts on the main queue whatever has become of
    // the delegate.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, delay), dispatch_get_main_queue(),
                   [] { QDMessageChecker::sharedInstance()->startChecking(); });
}

void QDAppDelegate::configureRatingPrompt() {
    RatingPrompt::setAppId(setting("appleId"));
    RatingPrompt::setDaysUntilPrompt(3.0);
    RatingPrompt::setTimeBeforeReminding(7.0);
    // The prompt gets this delegate through a shared pointer; the callbacks at the end of the file
    // turn each decision into a "ratingPrompt" event.
    RatingPrompt::setDelegate(std::dynamic_pointer_cast<QDAppDelegate>(shared_from_this()));
    RatingPrompt::appLaunched(true);
}

void QDAppDelegate::applicationWillEnterForeground(UIApplication& application) {
    (void)application;
    RatingPrompt::appEnteredForeground(true);
}

void QDAppDelegate::applicationDidBecomeActive(UIApplication& application) {
    (void)application;
    // Only a session that exists can have a login pending; none is made here.
    if (auto session = SNSession::activeSessionIfExists()) session->handleDidBecomeActive();
}

bool QDAppDelegate::applicationOpenURL(UIApplication& application, const std::shared_ptr<NSURL>& url,
                                       const std::string& sourceApplication, const Value& annotation) {
    (void)application;
    (void)sourceApplication;
    (void)annotation;
    // A null URL is not handled, and no session is looked up for it.
    if (!url) return false;
    // Without the social network's application id in the bundle no session
    // can be made: the URL is then not ours to handle, and the launch goes on.
    try {
        auto session = SNSession::activeSession();
        // A null session counts as not handled; only the session's own answer can make this true.
        return session && session->handleOpenURL(*url);
    } catch (const NSException& exception) {
        std::fprintf(stderr, "quindara: cannot hand the URL to the social-network session: %s\n",
                     exception.reason().c_str());
        return false;
    }
}

void QDAppDelegate::trackEvent(const NSNotification& notification) {
    // Only a text user info becomes an action. For example, the text "share" sends category
    // "events", action "share" and no label; any other user info is ignored.
    const std::string* action = notification.userInfo().ifText();
    if (!action) return;
    sendEvent("events", *action);
}

void QDAppDelegate::openInEmbeddedWebView(const NSNotification& notification) {
    const auto url = addressOf(notification);
    // Refusals that need no lock come first: no address, an address the browser will not navigate
    // to, or no window yet.
    if (!url || !QDWebController::isNavigableURL(url) || !window_) return;
    auto root = window_->rootViewController();
    if (!root) return;
    // The test and the setting of browserShown_ happen under one lock, so two requests cannot both
    // get past the test.
    std::lock_guard lock(browserMutex_);
    if (browserShown_) return;
    // The label is the full address, and it is sent only for a request that will actually open a
    // browser.
    sendEvent("events", "openInEmbeddedWebView", url->absoluteString());
    auto browser = QDWebController::create();
    browser->setDelegate(std::dynamic_pointer_cast<QDAppDelegate>(shared_from_this()));
    // Set before presenting, so a request posted while the presentation runs is already dropped.
    browserShown_ = true;
    root->presentViewController(browser, true, nullptr);
    auto request = NSMutableURLRequest::requestWithURL(url);
    // For example, a phone whose phoneReferer setting is "X" sends the Referer "X/".
    request->setValue(referrerUrl(), "Referer");
    browser->openRequest(request);
}

void QDAppDelegate::webControllerWillClose(QDWebController& controller) {
    // Weak, so a completion that runs after the delegate is gone does nothing instead of touching
    // freed state.
    std::weak_ptr<QDAppDelegate> weak = std::dynamic_pointer_cast<QDAppDelegate>(shared_from_this());
    controller.dismissViewControllerAnimated(true, [weak] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->browserMutex_);
        // Cleared only once the dismissal has finished, so requests that arrive while the browser
        // slides away are still dropped.
        self->browserShown_ = false;
    });
}

bool QDAppDelegate::isBrowserShown() const {
    std::lock_guard lock(browserMutex_);
    return browserShown_;
}

std::string QDAppDelegate::referrerUrl() const {
    switch (UIDevice::currentDevice()->userInterfaceIdiom()) {
    case UIUserInterfaceIdiomPad: return setting("padReferer") + "/";
    case UIUserInterfaceIdiomPhone: return setting("phoneReferer") + "/";
    // Any other idiom uses siteUrl; an absent setting gives just "/".
    default: return setting("siteUrl") + "/";
    }
}

// Each rating prompt callback sends one "ratingPrompt" event with no label.
void QDAppDelegate::ratingPromptDidDisplayAlert(RatingPrompt&) { sendEvent("ratingPrompt", "displayAlert"); }
void QDAppDelegate::ratingPromptDidDeclineToRate(RatingPrompt&) { sendEvent("ratingPrompt", "declined"); }
void QDAppDelegate::ratingPromptDidOptToRate(RatingPrompt&) { sendEvent("ratingPrompt", "rated"); }
void QDAppDelegate::ratingPromptDidOptToRemindLater(RatingPrompt&) { sendEvent("ratingPrompt", "remindLater"); }
