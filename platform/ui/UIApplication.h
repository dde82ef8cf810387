#pragma once
// UIApplication: the running application as a whole: its delegate and life
// cycle (launch, active, background, terminate), its windows and the key
// window, the status bar (orientation, style, hidden state), the network
// activity indicator, background tasks, opening URLs with the desktop, and
// the entry for touches from the host.
//
// One process-wide instance (sharedApplication), made on first use, that
// lives for the whole run. Reading the status-bar orientation and the
// network activity indicator is safe from any thread, and so is switching
// the indicator (its listener hears each change on the thread that made it,
// outside any lock of this class); so are beginning and ending background
// tasks. Everything else, changing the orientation included, belongs to the
// main thread. Windows are held weakly.
//
// Life cycle notifications are posted on the default centre with the
// application as object, after the delegate heard the same news:
// "UIApplicationDidFinishLaunchingNotification", "...DidBecomeActive...",
// "...WillResignActive...", "...DidEnterBackground...",
// "...WillEnterForeground...", "...WillTerminate...", and around a rotation
// "UIApplicationWillChangeStatusBarOrientationNotification" and
// "UIApplicationDidChangeStatusBarOrientationNotification" (user info
// "UIApplicationStatusBarOrientationUserInfoKey": the new, resp. old, orientation).

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/ui/UIInterfaceOrientation.h"
#include "platform/ui/UIResponder.h"
#include "platform/ui/UITouch.h"

class NSURL;
class UIApplicationDelegate;
class UIEvent;
class UIWindow;

inline constexpr const char* UIApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* UIApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* UIApplicationWillChangeStatusBarOrientationNotification =
    "UIApplicationWillChangeStatusBarOrientationNotification";
inline constexpr const char* UIApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";
inline constexpr const char* UIApplicationStatusBarOrientationUserInfoKey = "UIApplicationStatusBarOrientationUserInfoKey";

enum UIApplicationState : long { UIApplicationStateActive, UIApplicationStateInactive, UIApplicationStateBackground };

enum UIStatusBarStyle : long {
    UIStatusBarStyleDefault = 0,
    UIStatusBarStyleLightContent = 1,
    UIStatusBarStyleBlackTranslucent = 1,
    UIStatusBarStyleBlackOpaque = 2,
};

enum UIStatusBarAnimation : long { UIStatusBarAnimationNone, UIStatusBarAnimationFade, UIStatusBarAnimationSlide };

typedef unsigned long UIBackgroundTaskIdentifier;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

// One finger's news from a host: where it is on the screen (portrait screen
// points) and what it did. `identifier` tells the fingers apart.
struct UITouchInput {
    uint64_t identifier = 0;
    UITouchPhase phase = UITouchPhaseBegan;
    CGPoint location;
};

class UIApplication : public UIResponder {
public:
    static std::shared_ptr<UIApplication> sharedApplication();

