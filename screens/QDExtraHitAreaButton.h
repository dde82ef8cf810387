#pragma once
// A small button that also takes touches in a margin around it, so that a
// finger landing just beside a tiny icon still presses it. Hit testing only
// looks at the grown rectangle: hidden, disabled or transparent states are
// left to the caller. Main thread only.

#include <atomic>

#include "platform/ui/UIButton.h"

class QDExtraHitAreaButton : public UIButton {
public:
    using UIButton::UIButton;

    int extraHitArea() const { return extraHitArea_; }
    void setExtraHitArea(int extraHitArea) { extraHitArea_ = extraHitArea; }

    // This button when the point lies in the bounds grown by extraHitArea on every side, else nullptr.
    std::shared_ptr<UIView> hitTest(CGPoint point, UIEvent* event) override;

private:
    std::atomic<int> extraHitArea_{0};
};
