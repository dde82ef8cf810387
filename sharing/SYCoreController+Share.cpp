// The dispatch half of SYCoreController: a request to share (straight to one
// service, or through the menu) becomes a screen, presented modally, in a
// popover or from a host controller on the main window.

#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIPopoverArrowDirection.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"
#include "sharing/SYAllServicesViewController.h"
#include "sharing/SYButton.h"
#include "sharing/SYContainerViewController.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYFavouriteListViewController.h"
#include "sharing/SYGenericUtility.h"
#include "sharing/SYNavigationController.h"
#include "sharing/SYPopoverViewController.h"
#include "sharing/SYSharerViewController.h"
#include "sharing/SYSplitViewController.h"
#include "sharing/SYWebViewController.h"

namespace {

// Only the fields given are added. E.g. result("Error", 401, "Network error") gives Status
// "Error", StatusCode 401 and Description "Network error"; result("Error") gives Status alone.
Value result(const char* status, std::optional<long> code = std::nullopt,
             std::optional<std::string> description = std::nullopt) {
    Value answer = Value::dictionary({{"Status", std::string(status)}});
    if (code) answer.set("StatusCode", Value(*code));
    if (description) answer.set("Description", Value(*description));
    return answer;
}

// Any other item type gives null, and each caller checks for it.
SYItemPtr makeItem(const std::string& url, const std::shared_ptr<UIImage>& image, int itemType) {
    if (itemType == SYItemTypeURL) return SYItem::itemWithShareURL(url);
    if (itemType == SYItemTypeImage) return SYItem::itemWithShareImage(image);
    return nullptr;
}

}  // namespace

// A true answer sends shareViewControllerFor to the sharer screen instead of a web page. mailto
// always qualifies; twitter and facebook qualify only while the core's matching flag is on.
bool SYCoreController::nonOExchangeService(const std::string& serviceCode) {
    if (serviceCode == "mailto") return true;
    auto core = sharedInstance();
    if (serviceCode == "twitter") return core->useTwitterOAuth();
    if (serviceCode == "facebook") return core->useFBConnect();
    return false;
}

// A code missing from the store answers false, and only a stored value of exactly 1 counts. The
// blacklist check below accepts any non-zero value.
bool SYCoreController::doesSupportImageSharing(const std::string& serviceCode) {
    auto service =
        SYAllServicesViewController::serviceObjectForCode(serviceCode, sharedInstance()->managedObjectContext());
    return service && service->valueForKey("SupportsImageSharing").integerValue() == 1;
}

bool SYCoreController::isServiceBlackListed(const std::string& serviceCode) {
    auto service =
        SYAllServicesViewController::serviceObjectForCode(serviceCode, sharedInstance()->managedObjectContext());
    return service && service->valueForKey("IsBlackListed").integerValue() != 0;
}

namespace {

// The sharing service counts a share when the request reaches it; nothing of
// its answer is kept, and the connection ends as soon as the answer begins.
class ShareTrackingPing final : public NSObject, public NSURLConnectionDelegate {
public:
    // The ping is held only by the connection it was given, so self keeps it alive through the
    // cancel.
    void didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>&) override {
        auto self = sharedFromThis<ShareTrackingPing>();  // the connection lets go of us as it is cancelled
        connection.cancel();
    }
    // Body bytes that slip in before the cancel are ignored.
    void didReceiveData(NSURLConnection&, const NSData&) override {}
};

}  // namespace

// Returns null for a null item or when offline. Every image item, and every service
// nonOExchangeService accepts, goes to the sharer screen. Other URL items get a web page built
// from the generated URL.
std::shared_ptr<UIViewController> SYCoreController::shareViewControllerFor(const SYItemPtr& item,
                                                                           const std::string& serviceCode) {
    if (!item || !SYGenericUtility::isConnected()) return nullptr;
    auto core = sharedInstance();
    std::shared_ptr<UIViewController> controller;
    if (!nonOExchangeService(serviceCode) && item->type() != SYItemTypeImage) {
        auto url = core->generateURLWithItem(*item, serviceCode, false);
        // A text that forms no URL has no page to show.
        if (!url) return nullptr;
        controller = std::make_shared<SYWebViewController>(url, serviceCode);
    } else {
        // Only URL items send the counting request; image items build the URL but never use it.
        auto trackingURL = core->generateURLWithItem(*item, serviceCode, true);
        // The sharing service counts the share; its answer does not matter.
        if (item->type() == SYItemTypeURL && trackingURL) {
            NSURLConnection::connectionWithRequest(NSURLRequest::requestWithURL(trackingURL),
                                                   std::make_shared<ShareTrackingPing>());
        }
        controller = std::make_shared<SYSharerViewController>(serviceCode, item);
    }
    // The title comes from the stored service name when the code is in the store; otherwise the
    // controller keeps its own.
    if (auto service = SYAllServicesViewController::serviceObjectForCode(serviceCode, core->managedObjectContext())) {
        controller->setTitle(service->valueForKey("Name").stringValue());
    }
    return controller;
}

