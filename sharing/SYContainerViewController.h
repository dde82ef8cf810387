#pragma once
// SYContainerViewController: an invisible host that presents a share menu
// modally when the application gave the kit no controller to present from.
// Its view is added to the application's main window; once the menu it
// presented has closed and the host has left the screen, it removes its
// view and tells its container delegate (the core), which lets it go.
//
// Main thread only; made with std::make_shared. The delegate is held weakly.
#include <memory>

#include "platform/ui/UIViewController.h"
#include "sharing/SYNavigationController.h"

class SYContainerViewController;

class SYContainerControllerDelegate {
public:
    virtual ~SYContainerControllerDelegate() = default;
    // The host's view has left the window; the owner may release it.
    virtual void shouldDismissContainer(SYContainerViewController& container) = 0;
};

class SYContainerViewController : public UIViewController, public SYNavigationControllerDelegate {
public:
    std::shared_ptr<SYContainerControllerDelegate> containerDelegate() const { return containerDelegate_.lock(); }
    void setContainerDelegate(const std::shared_ptr<SYContainerControllerDelegate>& delegate) {
        containerDelegate_ = delegate;
    }
    bool shouldDismiss() const { return shouldDismiss_; }

    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override;
    void shouldDismissNavigation(SYNavigationController& navigationController) override;

private:
    void leaveWindow();

    std::weak_ptr<SYContainerControllerDelegate> containerDelegate_;
    bool shouldDismiss_ = false;
};
