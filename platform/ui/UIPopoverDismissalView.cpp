/*
 * Sits over the interface while a popover shows: a touch that hits this layer itself is either
 * handed to a pass-through view lying underneath or reported through onTouchOutside, and touches
 * on the popover's own views never reach it.
 */
#include "platform/ui/UIPopoverDismissalView.h"

#include "platform/graphics/UIColor.h"
#include "platform/ui/UIWindow.h"

UIPopoverDismissalView::UIPopoverDismissalView(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

std::shared_ptr<UIView> UIPopoverDismissalView::hitTest(CGPoint point, UIEvent* event) {
    // Reentry guard: the window's hit-test below reaches this layer again, and returning nullptr
    // there lets the search go on to what lies underneath.
    if (lookingBelow_) return nullptr;
    auto hit = UIView::hitTest(point, event);
    if (!hit || hit.get() != this) return hit;  // outside the layer, or on the popover
    auto window = this->window();
    if (!window) return hit;
    lookingBelow_ = true;
    auto below = window->hitTest(convertPointToView(point, window.get()), event);
    lookingBelow_ = false;
    return isPassthrough(below) ? below : hit;
}

bool UIPopoverDismissalView::isPassthrough(const std::shared_ptr<UIView>& view) const {
    for (auto v = view; v; v = v->superview())
        for (const auto& passthrough : passthroughViews_)
            if (passthrough.lock() == v) return true;
    return false;
}

void UIPopoverDismissalView::touchesBegan(const UITouchSet&, UIEvent*) {
    if (onTouchOutside) {
        auto report = onTouchOutside;  // the report may take this layer down
        report();
    }
}
