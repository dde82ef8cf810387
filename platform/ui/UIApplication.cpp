/*
 * Runs the process-wide application object. It moves through the launch, active, inactive,
 * background and termination states, telling the weakly held delegate first and then posting the
 * matching notification at each step. It keeps weak references to the visible windows, ordered by
 * level, and chooses the key window. It turns raw touch input into UITouch objects, gathered into
 * one UIEvent per call and handed to each window involved, and lets the front-most full-screen
 * view controller decide rotations. It also opens URLs, tracks background tasks and the network
 * activity flag under their own mutexes, and drives the main run loop from UIApplicationMain until
 * terminate stops it.
 */
#include "platform/ui/UIApplication.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <thread>

#include <fmt/format.h>

#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/UIWindowTouchBlock.h"

// The process environment, passed unchanged to the spawned opener.
extern char** environ;

namespace {

// Taps closer than this in time and space count as one multiple tap.
constexpr double kMultipleTapInterval = 0.35;
// In points. A touch that moves more than a quarter of this, 10 points, between down and up is not
// a tap and cannot begin a multiple tap.
constexpr double kMultipleTapDistance = 40;

std::string lowercase(std::string text) {
    // Lowercases ASCII byte by byte; going through unsigned char keeps non-ASCII bytes from
    // reaching tolower as negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Hands the URL to the desktop's opener as one argument: no shell ever
// reads it, so nothing in the URL can become a command.
bool openWithDesktop(const std::string& url) {
    pid_t pid = 0;
    std::string program = "xdg-open";
    std::string argument = url;
    // posix_spawnp takes mutable char pointers, hence the local copies; it finds xdg-open by
    // searching PATH.
    char* argv[] = {program.data(), argument.data(), nullptr};
    // The result only says whether the opener started, not whether it managed to open the URL.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        NSLog(fmt::format("Could not start xdg-open for {}", url));
        return false;
    }
    // Reap the opener without holding up the main thread.
    std::thread([pid] {
        // Waiting collects the child's exit status so it does not linger as a zombie process.
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

void post(const char* name, const std::shared_ptr<UIApplication>& application, Value userInfo = Value()) {
    // Every application notification goes to the default center with the application as its
    // sender.
    NSNotificationCenter::defaultCenter()->postNotificationName(name, application, std::move(userInfo));
}

// Lays out the visible windows before the main loop sleeps, as a display
// would before showing the next frame.
void installLayoutObserver() {
    // Static, so the observer stays registered for the whole process and later launches do not add
    // a second one.
    static std::shared_ptr<RunLoopObserver> observer;
    if (observer) return;
    observer = NSRunLoop::mainRunLoop()->observeActivities(RunLoopBeforeWaiting, [](RunLoopActivity) {
        // Windows are laid out in level order, lowest first.
        for (const auto& window : UIApplication::sharedApplication()->windows()) window->layoutIfNeeded();
    });
}

}  // namespace

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
    // Never destroyed: loads on other threads begin and end background tasks
    // with it, also while the process exits.
    static const ProcessLifetime<std::shared_ptr<UIApplication>> application(
        std::shared_ptr<UIApplication>(new UIApplication()));
    return *application;
}

// Life cycle.

void UIApplication::launch(const std::shared_ptr<UIApplicationDelegate>& delegate, const Value& options) {
    auto self = sharedApplication();
    // A second launch with the same delegate does nothing; a different delegate runs the whole
    // launch sequence again.
    if (delegate && delegate_.lock() == delegate && launched_) return;
    delegate_ = delegate;
    launched_ = true;
    terminating_ = false;
    installLayoutObserver();
    // The delegate hears didFinishLaunching before observers get the notification, and only then
    // does the state become active.
    if (delegate) delegate->applicationDidFinishLaunchingWithOptions(*this, options);
    post(UIApplicationDidFinishLaunchingNotification, self);
    state_ = UIApplicationStateActive;
    if (auto d = delegate_.lock()) d->applicationDidBecomeActive(*this);
    post(UIApplicationDidBecomeActiveNotification, self);
}

void UIApplication::enterBackground() {
    // From active the state passes through inactive and sends resign-active first; from inactive
    // it goes straight to background.
    if (state_ == UIApplicationStateBackground) return;
    auto self = sharedApplication();
    if (state_ == UIApplicationStateActive) {
        state_ = UIApplicationStateInactive;
        if (auto d = delegate_.lock()) d->applicationWillResignActive(*this);
        post(UIApplicationWillResignActiveNotification, self);
    }
    state_ = UIApplicationStateBackground;
    if (auto d = delegate_.lock()) d->applicationDidEnterBackground(*this);
    post(UIApplicationDidEnterBackgroundNotification, self);
}

void UIApplication::enterForeground() {
    auto self = sharedApplication();
    // From background the state becomes inactive with willEnterForeground and then active. From
    // inactive only the second step runs, and from active nothing does.
    if (state_ == UIApplicationStateBackground) {
        state_ = UIApplicationStateInactive;
        if (auto d = delegate_.lock()) d->applicationWillEnterForeground(*this);
        post(UIApplicationWillEnterForegroundNotification, self);
    }
    if (state_ == UIApplicationStateActive) return;
    state_ = UIApplicationStateActive;
    if (auto d = delegate_.lock()) d->applicationDidBecomeActive(*this);
    post(UIApplicationDidBecomeActiveNotification, self);
}

void UIApplication::terminate() {
    if (terminating_) return;
    // Set first, so a terminate from inside the delegate or an observer does nothing.
    terminating_ = true;
    if (auto d = delegate_.lock()) d->applicationWillTerminate(*this);
    post(UIApplicationWillTerminateNotification, sharedApplication());
    // Stopping the loop makes runMode return, and UIApplicationMain's loop then ends because
    // isTerminating is true.
    NSRunLoop::mainRunLoop()->stop();
}

void UIApplication::receiveMemoryWarning() {
    if (auto d = delegate_.lock()) d->applicationDidReceiveMemoryWarning(*this);
    post(UIApplicationDidReceiveMemoryWarningNotification, sharedApplication());
}

int UIApplicationMain(int, char**, const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate) {
    auto application = UIApplication::sharedApplication();
    // Without a factory there is no delegate; argc and argv are not used.
    auto delegate = makeDelegate ? makeDelegate() : nullptr;
    // Launch from the loop, as the platform does, so that blocks the delegate
    // queues during launch run after it returned.
    NSRunLoop::mainRunLoop()->performBlock([application, delegate] { application->launch(delegate); });
    auto loop = NSRunLoop::mainRunLoop();
    while (!application->isTerminating()) loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
    return 0;
}

std::shared_ptr<UIResponder> UIApplication::nextResponder() const {
    // The delegate continues the responder chain only when it is also a UIResponder; otherwise the
    // chain ends here.
    return std::dynamic_pointer_cast<UIResponder>(delegate_.lock());
}

// Windows.

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
    // Expired windows are skipped. stable_sort keeps windows of equal level in the order they were
    // last shown, so the front-most window comes last.
    std::vector<std::shared_ptr<UIWindow>> result;
    for (const auto& weak : windows_)
        if (auto window = weak.lock()) result.push_back(window);
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a->windowLevel() < b->windowLevel(); });
    return result;
}

