#include "sharing/SYPopoverViewController.h"

SYPopoverViewController::SYPopoverViewController(std::shared_ptr<UIViewController> contentViewController)
    : UIPopoverController(std::move(contentViewController)) {}

void SYPopoverViewController::setPopoverContentSize(CGSize, bool animated) {
    UIPopoverController::setPopoverContentSize(CGSizeMake(kWidth, kHeight), animated);
}

void SYPopoverViewController::shouldDismissNavigation(SYNavigationController&) {
    auto keep = shared_from_this();
    dismissPopoverAnimated(true);
    // Dismissing in code tells no delegate; the core must still let it go.
    if (auto delegate = this->delegate()) delegate->popoverControllerDidDismissPopover(*this);
}
