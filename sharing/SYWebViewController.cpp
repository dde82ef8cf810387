/*
 * Shows one service page in a web view with a bottom toolbar. loadView builds the views and the
 * Close button. viewDidLoad loads the URL once and tells the core that a share with the service
 * has started. Each viewWillAppear reloads the page and reattaches the controller as the web
 * view's delegate; viewWillDisappear stops loading, stops the spinner and detaches it, so no web
 * view callbacks arrive while the screen is hidden. The toolbar's action button opens a sheet
 * whose first button hands the page currently shown to the system browser.
 */
#include "sharing/SYWebViewController.h"

#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIToolbar.h"
#include "platform/ui/UIWebView.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYNavigationController.h"

SYWebViewController::SYWebViewController(std::shared_ptr<NSURL> url, std::optional<std::string> serviceCode)
    : serviceURL_(std::move(url)), serviceCode_(std::move(serviceCode)) {}

void SYWebViewController::loadView() {
    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame());
    setView(root);
    const CGRect bounds = root->bounds();

    webView_ = std::make_shared<UIWebView>(
        CGRectMake(bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height - kToolbarHeight));
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    webView_->setDelegate(sharedFromThis<SYWebViewController>());
    root->addSubview(webView_);

    tabBar_ = std::make_shared<UIToolbar>(
        CGRectMake(0, bounds.size.height - kToolbarHeight, bounds.size.width, kToolbarHeight));
    tabBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin |
                                 UIViewAutoresizingFlexibleBottomMargin);
    tabBar_->setTintColor(SYCoreController::sharedInstance()->toolBarColor());
    // The button's handler captures a weak pointer, so the toolbar does not keep the controller
    // alive.
    std::weak_ptr<SYWebViewController> weak = sharedFromThis<SYWebViewController>();
    auto action = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAction, shared_from_this(),
                                                    "actionButtonClicked:",
                                                    [weak](const std::shared_ptr<NSObject>& sender, UIEvent*) {
                                                        if (auto strong = weak.lock()) strong->actionButtonClicked(sender);
                                                    });
    tabBar_->setItems({std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFlexibleSpace), action});
    root->addSubview(tabBar_);

    // Close is added only when the navigation controller is the kit's own; any other leaves the
    // right slot empty.
    if (auto navigation = std::dynamic_pointer_cast<SYNavigationController>(navigationController())) {
        navigationItem()->setRightBarButtonItem(navigation->closeItemWithTitle("Close"));
    }

    activityIndicator_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    activityIndicator_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                            UIViewAutoresizingFlexibleTopMargin |
                                            UIViewAutoresizingFlexibleBottomMargin);
    // Because it hides when stopped, stopAnimating in the finish and disappear paths also hides
    // it.
    activityIndicator_->setHidesWhenStopped(true);
}

void SYWebViewController::viewDidLoad() {
    SYBaseViewController::viewDidLoad();
    // A null URL loads nothing, but the share start is still reported, with the service code
    // possibly absent.
    if (serviceURL_) webView_->loadRequest(NSURLRequest::requestWithURL(serviceURL_));
    SYCoreController::sharedInstance()->callDelegateForShareInitiateWithService(serviceCode_);
}

void SYWebViewController::viewWillAppear(bool animated) {
    SYBaseViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false);
    // Coming back to the page shows it afresh.
    webView_->reload();
    // The delegate is set again because viewWillDisappear cleared it.
    webView_->setDelegate(sharedFromThis<SYWebViewController>());
}

void SYWebViewController::viewWillDisappear(bool animated) {
    SYBaseViewController::viewWillDisappear(animated);
    activityIndicator_->stopAnimating();
    webView_->stopLoading();
    webView_->setDelegate(nullptr);
}

void SYWebViewController::webViewDidStartLoad(UIWebView& webView) {
    const CGRect frame = webView.frame();
    // The spinner is centred on the web view's size; this matches the web view's centre only
    // because the web view sits at the root's origin.
    activityIndicator_->setCenter(CGPointMake(frame.size.width / 2, frame.size.height / 2));
    // It is added on each load start; adding an existing subview again only brings it to the
    // front.
    view()->addSubview(activityIndicator_);
    activityIndicator_->startAnimating();
}

void SYWebViewController::webViewDidFinishLoad(UIWebView&) { activityIndicator_->stopAnimating(); }

bool SYWebViewController::shouldStartLoadWithRequest(UIWebView&, const std::shared_ptr<NSURLRequest>&,
                                                     UIWebViewNavigationType) {
    return true;
}

void SYWebViewController::actionButtonClicked(const std::shared_ptr<NSObject>&) {
    auto sheet = std::make_shared<UIActionSheet>("", sharedFromThis<SYWebViewController>(), "Cancel", "",
                                                 std::vector<std::string>{"Open in Safari"});
    sheet->setActionSheetStyle(UIActionSheetStyleBlackOpaque);
    sheet->showInView(view());
}

void SYWebViewController::actionSheetClickedButtonAtIndex(UIActionSheet&, long buttonIndex) {
    // Only index 0 opens the page; any other index, Cancel included, does nothing.
    if (buttonIndex != 0) return;
    // The page shown now, after whatever the user followed on it.
    auto request = webView_->request();
    // Before the first load the request or its URL can be null, and then nothing is opened.
    if (request && request->URL()) UIApplication::sharedApplication()->openURL(request->URL());
}
