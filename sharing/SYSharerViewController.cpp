#include "sharing/SYSharerViewController.h"

#include "platform/graphics/UIColor.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIView.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYNavigationController.h"

SYSharerViewController::SYSharerViewController(std::string serviceCode, SYItemPtr shareItem)
    : serviceCode_(std::move(serviceCode)), shareItem_(std::move(shareItem)) {}

void SYSharerViewController::loadView() {
    CGRect frame = UIScreen::mainScreen()->applicationFrame();
    if (SYCoreController::sharedInstance()->presentationStyle() == UIModalPresentationFormSheet) {
        frame = CGRectMake(0, 0, 540.0, 620.0);
    }
    auto root = std::make_shared<UIView>(frame);
    root->setBackgroundColor(UIColor::whiteColor());
    setView(root);
    auto navigation = std::dynamic_pointer_cast<SYNavigationController>(navigationController());
    if (navigation && navigation->viewControllers().size() == 1) {
        navigationItem()->setLeftBarButtonItem(navigation->closeItemWithTitle("Close"));
    }
}

void SYSharerViewController::viewDidAppear(bool animated) {
    SYBaseViewController::viewDidAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false);
    if (finishSharing_) return;
    SYCoreController::sharedInstance()->callDelegateForShareInitiateWithService(serviceCode_);
}

void SYSharerViewController::shouldDismissView(const std::shared_ptr<NSObject>&) { finishSharing_ = true; }