    // Delegate and life cycle.
    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIApplicationDelegate>& delegate) { delegate_ = delegate; }
    UIApplicationState applicationState() const { return state_; }
    // Launches with the delegate: did finish launching (with `options`),
    // then did become active. Runs once per delegate.
    void launch(const std::shared_ptr<UIApplicationDelegate>& delegate, const Value& options = Value());
    // The host's life cycle events: resign active and enter background; enter
    // foreground and become active; terminate (the main loop ends).
    void enterBackground();
    void enterForeground();
    void terminate();
    bool isTerminating() const { return terminating_; }
    // Tells the delegate about memory pressure and posts the notification.
    void receiveMemoryWarning();

    // Windows: the visible ones, back to front (by level, then by showing order).
    std::vector<std::shared_ptr<UIWindow>> windows() const;
    std::shared_ptr<UIWindow> keyWindow() const { return keyWindow_.lock(); }
    // For UIWindow.
    void setKeyWindow(const std::shared_ptr<UIWindow>& window);
    void windowVisibilityChanged(UIWindow& window);
    void firstResponderChanged(UIWindow& window);

    // Status bar.
    UIInterfaceOrientation statusBarOrientation() const;
    // Sets the orientation, posting the will and did change notifications when it changes.
    void setStatusBarOrientation(UIInterfaceOrientation orientation);
    double statusBarOrientationAnimationDuration() const { return 0.4; }
    UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(UIStatusBarStyle style, bool animated = false);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, UIStatusBarAnimation animation = UIStatusBarAnimationNone);
    // 20 points along the top of the interface, in screen coordinates; empty when hidden.
    CGRect statusBarFrame() const;

    bool isNetworkActivityIndicatorVisible() const;
    // Tells the listener only when the flag really changes.
    void setNetworkActivityIndicatorVisible(bool visible);
    // The one listener (the desktop host's display); nullptr removes it.
    void setNetworkActivityIndicatorListener(std::function<void(bool visible)> listener);

    // Opening URLs with the desktop: http, https and mailto go to the opener
    // (by default "xdg-open" started directly, never through a shell).
    bool canOpenURL(const std::shared_ptr<NSURL>& url) const;
    bool openURL(const std::shared_ptr<NSURL>& url);
    // Replaces the opener (tests record instead); nullptr restores the desktop's.
    void setURLOpener(std::function<bool(const std::string& url)> opener);
    // Other applications' schemes (e.g. "pinit") that the opener can hand
    // URLs to; canOpenURL answers yes for them too. Empty at start.
    void registerURLScheme(const std::string& scheme);
    void unregisterURLScheme(const std::string& scheme);

    // Background tasks: while any is held the application may finish work in
    // the background. The expiration handlers run (on the main thread, outside
    // any lock, so they may end their task) when the host ends the background
    // time (expireBackgroundTasks).
    UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    void endBackgroundTask(UIBackgroundTaskIdentifier identifier);
    std::size_t backgroundTaskCount() const;
    void expireBackgroundTasks();

    // Touch input from a host: fingers that landed, moved, lifted or were
    // cancelled; the application hit-tests new fingers against the visible
    // windows (front first), counts taps and delivers one event.
    void sendTouches(const std::vector<UITouchInput>& changes);
    // Delivers a ready event to the windows its touches belong to.
    void sendEvent(UIEvent& event);
    bool hasActiveTouches() const { return !activeTouches_.empty(); }

    // The device turned: rotates the interface when the controllers agree.
    void deviceOrientationDidChange(UIInterfaceOrientation orientation);

    std::shared_ptr<UIResponder> nextResponder() const override;

protected:
    UIApplication() = default;

private:
    struct BackgroundTask {
        UIBackgroundTaskIdentifier identifier;
        std::function<void()> handler;
    };

    std::weak_ptr<UIApplicationDelegate> delegate_;
    UIApplicationState state_ = UIApplicationStateInactive;
    bool launched_ = false;
    bool terminating_ = false;
    std::vector<std::weak_ptr<UIWindow>> windows_;
    std::weak_ptr<UIWindow> keyWindow_;
    std::atomic<UIInterfaceOrientation> statusBarOrientation_{UIInterfaceOrientationPortrait};
    UIStatusBarStyle statusBarStyle_ = UIStatusBarStyleDefault;
    std::set<std::string> registeredURLSchemes_;
    bool statusBarHidden_ = false;
    mutable std::mutex indicatorMutex_;
    bool networkActivityIndicatorVisible_ = false;
    std::function<void(bool)> networkActivityIndicatorListener_;
    std::function<bool(const std::string&)> urlOpener_;
    mutable std::mutex backgroundTaskMutex_;
    std::vector<BackgroundTask> backgroundTasks_;
    UIBackgroundTaskIdentifier nextBackgroundTask_ = 1;
    std::map<uint64_t, UITouchPtr> activeTouches_;
    // Where each active finger landed: one that wandered off is no tap.
    std::map<uint64_t, CGPoint> touchStarts_;
    // For tap counting: where and when the last finger lifted.
    CGPoint lastTapLocation_;
    double lastTapTime_ = -1;
    unsigned long lastTapCount_ = 0;
};

// Makes the application's delegate with `makeDelegate`, launches it and runs
// the main run loop until terminate(); returns the process's exit status.
// The delegate lives until it returns.
int UIApplicationMain(int argc, char** argv, const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate);
