#pragma once
// The popover controller of the header popovers: the widget's popover with
// QDPopoverContainerView as its frame, so every popover hangs below its
// button without an arrow. Main thread only.

#include "widgets/popover/APPopoverController.h"

class QDPopoverController : public APPopoverController {
public:
    static std::shared_ptr<QDPopoverController> create(std::shared_ptr<UIViewController> contentViewController);

    ContainerViewFactory containerViewClass() const override;
};
