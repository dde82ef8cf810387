/*
 * Implements the share menu's host. create attaches the item, applies the core's bar tint and,
 * when the core allows rotation, installs an orientation observer. Closing runs the native
 * screen's cleanup before the delegate is told. Each pop is bracketed by preCleanup and
 * postCleanup, so the leaving sharer screen is notified while still on top and a favourites menu
 * that becomes top reloads its rows. Rotation records the status-bar orientation and only relays
 * layout to the top screen.
 */
#include "sharing/SYNavigationController.h"

#include <cmath>

#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIView.h"
#include "sharing/SYBaseViewController.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYFavouriteListViewController.h"
#include "sharing/SYSharerViewController.h"

std::shared_ptr<SYNavigationController> SYNavigationController::create(
    const std::shared_ptr<UIViewController>& rootViewController, const SYItemPtr& shareItem) {
    auto navigation = std::make_shared<SYNavigationController>(rootViewController);
    navigation->shareItem_ = shareItem;
    auto core = SYCoreController::sharedInstance();
    navigation->navigationBar()->setTintColor(core->navigationBarTintColor());
    if (core->shouldAutoRotate()) {
        // The block captures a weak pointer so the observer does not keep the menu alive. The
        // stored token is what makes observesOrientation report true.
        std::weak_ptr<SYNavigationController> weak = navigation;
        navigation->orientationObserver_ = NSNotificationCenter::defaultCenter()->addObserverForName(
            UIDeviceOrientationDidChangeNotification, nullptr, nullptr, [weak](const NSNotification&) {
                if (auto strong = weak.lock()) strong->sizeToFitOrientation();
            });
    }
    return navigation;
}

SYNavigationController::SYNavigationController(const std::shared_ptr<UIViewController>& rootViewController)
    : UINavigationController(rootViewController) {}

void SYNavigationController::cancelButtonClicked(const std::shared_ptr<NSObject>&) {
    // preCleanup runs after the dismiss call but while the share screen is still the top
    // controller, so it is still told to clean up.
    if (SYCoreController::sharedInstance()->rootViewController()) dismissViewControllerAnimated(true);
    preCleanup();
    // The delegate may drop the last reference to this controller.
    auto keep = std::static_pointer_cast<SYNavigationController>(shared_from_this());
    if (auto delegate = navigationDelegate()) delegate->shouldDismissNavigation(*this);
}

std::shared_ptr<UIBarButtonItem> SYNavigationController::closeItemWithTitle(std::string title) {
    // The button's handler holds the controller weakly, so the bar item does not keep the menu
    // alive; a tap after the menu is gone does nothing.
    std::weak_ptr<SYNavigationController> weak = std::static_pointer_cast<SYNavigationController>(shared_from_this());
    return std::make_shared<UIBarButtonItem>(std::move(title), UIBarButtonItemStylePlain, shared_from_this(),
                                             "cancelButtonClicked:", [weak](const std::shared_ptr<NSObject>&, UIEvent*) {
                                                 if (auto strong = weak.lock()) strong->cancelButtonClicked(nullptr);
                                             });
}

std::shared_ptr<UIViewController> SYNavigationController::popViewControllerAnimated(bool animated) {
    // preCleanup must run before the pop, while the leaving screen is still topViewController.
    // postCleanup runs after it, so it sees the new top.
    preCleanup();
    auto popped = UINavigationController::popViewControllerAnimated(animated);
    postCleanup();
    return popped;
}

void SYNavigationController::preCleanup() {
    if (auto sharer = std::dynamic_pointer_cast<SYSharerViewController>(topViewController())) {
        sharer->shouldDismissView(nullptr);
    }
}

void SYNavigationController::postCleanup() {
    // The stack changes at once even when the slide is animated.
    auto controllers = viewControllers();
    // Guards the back call below, which would be undefined on an empty stack.
    if (controllers.empty()) return;
    if (auto menu = std::dynamic_pointer_cast<SYFavouriteListViewController>(controllers.back())) {
        menu->loadDataAndReloadTable();
    }
}

bool SYNavigationController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    return SYBaseViewController::kitAllowsOrientation(orientation);
}

bool SYNavigationController::shouldRotateToOrientation(long orientation) const {
    // Because orientation_ starts at 0, the first valid orientation always passes. Repeated
    // notifications with an unchanged orientation stop here.
    if (orientation == orientation_) return false;
    // With the platform's values, Portrait is 1 through LandscapeLeft at 4, so this accepts 1 to
    // 4. It rejects 0 (unknown) and anything larger.
    return orientation >= UIInterfaceOrientationPortrait && orientation <= UIInterfaceOrientationLandscapeLeft;
}

CGAffineTransform SYNavigationController::transformForOrientation(long orientation) {
    // Portrait and any unrecognised value get the identity. LandscapeLeft's 3π/2 is the same turn
    // as −π/2, the opposite of LandscapeRight.
    switch (orientation) {
        case UIInterfaceOrientationPortraitUpsideDown:
            return CGAffineTransformMakeRotation(-M_PI);
        case UIInterfaceOrientationLandscapeRight:
            return CGAffineTransformMakeRotation(M_PI / 2);
        case UIInterfaceOrientationLandscapeLeft:
            return CGAffineTransformMakeRotation(3 * M_PI / 2);
        default:
            return CGAffineTransformIdentity;
    }
}

void SYNavigationController::sizeToFitOrientation() {
    // The device notification only triggers this; the value used is the status bar's interface
    // orientation.
    const long orientation = UIApplication::sharedApplication()->statusBarOrientation();
    if (!shouldRotateToOrientation(orientation)) return;
    orientation_ = orientation;
    // The window turns and sizes presented screens itself here; turning the
    // view again would turn it twice. Only a full-screen menu outside a
    // popover lets its top screen lay out for the new orientation.
    auto core = SYCoreController::sharedInstance();
    if (core->presentationStyle() != UIModalPresentationFullScreen || isInsidePopover_) return;
    // Only a top screen derived from SYBaseViewController is asked to lay out again.
    if (auto top = std::dynamic_pointer_cast<SYBaseViewController>(topViewController())) top->adjustSubViews();
}
