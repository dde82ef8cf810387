/*
 * Counts taps. touchesBegan and touchesMoved fail the gesture when too many fingers land, when a
 * later tap lands too far from the first, or when a finger drifts past kAllowableMovement.
 * touchesEnded counts a tap once every finger has lifted, then either ends the gesture or arms a
 * timer that waits for the next tap. The progress lives in tapsDone_, the finger counts and
 * touchStarts_, which reset clears between gestures; fail, reset and the destructor all cancel the
 * timer.
 */
#include "platform/ui/UITapGestureRecognizer.h"

#include <cmath>

#include "platform/foundation/NSTimer.h"

UITapGestureRecognizer::~UITapGestureRecognizer() { stopTimer(); }

void UITapGestureRecognizer::stopTimer() {
    // Invalidating the timer keeps a pending timeout from failing the gesture after a new finger
    // lands or after the recognizer is destroyed.
    if (nextTapTimer_) nextTapTimer_->invalidate();
    nextTapTimer_ = nullptr;
}

void UITapGestureRecognizer::fail() {
    stopTimer();
    setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent*) {
    stopTimer();
    // The reference point for later taps is taken only when the first finger of the first tap
    // lands.
    if (fingersDown_ == 0 && tapsDone_ == 0) firstTapLocation_ = locationInView(nullptr);
    fingersDown_ += touches.size();
    mostFingers_ = std::max(mostFingers_, fingersDown_);
    // Example: with one touch required, a second finger landing during the tap fails the gesture
    // at once.
    if (fingersDown_ > numberOfTouchesRequired_) return fail();
    for (const auto& touch : touches) {
        const CGPoint p = touch->locationInView(nullptr);
        touchStarts_.push_back({touch.get(), p});
        // Later taps land where the first one did (within the platform's tap distance).
        if (tapsDone_ > 0 && std::hypot(p.x - firstTapLocation_.x, p.y - firstTapLocation_.y) > 40) return fail();
    }
}

void UITapGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent*) {
    for (const auto& touch : touches) {
        const CGPoint now = touch->locationInView(nullptr);
        // A touch is compared only with the place where that same touch started.
        for (const auto& [started, origin] : touchStarts_)
            if (started == touch.get() && std::hypot(now.x - origin.x, now.y - origin.y) > kAllowableMovement)
                return fail();
    }
}

void UITapGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent*) {
    // The subtraction saturates at zero, so lifting more touches than were counted cannot wrap the
    // unsigned count around.
    fingersDown_ = touches.size() >= fingersDown_ ? 0 : fingersDown_ - touches.size();
    if (fingersDown_ > 0) return;
    // Example: a two-finger tap where only one finger was ever down fails here, even though every
    // finger lifted.
    if (mostFingers_ != numberOfTouchesRequired_) return fail();
    mostFingers_ = 0;
    touchStarts_.clear();
    // Example: a double tap counts tapsDone_ 1 at the first lift, which is below 2, so the timer
    // is armed. The second lift makes it 2 and the gesture ends.
    if (++tapsDone_ >= numberOfTapsRequired_) {
        setState(UIGestureRecognizerStateEnded);
        return;
    }
    // Wait for the next tap; without one in time the gesture fails.
    std::weak_ptr<UITapGestureRecognizer> weakSelf = sharedFromThis<UITapGestureRecognizer>();
    nextTapTimer_ = NSTimer::scheduledTimerWithTimeInterval(kMaximumTapInterval, false, [weakSelf](const auto&) {
        auto self = weakSelf.lock();
        // Nothing happens if the recognizer is gone or has already left the Possible state.
        if (!self || self->state() != UIGestureRecognizerStatePossible) return;
        self->nextTapTimer_ = nullptr;
        self->setState(UIGestureRecognizerStateFailed);
    });
}

void UITapGestureRecognizer::touchesCancelled(const UITouchSet&, UIEvent*) { fail(); }

void UITapGestureRecognizer::reset() {
    stopTimer();
    tapsDone_ = 0;
    fingersDown_ = 0;
    mostFingers_ = 0;
    touchStarts_.clear();
}

bool UITapGestureRecognizer::canBePreventedByGestureRecognizer(const UIGestureRecognizer& other) const {
    // Returns false only for another tap recognizer that needs fewer taps. A 1-tap recognizer
    // therefore never prevents a 2-tap one.
    if (auto tap = dynamic_cast<const UITapGestureRecognizer*>(&other))
        if (tap->numberOfTapsRequired() < numberOfTapsRequired_) return false;
    return true;
}
