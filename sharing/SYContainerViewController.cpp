/*
 * Ends the invisible host once its menu closes. shouldDismissNavigation marks the host and
 * dismisses the menu. The host then leaves at once for tablet page and form sheets, or in
 * viewDidAppear when it is back on screen.
 */
#include "sharing/SYContainerViewController.h"

#include "platform/ui/UIView.h"
#include "sharing/SYBaseViewController.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYGenericUtility.h"

bool SYContainerViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    return SYBaseViewController::kitAllowsOrientation(orientation);
}

void SYContainerViewController::shouldDismissNavigation(SYNavigationController&) {
    shouldDismiss_ = true;
    // Keeps the host alive across the dismissal and a leaveWindow that may let the delegate
    // release it.
    auto keep = shared_from_this();
    dismissViewControllerAnimated(true);
    // A page or form sheet leaves the host on screen, so it never reappears:
    // it goes at once.
    const long style = SYCoreController::sharedInstance()->presentationStyle();
    if (SYGenericUtility::isiPad() && (style == UIModalPresentationPageSheet || style == UIModalPresentationFormSheet)) {
        leaveWindow();
        // Cleared so a later viewDidAppear does not leave a second time.
        shouldDismiss_ = false;
    }
}

void SYContainerViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (shouldDismiss_) leaveWindow();
}

void SYContainerViewController::leaveWindow() {
    auto keep = shared_from_this();
    view()->removeFromSuperview();
    if (auto delegate = containerDelegate()) delegate->shouldDismissContainer(*this);
}
