/*
 * Drives the application with simulated input. Each gesture is a sequence of touch phases sent
 * through the shared application, each followed by one non-blocking turn of the main run loop, and
 * ends with runUntilIdle. Time passes through pause, which advances a virtual clock instantly or
 * otherwise runs the real run loop until the deadline. runUntil repeats polling, laying out every
 * window and checking a condition, one frame at a time. It stops when the condition holds both
 * before and after an extra poll, or when maxSeconds has elapsed.
 */
#include "platform/host/HeadlessDriver.h"

#include <cmath>

#include "platform/foundation/DispatchMainQueueDrain.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/graphics/CAAnimation.h"
#include "platform/graphics/CALayer.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"

namespace {

// One frame at 60 per second, used as the step of runUntil and of the moves in drag.
constexpr double kFrame = 1.0 / 60;

// One turn of the main run loop without waiting.
void pollMainLoop() { NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantPast()); }

// A null view gives the origin; otherwise the bounds centre is converted with a null target view,
// then by the window when there is one.
CGPoint screenCentreOf(const std::shared_ptr<UIView>& view) {
    if (!view) return CGPointZero;
    const CGRect b = view->bounds();
    const CGPoint centre = CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b));
    auto window = view->window();
    const CGPoint inWindow = view->convertPointToView(centre, nullptr);
    return window ? window->convertPointToWindow(inWindow, nullptr) : inWindow;
}

}  // namespace

// A began phase gives each point a fresh id from nextFinger_, so every gesture has new touches.
// Later phases reuse those ids by index and drop extra points. For example, after two points
// begin, a one-point move updates only the first finger.
void HeadlessDriver::touch(const std::vector<CGPoint>& points, int phase) {
    std::vector<UITouchInput> changes;
    if (phase == UITouchPhaseBegan) {
        fingers_.clear();
        for (std::size_t i = 0; i < points.size(); ++i) fingers_.push_back(nextFinger_++);
    }
    for (std::size_t i = 0; i < points.size() && i < fingers_.size(); ++i)
        changes.push_back({fingers_[i], UITouchPhase(phase), points[i]});
    UIApplication::sharedApplication()->sendTouches(changes);
    pollMainLoop();
}

// With a virtual clock the time jumps at once and the loop turns once. Otherwise the run loop runs
// repeatedly until the real deadline passes.
void HeadlessDriver::pause(double seconds) {
    if (seconds <= 0) return;
    if (MonotonicClock::isVirtual()) {
        MonotonicClock::advanceVirtualTimeForTesting(seconds);
        pollMainLoop();
        return;
    }
    const double until = MonotonicClock::now() + seconds;
    while (MonotonicClock::now() < until)
        NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(until - MonotonicClock::now()));
}

void HeadlessDriver::tap(CGPoint point) {
    touch({point}, UITouchPhaseBegan);
    pause(0.05);
    touch({point}, UITouchPhaseEnded);
    runUntilIdle();
}

void HeadlessDriver::tapView(const std::shared_ptr<UIView>& view) { tap(screenCentreOf(view)); }

// Two 50 ms presses 100 ms apart; runUntilIdle runs only after the second one.
void HeadlessDriver::doubleTap(CGPoint point) {
    touch({point}, UITouchPhaseBegan);
    pause(0.05);
    touch({point}, UITouchPhaseEnded);
    pause(0.1);
    touch({point}, UITouchPhaseBegan);
    pause(0.05);
    touch({point}, UITouchPhaseEnded);
    runUntilIdle();
}

// Two fingers 10 points left and right of point go down and up together.
void HeadlessDriver::twoFingerTap(CGPoint point) {
    const std::vector<CGPoint> fingers{CGPointMake(point.x - 10, point.y), CGPointMake(point.x + 10, point.y)};
    touch(fingers, UITouchPhaseBegan);
    pause(0.05);
    touch(fingers, UITouchPhaseEnded);
    runUntilIdle();
}

void HeadlessDriver::longPress(CGPoint point, double seconds) {
    touch({point}, UITouchPhaseBegan);
    pause(seconds);
    touch({point}, UITouchPhaseEnded);
    runUntilIdle();
}

