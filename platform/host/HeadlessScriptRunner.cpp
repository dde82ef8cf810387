/*
 * Performs a parsed script's actions against the driver one by one and stops at the first failure.
 * runHeadlessScript makes a ScriptStep for each action. Its perform picks a driver call, a view
 * search or a web-page call for the action's kind, and a failing step sets a problem that returns
 * as "NAME:LINE: problem". Script points are in the interface's turned coordinates and are
 * converted to portrait screen points before they reach the driver. Swipes are drags across a
 * view's middle, and waiting for text alternates running until idle with moving the clock.
 */
#include "platform/host/HeadlessScriptRunner.h"

#include <cmath>
#include <cstdio>

#include "platform/foundation/MonotonicClock.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/host/HeadlessScript.h"
#include "platform/host/HeadlessViewFinder.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"

namespace {

// Fast enough for a paging scroll view to take the release as a flick.
constexpr double kSwipeVelocity = 1500;
// How often wait-for looks again, in seconds.
constexpr double kWaitForStep = 0.05;
// How long `wait` lets the interface take to settle, in seconds.
constexpr double kIdleSeconds = 10;
// A bound on swipe to page, against content that grows as fast as it is paged.
constexpr int kMostSwipes = 500;

// Converts the point first to its window's coordinates (null target), then from the window to the
// screen. A view without a window keeps the first result.
CGPoint screenPointFrom(const UIView& view, CGPoint point) {
    auto window = view.window();
    const CGPoint inWindow = view.convertPointToView(point, nullptr);
    return window ? window->convertPointToWindow(inWindow, nullptr) : inWindow;
}

// The view that shows the interface as the user sees it, turned with the
// device: the key window's root controller's view, else the key window.
std::shared_ptr<UIView> interfaceView() {
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (!window) return nullptr;
    auto root = window->rootViewController();
    // The root controller's view is used only when it is loaded and sits in that same window; the
    // short-circuit means view() is not called for an unloaded controller.
    if (root && root->isViewLoaded() && root->view()->window() == window) return root->view();
    return window;
}

CGPoint screenPointFromInterface(CGPoint point) {
    auto view = interfaceView();
    return view ? screenPointFrom(*view, point) : point;
}

// A quick drag across the middle of `view`, `span` of its size long.
void swipeAcross(HeadlessDriver& driver, const UIView& view, HeadlessSwipeDirection direction, double span) {
    // span is the drag's length as a share of the bounds. On a view 768 points wide with span 0.6,
    // dx is 230.4, so a left swipe runs from x 614.4 to 153.6 along the middle row.
    const CGRect b = view.bounds();
    const CGPoint middle = CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b));
    const double dx = b.size.width * span / 2, dy = b.size.height * span / 2;
    CGPoint from = middle, to = middle;
    switch (direction) {
        case HeadlessSwipeDirection::Left: from.x += dx, to.x -= dx; break;
        case HeadlessSwipeDirection::Right: from.x -= dx, to.x += dx; break;
        case HeadlessSwipeDirection::Up: from.y += dy, to.y -= dy; break;
        case HeadlessSwipeDirection::Down: from.y -= dy, to.y += dy; break;
    }
    driver.drag(screenPointFrom(view, from), screenPointFrom(view, to), kSwipeVelocity);
}

// Gives the zero-based page nearest the horizontal offset: offset 1530 on width 768 rounds 1.99 to
// page 2.
long pageOf(const UIScrollView& scrollView) {
    return std::lround(scrollView.contentOffset().x / scrollView.bounds().size.width);
}