// Checks run in a fixed order. A blacklisted service fails first, with 310 and no alert. Image
// items then fail with 402 for a missing image, or with 403 when the service does not support
// images. Any failure to build a screen gives 401. Success returns 100 after the screen is
// presented.
Value SYCoreController::shareItem(const std::string& url, const std::shared_ptr<UIImage>& image, int itemType,
                                  const std::string& serviceCode, const std::string& title,
                                  const std::string& description) {
    if (isServiceBlackListed(serviceCode)) return result("Error", 310, "The required service is blacklisted");
    SYItemPtr item;
    if (itemType == SYItemTypeURL) {
        item = SYItem::itemWithShareURL(url);
    } else if (itemType == SYItemTypeImage) {
        if (!image) {
            showAlertWithMessage("Missing image data");
            return result("Error", 402, "Missing image data");
        }
        if (!doesSupportImageSharing(serviceCode)) {
            const std::string message = "This service doesnot support image sharing through Sharely SDK";
            showAlertWithMessage(message);
            return result("Error", 403, message);
        }
        item = SYItem::itemWithShareImage(image);
    }
    // An item type that is neither URL nor image leaves item null, and that gets the bare error
    // with no code.
    if (!item) {
        showAlertWithMessage(std::nullopt);
        return result("Error");
    }
    item->setTitle(title);
    item->setDescription(description);
    auto controller = shareViewControllerFor(item, serviceCode);
    // A null controller may also come from an unusable share URL, yet it is reported as a network
    // error.
    if (!controller) {
        showAlertWithMessage("Network error");
        return result("Error", 401, "Network error");
    }
    // Both paths end in presentViewController, so the device only chooses which name is called.
    if (SYGenericUtility::isiPad()) presentViewControllerForIPad(controller, item);
    else presentViewControllerForIPhone(controller, item);
    return result("Success", 100);
}

void SYCoreController::showMenuForItem(const std::string& url, const std::shared_ptr<UIImage>& image, int itemType,
                                       CGRect frame, const std::string& title, const std::string& description) {
    auto item = makeItem(url, image, itemType);
    // An unknown item type shows nothing and reports nothing.
    if (!item) return;
    item->setTitle(title);
    item->setDescription(description);
    showMenuForItem(item, frame);
}

void SYCoreController::showMenuForItem(const SYItemPtr& item, CGRect popoverFrame) {
    auto menu = std::make_shared<SYFavouriteListViewController>(item->type());
    menu->loadDataAndReloadTable();
    // A popover is used only on a tablet with a non-null frame; CGRectNull asks for the modal path
    // even there.
    if (!CGRectIsNull(popoverFrame) && SYGenericUtility::isiPad()) {
        presentViewControllerInPopover(menu, item, popoverFrame);
    } else {
        presentViewControllerForIPhone(menu, item);
    }
}

std::shared_ptr<SYButton> SYCoreController::showSharelyButtonInView(const std::shared_ptr<UIView>& view, CGRect frame,
                                                                    const std::string& url,
                                                                    const std::shared_ptr<UIImage>& image, int itemType,
                                                                    const std::string& title,
                                                                    const std::string& description) {
    // The button is made even without an item; tapping it then shows nothing.
    auto item = makeItem(url, image, itemType);
    if (item) {
        item->setTitle(title);
        item->setDescription(description);
    }
    auto button = SYButton::create(frame, item);
    button->addTarget(sharedFromThis<SYCoreController>(), "onSharelyButtonClicked:",
                      &SYCoreController::onSharelyButtonClicked, UIControlEventTouchUpInside);
    // Without a view, the button is returned unattached for the caller to place.
    if (view) view->addSubview(button);
    return button;
}

void SYCoreController::onSharelyButtonClicked(const std::shared_ptr<SYButton>& sender) {
    // Without a sender the zero rectangle (not the null one): a popover at
    // the window's origin on a tablet.
    CGRect rect = CGRectZero;
    // A null target view converts into window coordinates, as presentViewControllerInPopover
    // expects.
    if (sender) rect = sender->convertRectToView(sender->frame(), nullptr);
    if (sender && sender->shareItem()) showMenuForItem(sender->shareItem(), rect);
}

void SYCoreController::showSplitViewMenuForURL(const std::string& url, const std::string& title,
                                               const std::string& description) {
    auto item = SYItem::itemWithShareURL(url);
    item->setTitle(title);
    item->setDescription(description);
    presentMenuInSplitViewWithItem(item);
}

// Does nothing when there is no main window. The host stays in containers_ until
// shouldDismissContainer erases it.
void SYCoreController::presentMenuInSplitViewWithItem(const SYItemPtr& item) {
    auto window = mainWindow();
    if (!window) return;
    auto container = std::make_shared<SYContainerViewController>();
    auto split = std::make_shared<SYSplitViewController>();
    auto navigation = SYNavigationController::create(split, item);
    navigation->setNavigationDelegate(container);
    navigation->setModalPresentationStyle(UIModalPresentationFullScreen);
    container->setContainerDelegate(sharedFromThis<SYCoreController>());
    containers_.push_back(container);
    window->addSubview(container->view());
    container->presentViewController(navigation, true);
}

