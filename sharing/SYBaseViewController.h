#pragma once
// The base of every share-menu screen: whether it sits inside a popover,
// the kit's rotation rule (any orientation while the core lets the menus
// rotate, else only the core's menu orientation), and a layout hook that
// the navigation controller calls after a rotation.
//
// Main thread only; made with std::make_shared.
#include "platform/ui/UIViewController.h"

class SYBaseViewController : public UIViewController {
public:
    using UIViewController::UIViewController;

    bool isInsidePopover() const { return isInsidePopover_; }
    void setIsInsidePopover(bool inside) { isInsidePopover_ = inside; }
    // Nothing here; screens that lay out by orientation override it.
    virtual void adjustSubViews() {}

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override;
    // The kit's rotation rule, shared by its containers.
    static bool kitAllowsOrientation(UIInterfaceOrientation orientation);

private:
    bool isInsidePopover_ = false;
};
