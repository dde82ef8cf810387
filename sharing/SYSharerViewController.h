#pragma once
// SYSharerViewController: the screen that takes a share down a native road
// (mail, the social networks' own sharers) instead of a sharing web page.
// This is its frame: it carries the service code and the item, shows a
// white page with a Close button when it is the menu's only screen, and
// cleans up when the menu closes over it; the roads themselves are chosen
// when its view appears.
//
// Main thread only; made with std::make_shared.
#include <memory>
#include <string>

#include "sharing/SYBaseViewController.h"
#include "sharing/SYItem.h"

class SYSharerViewController : public SYBaseViewController {
public:
    SYSharerViewController(std::string serviceCode, SYItemPtr shareItem);

    const std::string& serviceCode() const { return serviceCode_; }
    const SYItemPtr& shareItem() const { return shareItem_; }
    bool finishSharing() const { return finishSharing_; }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    // The menu is closing over this screen.
    virtual void shouldDismissView(const std::shared_ptr<NSObject>& sender);

private:
    std::string serviceCode_;
    SYItemPtr shareItem_;
    bool finishSharing_ = false;
};
