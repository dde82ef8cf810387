#pragma once
// SYWebViewController: shows the sharing service's page for one service (the
// forward page the core builds) in a web view, inside the kit's navigation
// controller. The user completes the share on that page; the screen only
// shows it, offers to open the page shown now in the system browser, and
// closes through the navigation controller's Close.
//
// Every navigation inside the page is allowed. A page that fails to load
// leaves the activity indicator running; nothing else is reported.
//
// Main thread only; made with std::make_shared. It is its web view's
// delegate (held weakly by the view) and holds its views strongly.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIWebViewDelegate.h"
#include "sharing/SYBaseViewController.h"

class NSURL;
class UIActivityIndicatorView;
class UIToolbar;
class UIWebView;

class SYWebViewController : public SYBaseViewController, public UIActionSheetDelegate, public UIWebViewDelegate {
public:
    static constexpr CGFloat kToolbarHeight = 44.0;

    explicit SYWebViewController(std::shared_ptr<NSURL> url, std::optional<std::string> serviceCode = std::nullopt);

    const std::shared_ptr<NSURL>& serviceURL() const { return serviceURL_; }
    const std::optional<std::string>& serviceCode() const { return serviceCode_; }
    const std::shared_ptr<UIWebView>& aTWebView() const { return webView_; }
    const std::shared_ptr<UIToolbar>& tabBar() const { return tabBar_; }
    const std::shared_ptr<UIActivityIndicatorView>& activityIndicator() const { return activityIndicator_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void actionButtonClicked(const std::shared_ptr<NSObject>& sender);
    void actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, long buttonIndex) override;

    bool shouldStartLoadWithRequest(UIWebView& webView, const std::shared_ptr<NSURLRequest>& request,
                                    UIWebViewNavigationType navigationType) override;
    void webViewDidStartLoad(UIWebView& webView) override;
    void webViewDidFinishLoad(UIWebView& webView) override;

private:
    std::shared_ptr<NSURL> serviceURL_;
    std::optional<std::string> serviceCode_;
    std::shared_ptr<UIWebView> webView_;
    std::shared_ptr<UIToolbar> tabBar_;
    std::shared_ptr<UIActivityIndicatorView> activityIndicator_;
};