void UIApplication::windowVisibilityChanged(UIWindow& window) {
    // Drops every expired entry and every entry for this window, then appends the window if it is
    // visible, which moves it to the front of its level.
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [&](const std::weak_ptr<UIWindow>& w) {
                                      auto locked = w.lock();
                                      return !locked || locked.get() == &window;
                                  }),
                   windows_.end());
    if (!window.isHidden()) {
        windows_.push_back(window.sharedFromThis<UIWindow>());
    } else if (keyWindow_.lock().get() == &window) {
        // A hidden window cannot stay key: the front-most normal window takes over.
        keyWindow_.reset();
        // keyWindow_ is cleared first, so setKeyWindow below finds no old key window and does not
        // resign this window a second time.
        window.resignKeyWindow();
        auto visible = windows();
        // Searches from the front, skipping windows above normal level such as the alert overlay;
        // if none is left there is no key window.
        for (auto it = visible.rbegin(); it != visible.rend(); ++it)
            if ((*it)->windowLevel() <= UIWindowLevelNormal) {
                setKeyWindow(*it);
                break;
            }
    }
}

void UIApplication::setKeyWindow(const std::shared_ptr<UIWindow>& window) {
    auto old = keyWindow_.lock();
    // The same window, or null twice, changes nothing.
    if (old == window) return;
    keyWindow_ = window;
    // The old window resigns before the new one becomes key; then the keyboard reads the new
    // responder state.
    if (old) old->resignKeyWindow();
    if (window) window->becomeKeyWindow();
    UIKeyboard::sharedKeyboard()->update();
}

