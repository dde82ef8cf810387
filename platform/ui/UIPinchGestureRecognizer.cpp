/*
 * Measures the distance between the first two tracked touches and reports it as a scale relative
 * to baseSpread_. The gesture arms once exactly two touches are down and begins after that
 * distance has moved kBeginDistance points from its landing value. After that, each move updates
 * scale and velocity. A third touch while it is still Possible fails it. Lifting or cancelling
 * ends, cancels or fails it, depending on whether it had begun.
 */
#include "platform/ui/UIPinchGestureRecognizer.h"

#include <cmath>

#include "platform/ui/UITouch.h"

namespace {

constexpr CGFloat kBeginDistance = 8;

}  // namespace

CGFloat UIPinchGestureRecognizer::spread() const {
    const auto& touches = trackedTouches();
    // Gives 0 when fewer than two touches are tracked.
    if (touches.size() < 2) return 0;
    const CGPoint a = touches[0]->locationInView(nullptr), b = touches[1]->locationInView(nullptr);
    return std::hypot(a.x - b.x, a.y - b.y);
}

void UIPinchGestureRecognizer::setScale(CGFloat scale) {
    scale_ = scale;
    // With a spread of 200 and setScale(1), baseSpread_ becomes 200, so a later spread of 300
    // reads as 1.5. A scale of zero or below leaves the base where it was.
    if (scale > 0) baseSpread_ = spread() / scale;
}

void UIPinchGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent*) {
    if (state() != UIGestureRecognizerStatePossible) return;
    if (trackedTouches().size() > 2) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    if (trackedTouches().size() == 2) {
        initialSpread_ = baseSpread_ = spread();
        lastTime_ = touches.empty() ? 0 : touches.front()->timestamp();
    }
}

void UIPinchGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent*) {
    if (trackedTouches().size() != 2 || baseSpread_ <= 0) return;
    const CGFloat now = spread();
    const double time = touches.empty() ? lastTime_ : touches.front()->timestamp();
    const CGFloat newScale = now / baseSpread_;
    // When timestamps are equal, the old velocity is kept, which avoids dividing by zero.
    if (time > lastTime_) velocity_ = (newScale - scale_) / CGFloat(time - lastTime_);
    lastTime_ = time;
    if (state() == UIGestureRecognizerStatePossible) {
        // The threshold applies to the raw spread: fingers that land 100 apart stay Possible at
        // 107 and begin at 108 with scale 1.08.
        if (std::fabs(now - initialSpread_) < kBeginDistance) return;
        scale_ = newScale;
        setState(UIGestureRecognizerStateBegan);
    } else if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
        scale_ = newScale;
        setState(UIGestureRecognizerStateChanged);
    }
}

void UIPinchGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateEnded);
    else if (state() == UIGestureRecognizerStatePossible)
        setState(UIGestureRecognizerStateFailed);
}

void UIPinchGestureRecognizer::touchesCancelled(const UITouchSet&, UIEvent*) {
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateCancelled);
    else if (state() == UIGestureRecognizerStatePossible)
        setState(UIGestureRecognizerStateFailed);
}

void UIPinchGestureRecognizer::reset() {
    initialSpread_ = baseSpread_ = 0;
    scale_ = 1;
    velocity_ = 0;
}