long pageCountOf(const UIScrollView& scrollView) {
    // Subtracting 1e-6 keeps an exact multiple from rounding up: a width of 2304 over 768 counts 3
    // pages, not 4, despite float error.
    return long(std::ceil(scrollView.contentSize().width / scrollView.bounds().size.width - 1e-6));
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The frontmost web view one can see in `view`'s tree, or nullptr.
std::shared_ptr<UIWebView> frontmostVisibleWebView(const std::shared_ptr<UIView>& view) {
    if (!view || view->isHidden()) return nullptr;
    const auto subviews = view->subviews();
    // Subviews are tried last first, the frontmost, and each subtree before the view itself. A
    // hidden view hides its whole subtree, and a web view counts only while some of it is on
    // screen.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto found = frontmostVisibleWebView(*it)) return found;
    auto webView = std::dynamic_pointer_cast<UIWebView>(view);
    if (webView && !CGRectIsNull(HeadlessViewFinder::visibleRectOnScreen(*webView))) return webView;
    return nullptr;
}

std::shared_ptr<UIWebView> frontmostVisibleWebView() {
    const auto windows = UIApplication::sharedApplication()->windows();
    // Windows are also tried from the last one listed.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (auto found = frontmostVisibleWebView(*it)) return found;
    return nullptr;
}

class ScriptStep {
public:
    ScriptStep(HeadlessDriver& driver, const HeadlessScriptAction& action, std::string* problem)
        : driver_(driver), action_(action), problem_(*problem) {}

    bool perform() {
        using Kind = HeadlessScriptAction::Kind;
        switch (action_.kind) {
            // Script points are converted from the interface to the screen at each action, so they
            // follow the current rotation.
            case Kind::Tap: driver_.tap(screenPointFromInterface(action_.point)); return true;
            case Kind::TapText: return tapText();
            case Kind::DoubleTap: driver_.doubleTap(screenPointFromInterface(action_.point)); return true;
            case Kind::LongPress:
                driver_.longPress(screenPointFromInterface(action_.point), action_.seconds);
                return true;
            case Kind::Swipe: return swipe();
            case Kind::SwipeToPage: return swipeToPage();
            case Kind::Type:
                return driver_.typeText(action_.text) || fail("nothing takes typing: no text field is focused");
            case Kind::Return:
                return driver_.pressReturn() || fail("nothing takes the Return key: no text field is focused");
            case Kind::Rotate: driver_.rotate(action_.orientation); return true;
            case Kind::WaitUntilIdle:
                return driver_.runUntilIdle(kIdleSeconds) ||
                       fail("the interface did not settle within " + seconds(kIdleSeconds));
            // Wait moves the clock by the given seconds instead of waiting for idle.
            case Kind::Wait: driver_.advanceClock(action_.seconds); return true;
            case Kind::WaitFor: return waitFor();
            case Kind::Screenshot:
                return driver_.screenshot(action_.text) || fail("cannot write the screenshot to " + action_.text);
            case Kind::Expect:
                return HeadlessViewFinder::viewShowingText(action_.text) != nullptr ||
                       fail("no visible view shows " + quoted(action_.text));
            case Kind::Click: return click();
            case Kind::ExpectNo:
                return HeadlessViewFinder::viewShowingText(action_.text) == nullptr ||
                       fail("a visible view shows " + quoted(action_.text));
        }
        // Reached only for a kind value outside the enum's listed members.
        return fail("unknown action");
    }

private:
    bool fail(std::string problem) {
        problem_ = std::move(problem);
        return false;
    }

    static std::string seconds(double value) {
        char text[32];
        // %g keeps short numbers short: 1 gives "1 second" and 2.5 gives "2.5 seconds".
        std::snprintf(text, sizeof text, "%g second%s", value, value == 1 ? "" : "s");
        return text;
    }

    bool tapText() {
        auto view = HeadlessViewFinder::viewShowingText(action_.text);
        if (!view) return fail("no visible view shows " + quoted(action_.text) + " to tap");
        // The middle of what can be seen of it, which a finger can reach.
        const CGRect visible = HeadlessViewFinder::visibleRectOnScreen(*view);
        driver_.tap(CGPointMake(CGRectGetMidX(visible), CGRectGetMidY(visible)));
        return true;
    }

    bool click() {
        auto webView = frontmostVisibleWebView();
        if (!webView) return fail("no web page is visible to click " + quoted(action_.text) + " in");
        // The id goes into a script: only plain ids, so that it stays one.
        if (action_.text.empty() || action_.text.find_first_of("'\"\\()") != std::string::npos)
            return fail("cannot click " + quoted(action_.text) + ": not a plain element id");
        // The id sits inside single quotes in the expression. The evaluation's result is not
        // checked; the step succeeds once the call is made.
        webView->stringByEvaluatingJavaScriptFromString("document.getElementById('" + action_.text + "').click()");
        return true;
    }

    bool swipe() {
        auto view = interfaceView();
        if (!view) return fail("there is no window to swipe on");
        // 0.6 of the interface's size, so the drag starts and ends 20% in from the edges.
        swipeAcross(driver_, *view, action_.direction, 0.6);
        return true;
    }

    // Turns the frontmost horizontally paging scroll view one page at a time;
    // a swipe across 40% of its width turns exactly one page.
    bool swipeToPage() {
        // target is zero-based like pageOf: page 3 is index 2.
        const long target = action_.page - 1;
        bool stuckOnce = false;
        for (int swipes = 0;; ++swipes) {
            // The scroll view is looked up again before each swipe, since the last swipe may have
            // changed which one is frontmost.
            auto scrollView = HeadlessViewFinder::horizontallyPagingScrollView();
            if (!scrollView) return fail("no scroll view that pages sideways is visible");
            const long page = pageOf(*scrollView);
            if (page == target) return true;
            if (swipes == kMostSwipes)
                return fail("page " + std::to_string(action_.page) + " not reached after " +
                            std::to_string(kMostSwipes) + " swipes");
            swipeAcross(driver_, *scrollView,
                        target > page ? HeadlessSwipeDirection::Left : HeadlessSwipeDirection::Right, 0.4);
            // Any change of page resets the one-time allowance for a swipe that moves nothing.
            if (pageOf(*scrollView) != page) {
                stuckOnce = false;
                continue;
            }
            // Content loaded on demand may only arrive after a swipe; allow it one more.
            if (stuckOnce)
                return fail("cannot reach page " + std::to_string(action_.page) + ": the scroll view stays on page " +
                            std::to_string(page + 1) + " of " + std::to_string(pageCountOf(*scrollView)));
            stuckOnce = true;
        }
    }

    bool waitFor() {
        // The deadline is read from MonotonicClock. Each round gives the interface up to 0.05 s to
        // settle, checks for the text, then advances the clock 0.05 s so that waiting timers and
        // animations can fire.
        const double deadline = MonotonicClock::now() + action_.seconds;
        while (true) {
            driver_.runUntilIdle(kWaitForStep);
            if (HeadlessViewFinder::viewShowingText(action_.text)) return true;
            if (MonotonicClock::now() >= deadline)
                return fail("no view showing " + quoted(action_.text) + " became visible within " +
                            seconds(action_.seconds));
            driver_.advanceClock(kWaitForStep);
        }
    }

    HeadlessDriver& driver_;
    const HeadlessScriptAction& action_;
    std::string& problem_;
};

}  // namespace

bool runHeadlessScript(const HeadlessScript& script, HeadlessDriver& driver, std::string* error) {
    // Actions run in script order. The first failure ends the run, leaves later actions
    // unperformed and names its own line.
    for (const auto& action : script.actions()) {
        std::string problem;
        if (!ScriptStep(driver, action, &problem).perform()) {
            if (error) *error = script.name() + ":" + std::to_string(action.line) + ": " + problem;
            return false;
        }
    }
    return true;
}
