/*
 * Lets a screen rotate to any orientation while the core allows autorotation, and otherwise only
 * to the core's menu orientation, which is compared as a long.
 */
#include "sharing/SYBaseViewController.h"

#include "sharing/SYCoreController.h"

bool SYBaseViewController::kitAllowsOrientation(UIInterfaceOrientation orientation) {
    auto core = SYCoreController::sharedInstance();
    return core->shouldAutoRotate() || long(orientation) == core->menuOrientation();
}

bool SYBaseViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    return kitAllowsOrientation(orientation);
}
