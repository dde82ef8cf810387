#pragma once
// The transparent layer under a shown popover that covers the rest of the
// interface: it catches touches outside the popover and reports them
// (onTouchOutside), except on the pass-through views and their subviews,
// which it lets the touches reach. Touches on the popover's panel go to the
// panel as usual.
//
// Made and owned by UIPopoverController for one presentation; main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/UIView.h"

class UIPopoverDismissalView final : public UIView {
public:
    explicit UIPopoverDismissalView(CGRect frame);

    std::function<void()> onTouchOutside;
    void setPassthroughViews(std::vector<std::weak_ptr<UIView>> views) { passthroughViews_ = std::move(views); }

    std::shared_ptr<UIView> hitTest(CGPoint point, UIEvent* event) override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet&, UIEvent*) override {}
    void touchesEnded(const UITouchSet&, UIEvent*) override {}
    void touchesCancelled(const UITouchSet&, UIEvent*) override {}

private:
    bool isPassthrough(const std::shared_ptr<UIView>& view) const;

    std::vector<std::weak_ptr<UIView>> passthroughViews_;
    // Set while asking the views below for the touched view, so that this layer steps aside.
    bool lookingBelow_ = false;
};