void SYCoreController::presentViewControllerForIPhone(const std::shared_ptr<UIViewController>& controller,
                                                      const SYItemPtr& item) {
    presentViewController(controller, item);
}

void SYCoreController::presentViewControllerForIPad(const std::shared_ptr<UIViewController>& controller,
                                                    const SYItemPtr& item) {
    presentViewController(controller, item);
}

// The root controller is looked up once and cached. If one exists, the navigation is presented on
// the topmost modal in its chain. Otherwise an invisible host on the main window presents it and
// takes the navigation's dismissal.
void SYCoreController::presentViewController(const std::shared_ptr<UIViewController>& controller,
                                             const SYItemPtr& item) {
    auto navigation = SYNavigationController::create(controller, item);
    navigation->setModalPresentationStyle(UIModalPresentationStyle(modalPresentationStyle_));
    navigation->setModalTransitionStyle(UIModalTransitionStyle(modalTransitionStyle_));
    if (!rootViewController()) setRootViewController();
    if (rootViewController()) {
        topViewController()->presentViewController(navigation, true);
        return;
    }
    auto window = mainWindow();
    if (!window) return;
    auto container = std::make_shared<SYContainerViewController>();
    navigation->setNavigationDelegate(container);
    container->setContainerDelegate(sharedFromThis<SYCoreController>());
    containers_.push_back(container);
    window->addSubview(container->view());
    container->presentViewController(navigation, true);
}

// The menu sits in a plain container controller inside the popover, which also takes the
// navigation's dismissal.
void SYCoreController::presentViewControllerInPopover(const std::shared_ptr<SYFavouriteListViewController>& controller,
                                                      const SYItemPtr& item, CGRect rect) {
    auto window = mainWindow();
    if (!window) return;
    controller->setIsInsidePopover(true);
    auto container = std::make_shared<UIViewController>();
    auto navigation = SYNavigationController::create(controller, item);
    navigation->setIsInsidePopover(true);
    container->addChildViewController(navigation);
    container->view()->addSubview(navigation->view());
    navigation->didMoveToParentViewController(container);

    auto popover = std::make_shared<SYPopoverViewController>(container);
    navigation->setNavigationDelegate(popover);
    popover->setPopoverContentSize(CGSizeMake(SYPopoverViewController::kWidth, SYPopoverViewController::kHeight));
    popover->setDelegate(sharedFromThis<SYCoreController>());
    popover->setAtNavigationController(navigation);
    // A menu shown before goes first; the core keeps one popover at a time.
    if (popoverController_) popoverController_->dismissPopoverAnimated(false);
    popoverController_ = popover;
    // The rectangle is in window coordinates; the window's top view is the
    // one turned with the interface, so the popover is anchored there.
    std::shared_ptr<UIView> anchor = window;
    // The root view is used only when it sits directly in the window; otherwise the popover
    // anchors on the window with the rectangle unchanged.
    if (auto root = window->rootViewController(); root && root->isViewLoaded() && root->view()->superview() == window) {
        anchor = root->view();
        rect = anchor->convertRectFromView(rect, window.get());
    }
    popover->presentPopoverFromRect(rect, anchor, UIPopoverArrowDirectionAny, true);
    navigation->view()->setFrame(CGRectMake(0, 0, SYPopoverViewController::kWidth, SYPopoverViewController::kHeight));
}

// Prefers the key window at normal level, else the first normal-level window in the application's
// list. The controller is the responder after that window's first subview, when that responder is
// a view controller; otherwise the cache is cleared and presentViewController falls back to a
// host.
void SYCoreController::setRootViewController() {
    auto application = UIApplication::sharedApplication();
    std::shared_ptr<UIWindow> window = application->keyWindow();
    if (!window || window->windowLevel() != UIWindowLevelNormal) {
        window.reset();
        for (const auto& candidate : application->windows()) {
            if (candidate->windowLevel() == UIWindowLevelNormal) {
                window = candidate;
                break;
            }
        }
    }
    std::shared_ptr<UIViewController> found;
    // A window without subviews has no controller to present from either.
    if (window && !window->subviews().empty()) {
        found = std::dynamic_pointer_cast<UIViewController>(window->subviews().front()->nextResponder());
    }
    rootViewController_ = found;
}

std::shared_ptr<UIViewController> SYCoreController::topViewController() const {
    auto top = rootViewController();
    while (top && top->modalViewController()) top = top->modalViewController();
    return top;
}

// Comparing identities stops a notice from an older popover clearing the one shown since.
void SYCoreController::popoverControllerDidDismissPopover(UIPopoverController& popoverController) {
    if (popoverController_.get() == &popoverController) popoverController_.reset();
}

void SYCoreController::shouldDismissContainer(SYContainerViewController& container) {
    container.view()->removeFromSuperview();
    container.view()->setBackgroundColor(UIColor::lightGrayColor());
    // Erased by identity. The keep in leaveWindow holds the host until this call returns.
    std::erase_if(containers_, [&](const auto& held) { return held.get() == &container; });
}
