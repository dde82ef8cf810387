#pragma once
// SYSharerViewController: the screen that takes a share down a native road
// instead of a sharing web page. When its view appears it picks the road by
// service code: the system mail composer ("mailto"), the system's social
// compose sheets ("facebook", "twitter") when the system offers them, or
// the kit's own sharers (SYSharer subclasses) where it does not and for
// "tumblr". It is the share delegate of its sharer: it dims the window,
// shows the sharer's progress messages, shows failures in an alert (the
// screen then stays for the user to retry or close) and closes the kit's
// screen when a share has ended.
//
// A share starts once: after it has ended (finishSharing), the screen does
// not start it again when it reappears.
//
// Main thread only; made with std::make_shared. It owns its sharer.
#include <memory>
#include <string>

#include "platform/system/MFMailComposeViewController.h"
#include "sharing/SYBaseViewController.h"
#include "sharing/SYItem.h"
#include "sharing/SYSharer.h"

class UILabel;
class UIView;

class SYSharerViewController : public SYBaseViewController,
                               public SYSharerDelegate,
                               public MFMailComposeViewControllerDelegate {
public:
    SYSharerViewController(std::string serviceCode, SYItemPtr shareItem);
    ~SYSharerViewController() override;

    const std::string& serviceCode() const { return serviceCode_; }
    const SYItemPtr& shareItem() const { return shareItem_; }
    bool finishSharing() const { return finishSharing_; }
    const std::shared_ptr<SYSharer>& sharer() const { return sharer_; }
    const std::shared_ptr<UILabel>& messageLabel() const { return messageLabel_; }
    // The dimming views; nullptr until first shown.
    const std::shared_ptr<UIView>& maskView() const { return maskView_; }
    const std::shared_ptr<UIView>& interiorMaskView() const { return interiorMaskView_; }

    void loadView() override;
    void viewDidAppear(bool animated) override;

    // The roads.
    void shareToNativeMail();
    void shareNativeToService(const std::string& serviceType);
    void shareToTwitterAPI();

    // The mail composer ended (any result): the share is over.
    void mailComposeController(MFMailComposeViewController& controller, MFMailComposeResult result,
                               const std::shared_ptr<NSError>& error) override;

    // SYSharerDelegate.
    void sharerDidFinishShare(SYSharer& sharer) override;
    void sharerDidFailToShare(SYSharer& sharer, const std::string& message) override;
    void showMessage(const std::string& text) override;
    void hideMessage() override;
    void showMaskView() override { showMask(); }
    void removeMaskView() override { removeMask(); }
    std::shared_ptr<UIViewController> sharerViewController() override;

    void showMask();
    void removeMask();
    // The menu is closing over this screen: the running share stops.
    virtual void shouldDismissView(const std::shared_ptr<NSObject>& sender);
    // The share has ended: closes the kit's screen (or this screen when the
    // menu led to it).
    void dismissSharer();

    // Whether the system's version is below `version`, compared number by
    // number ("5.1" < "6.0" < "6.0.1" < "10.0").
    static bool systemVersionIsBelow(const std::string& version);

private:
    // The kit's own Facebook sharer, for when the system has no compose sheet.
    std::shared_ptr<SYSharer> makeFacebookSharer();
    std::shared_ptr<SYSharerDelegate> selfAsDelegate();

    std::string serviceCode_;
    std::shared_ptr<UILabel> messageLabel_;
    std::shared_ptr<UIView> maskView_;
    std::shared_ptr<UIView> interiorMaskView_;
    std::shared_ptr<SYSharer> sharer_;
    SYItemPtr shareItem_;
    bool finishSharing_ = false;
};
