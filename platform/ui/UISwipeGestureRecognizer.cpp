/*
 * Recognizes a swipe from the touch stream. touchesBegan records where and when the gesture
 * starts, touchesMoved measures the displacement from that origin and either ends or fails the
 * recognizer, and lifting or cancelling while still undecided fails it. Every handler acts only in
 * the Possible state, so once the recognizer has ended or failed, later touches change nothing.
 */
#include "platform/ui/UISwipeGestureRecognizer.h"

#include <cmath>

#include "platform/ui/UITouch.h"

void UISwipeGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent*) {
    if (state() != UIGestureRecognizerStatePossible) return;
    if (trackedTouches().size() > numberOfTouchesRequired_) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    // Each added finger resets the origin and the clock, so timing and distance count from the
    // last finger to land.
    start_ = locationInView(nullptr);
    startTime_ = touches.empty() ? 0 : touches.front()->timestamp();
}

void UISwipeGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent*) {
    if (state() != UIGestureRecognizerStatePossible || trackedTouches().size() != numberOfTouchesRequired_) return;
    const CGPoint now = locationInView(nullptr);
    const CGFloat dx = now.x - start_.x, dy = now.y - start_.y;
    // A tie goes to the horizontal axis, so a move of exactly 20 right and 20 down counts as
    // Right.
    const bool horizontal = std::fabs(dx) >= std::fabs(dy);
    const CGFloat along = horizontal ? std::fabs(dx) : std::fabs(dy);
    const CGFloat across = horizontal ? std::fabs(dy) : std::fabs(dx);
    const unsigned long moving = horizontal ? (dx > 0 ? UISwipeGestureRecognizerDirectionRight
                                                      : UISwipeGestureRecognizerDirectionLeft)
                                            : (dy > 0 ? UISwipeGestureRecognizerDirectionDown
                                                      : UISwipeGestureRecognizerDirectionUp);
    const double elapsed = touches.empty() ? 0 : touches.front()->timestamp() - startTime_;
    // From 10 points of travel on, a wrong direction or sideways drift beyond half the travel
    // fails at once. For example, dx = -30 and dy = 12 reads as Left with 12 across, which fails a
    // Right-only mask. A short wobble under 10 points is not judged yet.
    if (along >= 10 && (!(direction_ & moving) || across > along / 2)) {
        setState(UIGestureRecognizerStateFailed);
    } else if (along >= kMinimumDistance) {
        setState(elapsed <= kMaximumDuration ? UIGestureRecognizerStateEnded : UIGestureRecognizerStateFailed);
    } else if (elapsed > kMaximumDuration) {
        setState(UIGestureRecognizerStateFailed);
    }
}

void UISwipeGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {
    // Still Possible here means the fingers lifted before covering kMinimumDistance.
    if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
}

void UISwipeGestureRecognizer::touchesCancelled(const UITouchSet&, UIEvent*) {
    if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
}
