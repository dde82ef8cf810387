#pragma once
// UISwipeGestureRecognizer: numberOfTouchesRequired fingers moving quickly
// in one of the allowed directions. It recognizes (discrete, Ended) once the
// fingers have gone 50 points along an allowed direction while drifting
// sideways less than half as far, within 0.5 s of landing; moving mostly in
// another direction, too slowly or lifting early fails.
//
// Main thread only; made with std::make_shared.

#include <memory>

#include "platform/ui/UIGestureRecognizer.h"

enum UISwipeGestureRecognizerDirection : unsigned long {
    UISwipeGestureRecognizerDirectionRight = 1ul << 0,
    UISwipeGestureRecognizerDirectionLeft = 1ul << 1,
    UISwipeGestureRecognizerDirectionUp = 1ul << 2,
    UISwipeGestureRecognizerDirectionDown = 1ul << 3,
};

class UISwipeGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;

    static constexpr CGFloat kMinimumDistance = 50;
    static constexpr double kMaximumDuration = 0.5;

    // Right by default; a mask of directions.
    unsigned long direction() const { return direction_; }
    void setDirection(unsigned long direction) { direction_ = direction; }
    unsigned long numberOfTouchesRequired() const { return numberOfTouchesRequired_; }
    void setNumberOfTouchesRequired(unsigned long touches) { numberOfTouchesRequired_ = touches ? touches : 1; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

private:
    unsigned long direction_ = UISwipeGestureRecognizerDirectionRight;
    unsigned long numberOfTouchesRequired_ = 1;
    CGPoint start_;
    double startTime_ = 0;
};

using UISwipeGestureRecognizerPtr = std::shared_ptr<UISwipeGestureRecognizer>;
