#pragma once
// Anchoring popovers at bar button items: the item's view is its custom view,
// else the view a bar shows for it. Main thread only.

#include <memory>

#include "platform/graphics/CGGeometry.h"

class UIBarButtonItem;
class UIView;

// The item's view's bounds in `view`'s coordinates; the zero rectangle when
// the item (or its view) is not shown among its superview's subviews.
CGRect APPopoverFrameInView(const UIBarButtonItem* item, const UIView* view);
// The superview of the item's view; nullptr when none.
std::shared_ptr<UIView> APPopoverSuperview(const UIBarButtonItem* item);
