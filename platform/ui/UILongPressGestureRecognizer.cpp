/*
 * Runs the long press as a timer-driven state machine. touchesBegan starts a one-shot timer once
 * enough fingers are down with the required tap count. pressHeld turns a still-Possible gesture
 * into Began when the timer fires. touchesMoved fails the gesture if the fingers stray before then
 * and reports Changed afterwards. Ending or cancelling the touches settles the final state. Each
 * of these exits goes through stopTimer, so a pending timer does not outlive the gesture it
 * belongs to.
 */
#include "platform/ui/UILongPressGestureRecognizer.h"

#include <cmath>

#include "platform/foundation/NSTimer.h"
#include "platform/ui/UITouch.h"

UILongPressGestureRecognizer::~UILongPressGestureRecognizer() { stopTimer(); }

void UILongPressGestureRecognizer::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_ = nullptr;
}

void UILongPressGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent*) {
    if (state() != UIGestureRecognizerStatePossible) return;
    // More fingers than required fail the press at once, and any timer started by an earlier
    // touchesBegan is stopped with it.
    if (trackedTouches().size() > numberOfTouchesRequired_) {
        stopTimer();
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    // The taps that must come first show in the touch's tap count.
    if (!touches.empty() && touches.front()->tapCount() < numberOfTapsRequired_ + 1) return;
    // Waits without failing until the required number of fingers is down, so the timer starts with
    // the last of them; with numberOfTapsRequired 1, the touch also needs a tap count of at least
    // 2.
    if (trackedTouches().size() < numberOfTouchesRequired_) return;
    start_ = locationInView(nullptr);
    // The timer holds the recognizer only weakly, so a recognizer released before it fires is not
    // kept alive and the callback does nothing.
    std::weak_ptr<UILongPressGestureRecognizer> weakSelf = sharedFromThis<UILongPressGestureRecognizer>();
    stopTimer();
    timer_ = NSTimer::scheduledTimerWithTimeInterval(minimumPressDuration_, false, [weakSelf](const auto&) {
        if (auto self = weakSelf.lock()) self->pressHeld();
    });
}

void UILongPressGestureRecognizer::pressHeld() {
    // The one-shot timer has already fired, so only the pointer is cleared; Began also needs the
    // same number of fingers still down.
    timer_ = nullptr;
    if (state() == UIGestureRecognizerStatePossible && trackedTouches().size() == numberOfTouchesRequired_)
        setState(UIGestureRecognizerStateBegan);
}

void UILongPressGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
        setState(UIGestureRecognizerStateChanged);
        return;
    }
    if (state() != UIGestureRecognizerStatePossible || !timer_) return;
    const CGPoint now = locationInView(nullptr);
    // Movement is the straight-line distance: with allowableMovement 10, a drift of (6, 8) is
    // exactly 10 and passes, while (6, 9) fails.
    if (std::hypot(now.x - start_.x, now.y - start_.y) > allowableMovement_) {
        stopTimer();
        setState(UIGestureRecognizerStateFailed);
    }
}

void UILongPressGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {
    // Lifting early fails only when no taps are required; with taps required, the lift may be one
    // of the leading taps, so the gesture stays Possible.
    stopTimer();
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateEnded);
    else if (state() == UIGestureRecognizerStatePossible && numberOfTapsRequired_ == 0)
        setState(UIGestureRecognizerStateFailed);
}

void UILongPressGestureRecognizer::touchesCancelled(const UITouchSet&, UIEvent*) {
    stopTimer();
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateCancelled);
    else
        setState(UIGestureRecognizerStateFailed);
}

// Stops a timer left from a finished gesture so it cannot fire pressHeld into the next one, which
// would be Possible again.
void UILongPressGestureRecognizer::reset() { stopTimer(); }
