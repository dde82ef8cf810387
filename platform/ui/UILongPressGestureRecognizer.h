#pragma once
// UILongPressGestureRecognizer: numberOfTouchesRequired fingers held still
// (within allowableMovement points) for minimumPressDuration seconds, on
// the run loop's clock. Continuous: Began when the time is up, Changed as
// the fingers then move (any distance), Ended when they lift. Lifting or
// straying before the time is up fails. numberOfTapsRequired taps may come
// first (0 by default).
//
// Main thread only; made with std::make_shared.

#include <memory>

#include "platform/ui/UIGestureRecognizer.h"

class NSTimer;

class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    ~UILongPressGestureRecognizer() override;

    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
    CGFloat allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(CGFloat points) { allowableMovement_ = points; }
    unsigned long numberOfTouchesRequired() const { return numberOfTouchesRequired_; }
    void setNumberOfTouchesRequired(unsigned long touches) { numberOfTouchesRequired_ = touches ? touches : 1; }
    unsigned long numberOfTapsRequired() const { return numberOfTapsRequired_; }
    void setNumberOfTapsRequired(unsigned long taps) { numberOfTapsRequired_ = taps; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
    void reset() override;

private:
    void stopTimer();
    void pressHeld();

    double minimumPressDuration_ = 0.5;
    CGFloat allowableMovement_ = 10;
    unsigned long numberOfTouchesRequired_ = 1;
    unsigned long numberOfTapsRequired_ = 0;
    CGPoint start_;
    std::shared_ptr<NSTimer> timer_;
};

using UILongPressGestureRecognizerPtr = std::shared_ptr<UILongPressGestureRecognizer>;
