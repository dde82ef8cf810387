#pragma once
// UITapGestureRecognizer: recognizes numberOfTapsRequired taps of
// numberOfTouchesRequired fingers at about the same place. A tap is the
// fingers landing and lifting without straying more than 10 points; the
// next tap must land within 0.35 s of the last lift (on the run loop's
// clock) or the gesture fails. Discrete: the action comes once, as Ended.
//
// A tap recognizer is not stopped by another one that needs fewer taps (a
// single tap recognizing leaves a double tap possible); to have the single
// tap wait, make it requireGestureRecognizerToFail the double tap.
//
// Main thread only; made with std::make_shared.

#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/UIGestureRecognizer.h"

class NSTimer;

class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    ~UITapGestureRecognizer() override;

    static constexpr double kMaximumTapInterval = 0.35;
    static constexpr CGFloat kAllowableMovement = 10;

    unsigned long numberOfTapsRequired() const { return numberOfTapsRequired_; }
    void setNumberOfTapsRequired(unsigned long taps) { numberOfTapsRequired_ = taps ? taps : 1; }
    unsigned long numberOfTouchesRequired() const { return numberOfTouchesRequired_; }
    void setNumberOfTouchesRequired(unsigned long touches) { numberOfTouchesRequired_ = touches ? touches : 1; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
    void reset() override;
    bool canBePreventedByGestureRecognizer(const UIGestureRecognizer& other) const override;

protected:
    bool isAwaitingMoreTouches() const override { return tapsDone_ > 0 && nextTapTimer_ != nullptr; }

private:
    void fail();
    void stopTimer();

    unsigned long numberOfTapsRequired_ = 1;
    unsigned long numberOfTouchesRequired_ = 1;
    unsigned long tapsDone_ = 0;
    // Fingers down in this tap, and the most seen at once.
    unsigned long fingersDown_ = 0;
    unsigned long mostFingers_ = 0;
    CGPoint firstTapLocation_;
    // Where each finger of this tap landed (identity only; never dereferenced).
    std::vector<std::pair<const UITouch*, CGPoint>> touchStarts_;
    std::shared_ptr<NSTimer> nextTapTimer_;
};

using UITapGestureRecognizerPtr = std::shared_ptr<UITapGestureRecognizer>;
