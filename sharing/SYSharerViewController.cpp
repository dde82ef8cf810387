/*
 * Runs one share for a service code when its screen appears. viewDidAppear picks the road: the
 * mail composer, a system compose sheet, or a kit sharer with this screen as its delegate. Where a
 * sheet is missing, the road falls back to a kit sharer, which the same call then starts. Every
 * ending goes through dismissSharer, which sets finishSharing_ so that later appearances start
 * nothing. The sharer switches the dim view on the main window (showMask) and the message view
 * over this screen through the delegate calls.
 */
#include "sharing/SYSharerViewController.h"

#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/system/SLComposeViewController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYFacebook.h"
#include "sharing/SYGenericUtility.h"
#include "sharing/SYNavigationController.h"
#include "sharing/SYTumblr.h"
#include "sharing/SYTwitter.h"

namespace {

// Splits a dotted version into numbers, so "6.0.1" gives {6, 0, 1}. A part that does not start
// with digits counts as 0 (".5" gives {0, 5}). Text after a part's digits, up to the next dot, is
// skipped. An empty string gives an empty vector.
std::vector<long> versionNumbers(const std::string& version) {
    std::vector<long> numbers;
    const char* at = version.data();
    const char* end = at + version.size();
    while (at < end) {
        long number = 0;
        auto [next, error] = std::from_chars(at, end, number);
        numbers.push_back(error == std::errc() ? number : 0);
        at = next;
        while (at < end && *at != '.') ++at;
        if (at < end) ++at;
    }
    return numbers;
}

// The composed mail is HTML: texts from the item must stay text.
std::string escapeHTML(const std::string& text) {
    // Works one character at a time, so an escape is never escaped again: 'Tom & "Jerry"' becomes
    // 'Tom &amp; &quot;Jerry&quot;'.
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace

SYSharerViewController::SYSharerViewController(std::string serviceCode, SYItemPtr shareItem)
    : serviceCode_(std::move(serviceCode)), messageLabel_(std::make_shared<UILabel>()),
      shareItem_(std::move(shareItem)) {
    messageLabel_->setTextAlignment(NSTextAlignmentCenter);
}

// The mask sits on the main window rather than in this view, so it has to be taken off there. The
// sharer is cancelled so that no share outlives the screen.
SYSharerViewController::~SYSharerViewController() {
    if (maskView_) maskView_->removeFromSuperview();
    if (sharer_) sharer_->cancel();
}

// Pads the shorter list with zeros, then compares the lists lexicographically. For "6" against
// "6.0.1" that is {6,0,0} < {6,0,1}, so true. For "10.0" against "6.0" it compares 10 with 6
// first, so false. Equal versions give false.
bool SYSharerViewController::systemVersionIsBelow(const std::string& version) {
    auto system = versionNumbers(UIDevice::currentDevice()->systemVersion());
    auto wanted = versionNumbers(version);
    const std::size_t length = std::max(system.size(), wanted.size());
    system.resize(length, 0);
    wanted.resize(length, 0);
    return system < wanted;
}

std::shared_ptr<SYSharerDelegate> SYSharerViewController::selfAsDelegate() {
    return sharedFromThis<SYSharerViewController>();
}

std::shared_ptr<UIViewController> SYSharerViewController::sharerViewController() {
    return sharedFromThis<SYSharerViewController>();
}

// A form sheet gets a fixed 540 x 620 view. Close is added only when this is the first screen of
// an SYNavigationController.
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
        navigationItem()->setLeftBarButtonItem(navigation->closeItemWithTitle(SYLocalizedString("Close")));
    }
}

std::shared_ptr<SYSharer> SYSharerViewController::makeFacebookSharer() {
    return std::make_shared<SYFacebook>(shareItem_);
}

// The navigation bar is shown on every appearance, before the checks. Nothing starts once the
// share has ended or while a sharer runs. Otherwise the core is told of the start, even for a
// service code that no branch below handles.
void SYSharerViewController::viewDidAppear(bool animated) {
    SYBaseViewController::viewDidAppear(animated);
    auto navigation = navigationController();
    if (navigation) navigation->setNavigationBarHidden(false);
    if (finishSharing_) return;
    // A screen that reappears while its sharer runs (after a composer or an
    // alert) keeps that sharer.
    if (sharer_) return;
    SYCoreController::sharedInstance()->callDelegateForShareInitiateWithService(serviceCode_);
    if (serviceCode_ == "facebook") {
        if (systemVersionIsBelow("6.0")) {
            sharer_ = makeFacebookSharer();
            if (sharer_ && navigation) navigation->view()->setAlpha(0);
        } else {
            shareNativeToService(SLServiceTypeFacebook);
        }
    } else if (serviceCode_ == "twitter") {
        if (systemVersionIsBelow("5.0")) sharer_ = std::make_shared<SYTwitter>(shareItem_);
        else shareToTwitterAPI();
    } else if (serviceCode_ == "tumblr") {
        sharer_ = std::make_shared<SYTumblr>(shareItem_);
    }
    // Starts any kit sharer made above, including the fallbacks. The delegate is set before
    // share() so that the sharer's first messages reach this screen. A Facebook sharer also hides
    // the navigation bar.
    if (sharer_) {
        sharer_->setShareDelegate(selfAsDelegate());
        if (serviceCode_ == "facebook" && navigation) navigation->setNavigationBarHidden(true);
        sharer_->share();
    }
    // Without a mail account only an alert shows, and the share is not marked as ended.
    if (serviceCode_ == "mailto") {
        if (!MFMailComposeViewController::canSendMail()) {
            SYGenericUtility::showAlertWithTitle(SYLocalizedString("Error"),
                                                 SYLocalizedString("The device is not configured for sending email"));
        } else {
            shareToNativeMail();
        }
    }
}