void HeadlessDriver::drag(CGPoint from, CGPoint to, double velocity) {
    const double distance = std::hypot(to.x - from.x, to.y - from.y);
    // The velocity is at least 1 point per second. For example, 300 points at 600 points per
    // second takes 0.5 s, about 30 moves one frame apart, and the final move lands exactly on to.
    const int steps = std::max(1, int(std::ceil(distance / std::max(1.0, velocity) / kFrame)));
    touch({from}, UITouchPhaseBegan);
    for (int i = 1; i <= steps; ++i) {
        pause(kFrame);
        const double f = double(i) / steps;
        touch({CGPointMake(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f)}, UITouchPhaseMoved);
    }
    touch({to}, UITouchPhaseEnded);
    runUntilIdle();
}

// Returns false without typing when the key window's first responder does not take key input.
bool HeadlessDriver::typeText(const std::string& text) {
    auto window = UIApplication::sharedApplication()->keyWindow();
    auto input = std::dynamic_pointer_cast<UIKeyInput>(window ? window->firstResponder() : nullptr);
    if (!input) return false;
    // One character (UTF-8 sequence) at a time, as keys are pressed.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        // The lead byte sets the UTF-8 length (0xC0 and up 2, 0xE0 3, 0xF0 4, else 1), so "é" goes
        // in as one two-byte insertText call.
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        input->insertText(text.substr(i, length));
        i += length;
    }
    runUntilIdle();
    return true;
}

// Return is typed as the text "\n" through insertText.
bool HeadlessDriver::pressReturn() { return typeText("\n"); }

bool HeadlessDriver::pressDelete() {
    auto window = UIApplication::sharedApplication()->keyWindow();
    auto input = std::dynamic_pointer_cast<UIKeyInput>(window ? window->firstResponder() : nullptr);
    if (!input) return false;
    input->deleteBackward();
    runUntilIdle();
    return true;
}

void HeadlessDriver::rotate(UIDeviceOrientation orientation) {
    UIDevice::currentDevice()->setOrientation(orientation);
    runUntilIdle();
}

// Same as pause, with one extra loop turn afterwards.
void HeadlessDriver::advanceClock(double seconds) {
    pause(seconds);
    pollMainLoop();
}

// isBusy_ is an optional hook; when it is set and returns true, the driver is not idle.
bool HeadlessDriver::isIdle() const {
    return !DispatchMainQueueHasWork() && CAAnimation::runningCount() == 0 && UIScrollView::runningMotionCount() == 0 &&
           !UIKeyboard::sharedKeyboard()->isAnimating() && !(isBusy_ && isBusy_());
}

bool HeadlessDriver::runUntilIdle(double maxSeconds) {
    return runUntil([this] { return isIdle(); }, maxSeconds);
}

// There is always at least one pass before the maxSeconds check. With a virtual clock each pass
// advances one frame, so maxSeconds 1 allows about 60 passes.
bool HeadlessDriver::runUntil(const std::function<bool()>& condition, double maxSeconds) {
    const double start = MonotonicClock::now();
    const bool virtualTime = MonotonicClock::isVirtual();
    while (true) {
        pollMainLoop();
        for (const auto& window : UIApplication::sharedApplication()->windows()) window->layoutIfNeeded();
        if (condition()) {
            // Callbacks of what just ended may have queued more.
            pollMainLoop();
            if (condition()) return true;
        }
        if (MonotonicClock::now() - start >= maxSeconds) return false;
        if (virtualTime) {
            MonotonicClock::advanceVirtualTimeForTesting(kFrame);
        } else {
            NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(kFrame));
        }
    }
}

// Walks every window's layer tree with an explicit stack and removes all animations from each
// layer, then polls the loop once.
void HeadlessDriver::finishAnimations() {
    std::vector<std::shared_ptr<CALayer>> pending;
    for (const auto& window : UIApplication::sharedApplication()->windows()) pending.push_back(window->layer());
    while (!pending.empty()) {
        auto layer = pending.back();
        pending.pop_back();
        if (!layer) continue;
        layer->removeAllAnimations();
        for (const auto& sublayer : layer->sublayers()) pending.push_back(sublayer);
    }
    pollMainLoop();
}

bool HeadlessDriver::screenshot(const std::string& path) const { return HeadlessHost::writeScreenshot(path); }
