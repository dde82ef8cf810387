#pragma once
// UIPanGestureRecognizer: one or more fingers dragging. It begins once the
// fingers have moved `kPanHysteresis` points from where they landed, reports
// Changed on every move after that and Ended when the last finger lifts
// (Cancelled when the system cancels the touches). A touch that lifts before
// moving far enough fails the gesture, so taps pass through untouched.
//
// translationInView is the distance moved since the gesture began (or since
// the last setTranslation); velocityInView the speed, in points per second,
// over the last tenth of a second of movement (zero once the fingers rested
// that long before lifting), so a drag released at speed carries it.
//
// Main thread only. Its target-actions (UIGestureRecognizer) run on Began,
// every Changed, Ended and Cancelled.

#include <deque>
#include <memory>
#include <string>

#include "platform/graphics/CGGeometry.h"
#include "platform/ui/UIGestureRecognizer.h"

class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    static constexpr CGFloat kPanHysteresis = 10;

    UIPanGestureRecognizer() = default;
    UIPanGestureRecognizer(const std::shared_ptr<NSObject>& target, const std::string& action,
                           UITargetAction::Perform perform)
        : UIGestureRecognizer(target, action, std::move(perform)) {}

    unsigned long minimumNumberOfTouches() const { return minimumTouches_; }
    void setMinimumNumberOfTouches(unsigned long count) { minimumTouches_ = count; }
    unsigned long maximumNumberOfTouches() const { return maximumTouches_; }
    void setMaximumNumberOfTouches(unsigned long count) { maximumTouches_ = count; }

    // In the coordinate system of `view` (nullptr: the window's).
    CGPoint translationInView(const UIView* view) const;
    void setTranslation(CGPoint translation, const UIView* view);
    CGPoint velocityInView(const UIView* view) const;

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
    void reset() override;

private:
    struct Sample {
        double time;
        CGPoint location;  // window coordinates
    };
    // The centroid of the followed touches, in window coordinates.
    CGPoint centroid() const;
    void record(double time);
    // Converts a window-space vector into `view`'s coordinates.
    CGPoint vectorInView(CGPoint vector, const UIView* view) const;

    unsigned long minimumTouches_ = 1;
    unsigned long maximumTouches_ = ~0ul;
    CGPoint startLocation_;
    // Where translation counts from, in window coordinates.
    CGPoint origin_;
    std::deque<Sample> samples_;
    // The velocity frozen when the gesture ended, in window points per second.
    CGPoint finalVelocity_;
    bool ended_ = false;
};

using UIPanGestureRecognizerPtr = std::shared_ptr<UIPanGestureRecognizer>;