void UIApplication::firstResponderChanged(UIWindow&) { UIKeyboard::sharedKeyboard()->update(); }

// Status bar.

UIInterfaceOrientation UIApplication::statusBarOrientation() const { return statusBarOrientation_.load(); }

void UIApplication::setStatusBarOrientation(UIInterfaceOrientation orientation) {
    // The orientation is kept atomically, so statusBarOrientation can be read from other threads
    // without a lock.
    const UIInterfaceOrientation old = statusBarOrientation_.load();
    if (old == orientation) return;
    auto self = sharedApplication();
    // The will notification carries the new orientation and the did notification the old one.
    post(UIApplicationWillChangeStatusBarOrientationNotification, self,
         Value::dictionary({{UIApplicationStatusBarOrientationUserInfoKey, Value(long(orientation))}}));
    statusBarOrientation_.store(orientation);
    post(UIApplicationDidChangeStatusBarOrientationNotification, self,
         Value::dictionary({{UIApplicationStatusBarOrientationUserInfoKey, Value(long(old))}}));
    UIKeyboard::sharedKeyboard()->orientationChanged(old, orientation);
}

// The animation argument is not used; only the stored style changes.
void UIApplication::setStatusBarStyle(UIStatusBarStyle style, bool) { statusBarStyle_ = style; }

void UIApplication::setStatusBarHidden(bool hidden, UIStatusBarAnimation) { statusBarHidden_ = hidden; }

CGRect UIApplication::statusBarFrame() const {
    // A hidden bar has a zero frame. Otherwise the bar is a 20-point strip along the edge the
    // orientation puts on top: on a 320 by 480 screen, landscape right gives (300, 0, 20, 480).
    if (statusBarHidden_) return CGRectZero;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGFloat w = screen.size.width, h = screen.size.height;
    switch (statusBarOrientation()) {
        case UIInterfaceOrientationPortraitUpsideDown: return CGRectMake(0, h - 20, w, 20);
        case UIInterfaceOrientationLandscapeLeft: return CGRectMake(0, 0, 20, h);
        case UIInterfaceOrientationLandscapeRight: return CGRectMake(w - 20, 0, 20, h);
        default: return CGRectMake(0, 0, w, 20);
    }
}

bool UIApplication::isNetworkActivityIndicatorVisible() const {
    std::lock_guard lock(indicatorMutex_);
    return networkActivityIndicatorVisible_;
}

void UIApplication::setNetworkActivityIndicatorVisible(bool visible) {
    std::function<void(bool)> listener;
    {
        std::lock_guard lock(indicatorMutex_);
        // An unchanged value returns without calling the listener.
        if (networkActivityIndicatorVisible_ == visible) return;
        networkActivityIndicatorVisible_ = visible;
        listener = networkActivityIndicatorListener_;
    }
    // Called unlocked, so a listener may read the flag or replace itself.
    if (listener) listener(visible);
}

void UIApplication::setNetworkActivityIndicatorListener(std::function<void(bool visible)> listener) {
    std::lock_guard lock(indicatorMutex_);
    networkActivityIndicatorListener_ = std::move(listener);
}

// URLs.

bool UIApplication::canOpenURL(const std::shared_ptr<NSURL>& url) const {
    if (!url || !url->scheme()) return false;
    const std::string scheme = lowercase(*url->scheme());
    // Schemes compare case-insensitively. http, https and mailto are always accepted; other
    // schemes only after registerURLScheme.
    return scheme == "http" || scheme == "https" || scheme == "mailto" || registeredURLSchemes_.count(scheme) != 0;
}

void UIApplication::registerURLScheme(const std::string& scheme) { registeredURLSchemes_.insert(lowercase(scheme)); }

void UIApplication::unregisterURLScheme(const std::string& scheme) { registeredURLSchemes_.erase(lowercase(scheme)); }

bool UIApplication::openURL(const std::shared_ptr<NSURL>& url) {
    if (!canOpenURL(url)) return false;
    // A custom opener replaces the desktop launcher completely and receives the URL's absolute
    // string.
    return urlOpener_ ? urlOpener_(url->absoluteString()) : openWithDesktop(url->absoluteString());
}

void UIApplication::setURLOpener(std::function<bool(const std::string& url)> opener) { urlOpener_ = std::move(opener); }