// With a share URL, the HTML body is 'description: URL', or the URL alone when the description is
// empty. Without a URL, the body is the description plus the image as a JPEG at quality 0.9, when
// one can be made. Both texts are escaped, so 'p?a=1&b=2' goes in as 'p?a=1&amp;b=2'.
void SYSharerViewController::shareToNativeMail() {
    auto core = SYCoreController::sharedInstance();
    auto composer = std::make_shared<MFMailComposeViewController>();
    composer->setModalPresentationStyle(UIModalPresentationStyle(core->presentationStyle()));
    composer->setSubject(shareItem_->title());
    const std::string description = escapeHTML(shareItem_->description());
    if (shareItem_->shareURL()) {
        const std::string url = escapeHTML(*shareItem_->shareURL());
        composer->setMessageBody(description.empty() ? url : fmt::format("{}: {}", description, url), true);
    } else {
        composer->setMessageBody(description, true);
        if (auto jpeg = UIImageJPEGRepresentation(shareItem_->shareImage(), 0.9)) {
            composer->addAttachmentData(*jpeg, "image/jpeg", "image.jpg");
        }
    }
    composer->setMailComposeDelegate(sharedFromThis<SYSharerViewController>());
    presentViewController(composer, false);
}

// Any result ends the share. The flag is set before the dismissals so that a reappearance starts
// nothing.
void SYSharerViewController::mailComposeController(MFMailComposeViewController& controller, MFMailComposeResult,
                                                   const std::shared_ptr<NSError>&) {
    finishSharing_ = true;
    controller.dismissViewControllerAnimated(false);
    dismissSharer();
}

// With no sheet, the fallback is the kit's Facebook sharer whatever type was asked; this file
// passes only Facebook's type.
void SYSharerViewController::shareNativeToService(const std::string& serviceType) {
    auto sheet = SLComposeViewController::composeViewControllerForServiceType(serviceType);
    if (!sheet) {
        // Started by the caller once made.
        sharer_ = makeFacebookSharer();
        if (sharer_) {
            if (auto navigation = navigationController()) navigation->view()->setAlpha(0);
        }
        return;
    }
    // Both are captured weakly, so the handler keeps neither the sheet nor this screen alive, and
    // it skips whichever is already gone.
    std::weak_ptr<SYSharerViewController> weak = sharedFromThis<SYSharerViewController>();
    std::weak_ptr<SLComposeViewController> weakSheet = sheet;
    sheet->completionHandler = [weak, weakSheet](SLComposeViewControllerResult) {
        if (auto shownSheet = weakSheet.lock()) shownSheet->dismissViewControllerAnimated(true);
        if (auto strong = weak.lock()) {
            strong->finishSharing_ = true;
            strong->dismissSharer();
        }
    };
    // The initial text is the title, the description, or both as 'Sunset: Beach at dusk'.
    if (shareItem_->type() == SYItemTypeImage && shareItem_->shareImage()) sheet->addImage(shareItem_->shareImage());
    if (shareItem_->shareURL()) sheet->addURL(NSURL::URLWithString(*shareItem_->shareURL()));
    const std::string& title = shareItem_->title();
    const std::string description = shareItem_->description();
    if (title.empty()) sheet->setInitialText(description);
    else if (description.empty()) sheet->setInitialText(title);
    else sheet->setInitialText(fmt::format("{}: {}", title, description));
    presentViewController(sheet, true);
}

