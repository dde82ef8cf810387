#pragma once
// SYPopoverViewController: the popover of the share menu on a tablet. Its
// size is fixed at 320 × 480 points whatever its content asks for, and it
// closes when the menu inside asks to be taken off screen, telling its own
// delegate (the core) as a touch outside would.
//
// Main thread only; made with std::make_shared. It holds the menu's
// navigation controller strongly.
#include <memory>

#include "platform/ui/UIPopoverController.h"
#include "sharing/SYNavigationController.h"

class SYPopoverViewController : public UIPopoverController, public SYNavigationControllerDelegate {
public:
    static constexpr CGFloat kWidth = 320.0;
    static constexpr CGFloat kHeight = 480.0;

    explicit SYPopoverViewController(std::shared_ptr<UIViewController> contentViewController);

    void setPopoverContentSize(CGSize size, bool animated = false) override;
    void shouldDismissNavigation(SYNavigationController& navigationController) override;

    const std::shared_ptr<SYNavigationController>& atNavigationController() const { return atNavigationController_; }
    void setAtNavigationController(std::shared_ptr<SYNavigationController> controller) {
        atNavigationController_ = std::move(controller);
    }

private:
    std::shared_ptr<SYNavigationController> atNavigationController_;
};