// Background tasks.

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
    std::lock_guard lock(backgroundTaskMutex_);
    // Identifiers come from an increasing counter, so each call gets a new one.
    const UIBackgroundTaskIdentifier identifier = nextBackgroundTask_++;
    backgroundTasks_.push_back({identifier, std::move(handler)});
    return identifier;
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier identifier) {
    // Locals are destroyed in reverse order, so the guard unlocks before this vector and its
    // handlers are destroyed.
    std::vector<BackgroundTask> ended;  // let go of the handlers outside the lock
    std::lock_guard lock(backgroundTaskMutex_);
    // Moves every task with this identifier to the tail and keeps the others in order; an unknown
    // identifier removes nothing.
    auto end = std::stable_partition(backgroundTasks_.begin(), backgroundTasks_.end(),
                                     [&](const BackgroundTask& task) { return task.identifier != identifier; });
    std::move(end, backgroundTasks_.end(), std::back_inserter(ended));
    backgroundTasks_.erase(end, backgroundTasks_.end());
}

std::size_t UIApplication::backgroundTaskCount() const {
    std::lock_guard lock(backgroundTaskMutex_);
    return backgroundTasks_.size();
}

void UIApplication::expireBackgroundTasks() {
    // Handlers usually end their own task: work over a copy, outside the lock.
    std::vector<BackgroundTask> held;
    {
        std::lock_guard lock(backgroundTaskMutex_);
        // Tasks begun or ended by a handler do not change this pass: each task in the copy has its
        // handler run, even one an earlier handler has already ended.
        held = backgroundTasks_;
    }
    for (const auto& task : held)
        if (task.handler) task.handler();
}

// Touches.

void UIApplication::sendTouches(const std::vector<UITouchInput>& changes) {
    const double now = MonotonicClock::now();
    auto event = std::make_shared<UIEvent>(UIEventTypeTouches, now);
    // Each call starts with every known touch marked stationary; only the touches named in changes
    // get a new phase.
    for (auto& [identifier, touch] : activeTouches_) touch->setPhase(UITouchPhaseStationary);
    for (const UITouchInput& change : changes) {
        if (change.phase == UITouchPhaseBegan) {
            auto touch = std::make_shared<UITouch>();
            touch->setPhase(UITouchPhaseBegan);
            touch->setTimestamp(now);
            const auto visible = windows();
            // Windows are hit-tested front-most first, and the first window whose hitTest returns
            // a view takes the touch.
            for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
                const CGPoint inWindow = (*it)->convertPointFromWindow(change.location, nullptr);
                if (auto hit = (*it)->hitTest(inWindow, event.get())) {
                    // A window between two screens swallows the touch.
                    if (UIWindowTouchBlock::isBlocked(**it)) break;
                    touch->setWindow(*it);
                    touch->setView(hit);
                    touch->setLocationInWindow(inWindow);
                    break;
                }
            }
            // A touch that hit nothing, or hit a blocked window, has no view and no window.
            auto view = touch->view();
            // An exclusive-touch view takes no second finger and lets none elsewhere.
            const bool othersActive = std::any_of(activeTouches_.begin(), activeTouches_.end(),
                                                  [](const auto& entry) { return entry.second->view() != nullptr; });
            const bool exclusiveActive = std::any_of(activeTouches_.begin(), activeTouches_.end(), [](const auto& entry) {
                auto v = entry.second->view();
                return v && v->isExclusiveTouch();
            });
            // Example: while a finger holds an exclusive-touch view, a new finger anywhere gets no
            // view; a new finger on an exclusive view also gets none while any other finger holds
            // a view.
            if (view && ((view->isExclusiveTouch() && othersActive) || exclusiveActive)) {
                touch->setView(nullptr);
                view = nullptr;
            }
            std::vector<std::weak_ptr<UIGestureRecognizer>> recognizers;
            // Collects the recognizers of the hit view and of every superview, innermost first.
            for (auto v = view; v; v = v->superview())
                for (const auto& recognizer : v->gestureRecognizers()) recognizers.push_back(recognizer);
            touch->setGestureRecognizers(std::move(recognizers));
            // A clock that went back (a test starting afresh) never makes a repeat.
            const bool repeat = lastTapTime_ >= 0 && now >= lastTapTime_ && now - lastTapTime_ <= kMultipleTapInterval &&
                                std::hypot(change.location.x - lastTapLocation_.x,
                                           change.location.y - lastTapLocation_.y) <= kMultipleTapDistance;
            // Example: a tap ended at (100, 100) at 1.0 s; a touch beginning at (120, 110) at 1.2
            // s is about 22 points and 0.2 s away, so its tap count is the last count plus one.
            touch->setTapCount(repeat ? lastTapCount_ + 1 : 1);
            // A reused identifier replaces the touch stored under it.
            activeTouches_[change.identifier] = touch;
            touchStarts_[change.identifier] = change.location;
            continue;
        }
        auto it = activeTouches_.find(change.identifier);
        // Moves and ends for identifiers that never began are ignored.
        if (it == activeTouches_.end()) continue;
        auto& touch = it->second;
        touch->setPhase(change.phase);
        touch->setTimestamp(now);
        if (auto window = touch->window()) {
            touch->setLocationInWindow(window->convertPointFromWindow(change.location, nullptr));
            // Its window stopped taking touches (a screen began to slide): it ends here, as cancelled.
            if (UIWindowTouchBlock::isBlocked(*window)) touch->setPhase(UITouchPhaseCancelled);
        }
        if (touch->phase() == UITouchPhaseEnded) {
            const CGPoint start = touchStarts_[change.identifier];
            // The start and end are both screen locations. Moving more than 10 points sets
            // lastTapTime_ to -1, so the next touch starts a new count.
            const bool tapped = std::hypot(change.location.x - start.x, change.location.y - start.y) <= kMultipleTapDistance / 4;
            lastTapLocation_ = change.location;
            lastTapTime_ = tapped ? now : -1;
            lastTapCount_ = touch->tapCount();
        }
    }
    // The event carries every active touch, stationary ones included.
    for (const auto& [identifier, touch] : activeTouches_) event->addTouch(touch);
    sendEvent(*event);
    // Ended and cancelled touches are forgotten only after the event was sent, so views still see
    // their last phase.
    for (auto it = activeTouches_.begin(); it != activeTouches_.end();) {
        const auto phase = it->second->phase();
        if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) {
            touchStarts_.erase(it->first);
            it = activeTouches_.erase(it);
        } else {
            ++it;
        }
    }
}

