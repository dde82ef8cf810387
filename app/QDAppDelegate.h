#pragma once
// QDAppDelegate: the application's delegate. At launch it starts every
// service of the system in one fixed order (network indicator, status bar,
// crash reporting, sharing kit, analytics, notification relays, the
// encrypter, the bar button font, the site client and the saved login, the
// window with the card grid, the category and tag stores, the delayed start
// of the message checker, the rating prompt). Afterwards it relays
// "TrackEvent" notifications to analytics, reports the rating prompt's
// decisions to analytics, hands URLs that open the application to the
// social-network session and tells that session when the application becomes
// active (a login the user walked away from in the browser then ends).
//
// It also serves "OpenInEmbeddedWebView", whoever posts it: the embedded
// browser (QDWebController) is presented over the root screen, one at a
// time, with a first request whose "Referer" is `referrerUrl`. A request
// that arrives while a browser is shown, or still sliding away, is dropped.
//
// The "Referer" is the settings' text followed by "/", exactly as the
// settings concatenate; no address parsing or normalising happens.
//
// Made with std::make_shared (it registers itself as an observer and as the
// rating prompt's delegate); lives for the whole run. Main thread only.

#include <memory>
#include <mutex>
#include <string>

#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIResponder.h"
#include "screens/QDWebController.h"
#include "widgets/rating_prompt/RatingPromptDelegate.h"

class NSNotification;
class UIWindow;

class QDAppDelegate final : public UIResponder,
                            public UIApplicationDelegate,
                            public RatingPromptDelegate,
                            public QDWebControllerDelegate {
public:
    QDAppDelegate();
    ~QDAppDelegate() override;

    // ---- Life cycle ----
    bool applicationDidFinishLaunchingWithOptions(UIApplication& application, const Value& launchOptions) override;
    void applicationWillEnterForeground(UIApplication& application) override;
    void applicationDidBecomeActive(UIApplication& application) override;
    bool applicationOpenURL(UIApplication& application, const std::shared_ptr<NSURL>& url,
                            const std::string& sourceApplication, const Value& annotation) override;
    std::shared_ptr<UIWindow> window() const override { return window_; }

    // ---- Application-wide duties ----
    // "TrackEvent": an analytics event of category "events" whose action is
    // the notification's text (carried as its user info).
    void trackEvent(const NSNotification& notification);
    // "OpenInEmbeddedWebView": the address is the notification's object (a
    // URL) or its user info (a URL, or a text read as one). Anything else,
    // an address the browser does not open, or a browser already shown: no effect.
    void openInEmbeddedWebView(const NSNotification& notification);
    // The browser's "done": dismisses it; the next browser may come once it has gone.
    void webControllerWillClose(QDWebController& controller) override;
    bool isBrowserShown() const;
    // The "Referer" of the embedded browser's first request: the pad, phone
    // or site address from the settings, by the device's idiom, plus "/".
    std::string referrerUrl() const;

    // ---- Rating prompt ----
    void ratingPromptDidDisplayAlert(RatingPrompt& prompt) override;
    void ratingPromptDidDeclineToRate(RatingPrompt& prompt) override;
    void ratingPromptDidOptToRate(RatingPrompt& prompt) override;
    void ratingPromptDidOptToRemindLater(RatingPrompt& prompt) override;

    // The older system (Foundation 993 and below) gets the dark opaque bar
    // (style 2); the newer one light content (style 1).
    static long statusBarStyleForFoundationVersion(double version);

    // How long after launch the message checker starts, in seconds.
    static constexpr double kMessageCheckerDelay = 60.0;

private:
    void startCrashReporting();
    void configureSharingKit();
    void makeWindow();
    void scheduleMessageChecker();
    void configureRatingPrompt();

    std::shared_ptr<UIWindow> window_;
    // From the moment a browser is presented until its dismissal has finished.
    mutable std::recursive_mutex browserMutex_;
    bool browserShown_ = false;
};