void SYSharerViewController::shareToTwitterAPI() {
    // The system's tweet sheet, where the system keeps a Twitter account.
    auto sheet = SLComposeViewController::composeViewControllerForServiceType(SLServiceTypeTwitter);
    if (!sheet) {
        // Started by the caller once made.
        sharer_ = std::make_shared<SYTwitter>(shareItem_);
        return;
    }
    if (shareItem_->type() == SYItemTypeImage && shareItem_->shareImage()) sheet->addImage(shareItem_->shareImage());
    if (shareItem_->shareURL()) sheet->addURL(NSURL::URLWithString(*shareItem_->shareURL()));
    // An atViaText of 'kit' gives 'Sunset via @kit'; without one the text is 'Sunset ' with a
    // trailing space. An empty title sets no initial text.
    const std::string& via = SYCoreController::sharedInstance()->atViaText();
    const std::string viaText = via.empty() ? std::string() : fmt::format("via @{}", via);
    if (!shareItem_->title().empty()) sheet->setInitialText(fmt::format("{} {}", shareItem_->title(), viaText));
    std::weak_ptr<SYSharerViewController> weak = sharedFromThis<SYSharerViewController>();
    // This handler leaves the sheet to dismissSharer, which dismisses whatever this screen
    // presents.
    sheet->completionHandler = [weak](SLComposeViewControllerResult) {
        if (auto strong = weak.lock()) {
            strong->finishSharing_ = true;
            strong->dismissSharer();
        }
    };
    presentViewController(sheet, true);
}

// The dim view and label are built on the first call from the view's frame at that time, and
// resize with it afterwards. The 30-point label is centred vertically, at y 280 in a 620-point
// view. Each call re-adds the dim view, which hideMessage takes off, in front of any views added
// since.
void SYSharerViewController::showMessage(const std::string& text) {
    auto root = view();
    if (!interiorMaskView_) {
        const CGRect frame = root->frame();
        interiorMaskView_ = std::make_shared<UIView>(frame);
        interiorMaskView_->setBackgroundColor(UIColor::colorWithWhite(0, 0.7));
        interiorMaskView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        messageLabel_->setFrame(CGRectMake(0, frame.size.height / 2 - 30.0, frame.size.width, 30.0));
        messageLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                           UIViewAutoresizingFlexibleTopMargin |
                                           UIViewAutoresizingFlexibleBottomMargin);
        messageLabel_->setBackgroundColor(UIColor::clearColor());
        messageLabel_->setTextColor(UIColor::whiteColor());
        interiorMaskView_->addSubview(messageLabel_);
    }
    root->addSubview(interiorMaskView_);
    root->bringSubviewToFront(interiorMaskView_);
    messageLabel_->setText(text);
}

void SYSharerViewController::hideMessage() {
    if (interiorMaskView_) interiorMaskView_->removeFromSuperview();
}

// The mask is 20 points taller than the application frame and sits at the window's origin. It is
// added only once; with no main window it is made but not shown.
void SYSharerViewController::showMask() {
    if (!maskView_) {
        const CGRect application = UIScreen::mainScreen()->applicationFrame();
        maskView_ = std::make_shared<UIView>(CGRectMake(0, 0, application.size.width, application.size.height + 20.0));
        maskView_->setBackgroundColor(UIColor::colorWithWhite(0, 0.7));
        maskView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    }
    if (maskView_->superview()) return;
    auto window = SYCoreController::mainWindow();
    if (window) window->addSubview(maskView_);
}

void SYSharerViewController::removeMask() {
    if (!maskView_) return;
    maskView_->setHidden(true);
    maskView_->removeFromSuperview();
    maskView_.reset();
}

void SYSharerViewController::sharerDidFinishShare(SYSharer&) { dismissSharer(); }

void SYSharerViewController::sharerDidFailToShare(SYSharer&, const std::string& message) {
    // The screen stays, without the progress message, for the user to try again or close.
    hideMessage();
    SYGenericUtility::showAlertWithTitle(SYLocalizedString("Error"), message);
}

// The delegate is cleared before cancel, so nothing the stopping sharer reports reaches this
// screen. The flag stops a reappearance from restarting the share.
void SYSharerViewController::shouldDismissView(const std::shared_ptr<NSObject>&) {
    removeMask();
    finishSharing_ = true;
    if (sharer_) {
        sharer_->setShareDelegate(nullptr);
        sharer_->cancel();
    }
}

// keep holds this object alive through dismissals that may release its other owners. Controllers
// presented by this screen, then by the navigation controller, are dismissed without animation.
// Without an SYNavigationController the call ends there. As the stack's first screen it runs the
// cancel action; deeper in the stack it dismisses the navigation controller with animation.
void SYSharerViewController::dismissSharer() {
    auto keep = sharedFromThis<SYSharerViewController>();
    removeMask();
    auto navigation = std::dynamic_pointer_cast<SYNavigationController>(navigationController());
    if (presentedViewController()) dismissViewControllerAnimated(false);
    if (navigation && navigation->presentedViewController()) navigation->dismissViewControllerAnimated(false);
    finishSharing_ = true;
    if (!navigation) return;
    if (navigation->viewControllers().size() == 1) navigation->cancelButtonClicked(nullptr);
    else navigation->dismissViewControllerAnimated(true);
}