void UIApplication::sendEvent(UIEvent& event) {
    std::vector<std::shared_ptr<UIWindow>> targets;
    for (const auto& touch : event.allTouches())
        if (auto window = touch->window(); window && std::find(targets.begin(), targets.end(), window) == targets.end())
            targets.push_back(window);
    for (const auto& window : targets) window->sendEvent(event);
}

// Rotation.

void UIApplication::deviceOrientationDidChange(UIInterfaceOrientation orientation) {
    // Values outside the portrait to landscape-left range are ignored.
    if (orientation < UIInterfaceOrientationPortrait || orientation > UIInterfaceOrientationLandscapeLeft) return;
    // The key window is used when it has a root controller; otherwise the last such window in
    // windows(), which is the front-most.
    std::shared_ptr<UIWindow> window = keyWindow();
    if (!window || !window->rootViewController()) {
        window = nullptr;
        for (const auto& w : windows())
            if (w->rootViewController()) window = w;
    }
    if (!window) {
        // With no controller to ask, the status bar turns directly.
        setStatusBarOrientation(orientation);
        return;
    }
    // The top full-screen controller decides; sheets follow the one below them.
    auto decider = window->rootViewController();
    // Walks the whole presentation chain but skips form and page sheets, so a sheet over a
    // full-screen controller leaves that controller deciding.
    for (auto c = decider->presentedViewController(); c; c = c->presentedViewController())
        if (c->modalPresentationStyle() != UIModalPresentationFormSheet &&
            c->modalPresentationStyle() != UIModalPresentationPageSheet)
            decider = c;
    if (!decider->shouldAutorotate()) return;
    // Supported orientations form a bitmask with one bit per orientation value.
    if (!(decider->supportedInterfaceOrientations() & (1ul << orientation))) return;
    const UIInterfaceOrientation from = statusBarOrientation();
    // Both portrait or both landscape counts as a half turn, such as portrait to upside down, and
    // takes twice the base duration.
    const bool halfTurn = UIInterfaceOrientationIsPortrait(from) == UIInterfaceOrientationIsPortrait(orientation);
    const double duration = statusBarOrientationAnimationDuration() * (halfTurn ? 2 : 1);
    UIViewController::rotateControllers(window, orientation, duration);
}
