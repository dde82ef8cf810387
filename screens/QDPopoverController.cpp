/*
 * Wraps a content view controller in a popover controller whose frame factory is
 * QDPopoverContainerView::create, so the widget builds that frame for every popover.
 */
#include "screens/QDPopoverController.h"

#include "screens/QDPopoverContainerView.h"

std::shared_ptr<QDPopoverController> QDPopoverController::create(std::shared_ptr<UIViewController> contentViewController) {
    auto controller = std::make_shared<QDPopoverController>();
    controller->setContentViewController(std::move(contentViewController));
    return controller;
}

APPopoverController::ContainerViewFactory QDPopoverController::containerViewClass() const {
    return &QDPopoverContainerView::create;
}
