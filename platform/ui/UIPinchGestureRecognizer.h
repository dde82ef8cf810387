#pragma once
// UIPinchGestureRecognizer: two fingers moving towards or away from each
// other. Continuous: Began once their distance changed by 8 points, then
// Changed as they move, Ended when one lifts. scale is the distance now over
// the distance when they landed; velocity is the scale's change per second
// over the last move. A caller may reset scale (to 1, say) to read changes.
//
// Main thread only; made with std::make_shared.

#include <memory>

#include "platform/ui/UIGestureRecognizer.h"

class UIPinchGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;

    CGFloat scale() const { return scale_; }
    void setScale(CGFloat scale);
    CGFloat velocity() const { return velocity_; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
    void reset() override;

private:
    CGFloat spread() const;

    CGFloat initialSpread_ = 0;
    // The spread that scale() is measured against (moves when scale is set).
    CGFloat baseSpread_ = 0;
    CGFloat scale_ = 1;
    CGFloat velocity_ = 0;
    double lastTime_ = 0;
};

using UIPinchGestureRecognizerPtr = std::shared_ptr<UIPinchGestureRecognizer>;
