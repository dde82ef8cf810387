#pragma once
// The visible body of a popover: a dark rounded panel with an arrow pointing
// at the anchor, holding the content view inside its border. It takes every
// touch that lands on it (the border and the arrow included), so that a
// touch on the popover never counts as one outside.
//
// Made and owned by UIPopoverController for one presentation; main thread only.

#include <memory>

#include "platform/ui/UIPopoverPlacement.h"
#include "platform/ui/UIView.h"

class UIPopoverFrameView final : public UIView {
public:
    UIPopoverFrameView();

    // Lays the panel out in its superview's coordinates from a placement
    // made in the same coordinates.
    void setPlacement(const UIPopoverPlacement& placement);
    const UIPopoverPlacement& placement() const { return placement_; }
    // The content view fills the content rectangle.
    void setContentView(const std::shared_ptr<UIView>& view);
    const std::shared_ptr<UIView>& contentView() const { return contentView_; }

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    bool pointInside(CGPoint point, UIEvent* event) const override;
    void touchesBegan(const UITouchSet&, UIEvent*) override {}
    void touchesMoved(const UITouchSet&, UIEvent*) override {}
    void touchesEnded(const UITouchSet&, UIEvent*) override {}
    void touchesCancelled(const UITouchSet&, UIEvent*) override {}

private:
    // A placement's rectangle in this view's own coordinates.
    CGRect local(CGRect rect) const;
    CGPoint local(CGPoint point) const;

    UIPopoverPlacement placement_;
    std::shared_ptr<UIView> contentView_;
};
