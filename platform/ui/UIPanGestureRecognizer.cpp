/*
 * Records the centroid of the tracked touches, in window coordinates, as timed samples. From these
 * it reports a translation from a movable origin and a velocity over the last 0.1 s. The touch
 * handlers move the state from Possible to Began once the centroid moves kPanHysteresis from where
 * it started, to Changed on each later move, and to Ended when the last finger lifts. At the end
 * the velocity is frozen. reset clears the samples and points for the next gesture.
 */
#include "platform/ui/UIPanGestureRecognizer.h"

#include <cmath>

#include "platform/foundation/MonotonicClock.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"

namespace {

// Velocity looks back this far; older samples only tell how the drag began.
constexpr double kVelocityWindow = 0.1;

double timeOf(const UITouchSet& touches) {
    double latest = 0;
    for (const auto& touch : touches) latest = std::max(latest, touch->timestamp());
    // This uses the latest touch timestamp, or the monotonic clock when no timestamp is positive.
    return latest > 0 ? latest : MonotonicClock::now();
}

}  // namespace

CGPoint UIPanGestureRecognizer::centroid() const {
    const UITouchSet& touches = trackedTouches();
    // With no touches left, the last sample's location is used, so the translation keeps its final
    // value after the lift.
    if (touches.empty()) return samples_.empty() ? CGPointZero : samples_.back().location;
    CGPoint sum;
    for (const auto& touch : touches) {
        const CGPoint p = touch->locationInWindow();
        sum.x += p.x;
        sum.y += p.y;
    }
    return CGPointMake(sum.x / double(touches.size()), sum.y / double(touches.size()));
}

void UIPanGestureRecognizer::record(double time) {
    // Samples older than twice the velocity window are dropped, but at least two are always kept.
    // Example: at time 1.0, samples before 0.8 go.
    samples_.push_back({time, centroid()});
    while (samples_.size() > 2 && samples_.front().time < time - 2 * kVelocityWindow) samples_.pop_front();
}

CGPoint UIPanGestureRecognizer::vectorInView(CGPoint vector, const UIView* view) const {
    if (!view) return vector;
    auto window = view->window();
    if (!window) return vector;
    // A vector converts as the difference of two converted points.
    const CGPoint a = view->convertPointFromView(CGPointZero, window.get());
    const CGPoint b = view->convertPointFromView(vector, window.get());
    return CGPointMake(b.x - a.x, b.y - a.y);
}

CGPoint UIPanGestureRecognizer::translationInView(const UIView* view) const {
    const CGPoint now = centroid();
    return vectorInView(CGPointMake(now.x - origin_.x, now.y - origin_.y), view);
}

void UIPanGestureRecognizer::setTranslation(CGPoint translation, const UIView* view) {
    // Move the origin so that the current position reads as `translation`.
    const CGPoint inWindow = [&] {
        if (!view || !view->window()) return translation;
        auto window = view->window();
        const CGPoint a = view->convertPointToView(CGPointZero, window.get());
        const CGPoint b = view->convertPointToView(translation, window.get());
        return CGPointMake(b.x - a.x, b.y - a.y);
    }();
    const CGPoint now = centroid();
    // Example: a centroid of (150, 200) and a translation of (0, 0) put the origin at (150, 200),
    // so the next reading starts from zero.
    origin_ = CGPointMake(now.x - inWindow.x, now.y - inWindow.y);
}

CGPoint UIPanGestureRecognizer::velocityInView(const UIView* view) const {
    if (ended_) return vectorInView(finalVelocity_, view);
    if (samples_.size() < 2) return CGPointZero;
    const Sample& last = samples_.back();
    const Sample* first = &samples_.front();
    // This finds the first sample within the last 0.1 s. Example: samples at 1.00 s (x = 100) and
    // 1.05 s (x = 130) give dt = 0.05 and an x velocity of 600 points per second.
    for (const auto& sample : samples_)
        if (sample.time >= last.time - kVelocityWindow) {
            first = &sample;
            break;
        }
    if (first == &last) {
        // Only one sample in the window: measure from the one before it.
        if (samples_.size() < 2) return CGPointZero;
        first = &samples_[samples_.size() - 2];
        // If the previous sample is older than the window, the finger has paused, so the velocity
        // is zero.
        if (last.time - first->time > kVelocityWindow) return CGPointZero;
    }
    const double dt = last.time - first->time;
    if (dt <= 0) return CGPointZero;
    return vectorInView(CGPointMake((last.location.x - first->location.x) / dt,
                                    (last.location.y - first->location.y) / dt),
                        view);
}

void UIPanGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent*) {
    // Only the first touch of a gesture seeds the start and the origin; later fingers leave them
    // alone.
    if (state() == UIGestureRecognizerStatePossible && samples_.empty()) {
        startLocation_ = centroid();
        origin_ = startLocation_;
    }
    // Too many fingers causes a failure only before the pan begins.
    if (trackedTouches().size() > maximumTouches_ && state() == UIGestureRecognizerStatePossible) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    record(timeOf(touches));
}

void UIPanGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent*) {
    const UIGestureRecognizerState current = state();
    if (current == UIGestureRecognizerStateFailed || current == UIGestureRecognizerStateCancelled ||
        current == UIGestureRecognizerStateEnded)
        return;
    record(timeOf(touches));
    if (current == UIGestureRecognizerStatePossible) {
        if (trackedTouches().size() < minimumTouches_) return;
        const CGPoint now = centroid();
        if (std::hypot(now.x - startLocation_.x, now.y - startLocation_.y) < kPanHysteresis) return;
        // Count from here, so the content does not jump by the hysteresis.
        origin_ = now;
        setState(UIGestureRecognizerStateBegan);
        return;
    }
    setState(UIGestureRecognizerStateChanged);
}

void UIPanGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent*) {
    const UIGestureRecognizerState current = state();
    // The gesture fails only when every tracked finger lifts; with fingers left it keeps waiting.
    if (current == UIGestureRecognizerStatePossible) {
        // Lifting before moving far enough is a tap, not a pan.
        if (trackedTouches().size() <= touches.size()) setState(UIGestureRecognizerStateFailed);
        return;
    }
    if (current != UIGestureRecognizerStateBegan && current != UIGestureRecognizerStateChanged) return;
    record(timeOf(touches));
    if (trackedTouches().size() > touches.size()) return;  // fingers remain
    // The velocity is measured in window coordinates before ended_ is set, because once ended_ is
    // set velocityInView returns finalVelocity_.
    finalVelocity_ = velocityInView(nullptr);
    ended_ = true;
    setState(UIGestureRecognizerStateEnded);
}

void UIPanGestureRecognizer::touchesCancelled(const UITouchSet&, UIEvent*) {
    const UIGestureRecognizerState current = state();
    if (current == UIGestureRecognizerStateBegan || current == UIGestureRecognizerStateChanged) {
        ended_ = true;
        // A cancelled pan reports zero velocity.
        finalVelocity_ = CGPointZero;
        setState(UIGestureRecognizerStateCancelled);
    } else if (current == UIGestureRecognizerStatePossible) {
        setState(UIGestureRecognizerStateFailed);
    }
}

void UIPanGestureRecognizer::reset() {
    samples_.clear();
    // With startLocation_ zeroed and samples_ empty, the next touchesBegan seeds them again.
    origin_ = startLocation_ = finalVelocity_ = CGPointZero;
    ended_ = false;
}
