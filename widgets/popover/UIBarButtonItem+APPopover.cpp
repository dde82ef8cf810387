/*
 * Finds the view a bar button item is shown with, preferring its custom view, and derives a
 * popover anchor from it: either its superview, or its bounds converted into a target view.
 */
#include "widgets/popover/UIBarButtonItem+APPopover.h"

#include <algorithm>

#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIView.h"

namespace {

std::shared_ptr<UIView> itemView(const UIBarButtonItem* item) {
    if (!item) return nullptr;
    return item->customView() ? item->customView() : item->view();
}

}  // namespace

CGRect APPopoverFrameInView(const UIBarButtonItem* item, const UIView* view) {
    auto shown = itemView(item);
    auto parent = shown ? shown->superview() : nullptr;
    if (!parent) return CGRectZero;
    const auto& siblings = parent->subviews();
    // A view whose superview no longer lists it among its subviews counts as not shown.
    if (std::find(siblings.begin(), siblings.end(), shown) == siblings.end()) return CGRectZero;
    return shown->convertRectToView(shown->bounds(), view);
}

std::shared_ptr<UIView> APPopoverSuperview(const UIBarButtonItem* item) {
    auto shown = itemView(item);
    return shown ? shown->superview() : nullptr;
}
