/*
 * Builds the tablet share menu: a favourites list for URL items in a narrow column, a web page
 * beside it, and a toolbar along the bottom. loadView makes the root view and the toolbar.
 * viewDidLoad makes the parts when they do not exist yet, adds both controllers as children and
 * lays them out. adjustSubViews places them by status-bar orientation.
 */
#include "sharing/SYSplitViewController.h"

#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIToolbar.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYFavouriteListViewController.h"
#include "sharing/SYWebViewController.h"

// The list loads its data here and again in viewDidLoad. The page opens the sharing service's base
// URL with a trailing slash. These frames are starting values that adjustSubViews later moves by
// orientation.
void SYSplitViewController::makeParts() {
    favouriteViewController_ = std::make_shared<SYFavouriteListViewController>(SYItemTypeURL);
    favouriteViewController_->setIsInsideSplitView(true);
    favouriteViewController_->loadDataAndReloadTable();
    listViewNavController_ = std::make_shared<UINavigationController>(favouriteViewController_);
    listViewNavController_->view()->setFrame(CGRectMake(0, 0, kListWidth, 1024.0));
    // The page beside the list until a service is picked: the sharing
    // service's own front page.
    detailViewController_ =
        std::make_shared<SYWebViewController>(NSURL::URLWithString(SYCoreController::sharedInstance()->sharingServiceBaseURL() + "/"));
    detailViewController_->view()->setFrame(CGRectMake(kListWidth, 0, 678.0, 1024.0));
}

void SYSplitViewController::loadView() {
    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame());
    setView(root);
    const CGRect bounds = root->bounds();
    // Pins the toolbar to the bottom: in a view 1004 points tall it starts at y 960.
    toolbar_ = std::make_shared<UIToolbar>(
        CGRectMake(bounds.origin.x, bounds.size.height - kToolbarHeight, bounds.size.width, kToolbarHeight));
    toolbar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin |
                                  UIViewAutoresizingFlexibleBottomMargin);
    toolbar_->setTintColor(SYCoreController::sharedInstance()->toolBarColor());
    root->addSubview(toolbar_);
}

void SYSplitViewController::viewDidLoad() {
    if (!listViewNavController_) makeParts();
    setIsInsidePopover(false);
    view()->setBackgroundColor(UIColor::lightGrayColor());
    // Each child goes through add child, add view, then did-move, before the layout; the base
    // viewDidLoad runs last.
    addChildViewController(listViewNavController_);
    view()->addSubview(listViewNavController_->view());
    listViewNavController_->didMoveToParentViewController(sharedFromThis<SYSplitViewController>());
    favouriteViewController_->loadDataAndReloadTable();
    addChildViewController(detailViewController_);
    view()->addSubview(detailViewController_->view());
    detailViewController_->didMoveToParentViewController(sharedFromThis<SYSplitViewController>());
    adjustSubViews();
    SYBaseViewController::viewDidLoad();
}

// Portrait puts the list's view at x -50, just off the left edge, and gives the page 768 x 960.
// Landscape shows the list at full height minus the toolbar (748 - 44 = 704) and places the page
// at x 320. Other orientations leave the frames as they were, and the call does nothing before
// makeParts has run.
void SYSplitViewController::adjustSubViews() {
    if (!listViewNavController_) return;
    const auto orientation = UIApplication::sharedApplication()->statusBarOrientation();
    const CGRect bounds = view()->bounds();
    if (orientation == UIInterfaceOrientationPortrait || orientation == UIInterfaceOrientationPortraitUpsideDown) {
        favouriteViewController_->view()->setFrame(CGRectMake(-kListWidth, 0, kListWidth, 1024.0));
        detailViewController_->view()->setFrame(CGRectMake(0, 0, 768.0, 960.0));
    } else if (orientation == UIInterfaceOrientationLandscapeLeft ||
               orientation == UIInterfaceOrientationLandscapeRight) {
        favouriteViewController_->view()->setFrame(CGRectMake(0, 0, kListWidth, bounds.size.height - kToolbarHeight));
        detailViewController_->view()->setFrame(CGRectMake(320.0, 0, 704.0, 704.0));
        listViewNavController_->view()->setFrame(CGRectMake(0, 0, kListWidth, bounds.size.height - kToolbarHeight));
    }
}
