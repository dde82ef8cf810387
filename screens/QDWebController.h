#pragma once
// QDWebController: the application's own web browser, a full-screen modal
// screen with a top bar (done, back, forward, the page's title, reload or
// stop in one place, page actions) over a web view. Whoever wants a page
// shown posts "OpenInEmbeddedWebView"; the application delegate presents one
// browser and hands it the request. The browser never closes itself: "done"
// asks its delegate (webControllerWillClose), which dismisses it.
//
// Only http and https pages are navigated to (and "about:blank", the base
// of a page given as text); any other address a page or a caller offers is
// refused. The page actions open the address in the desktop's browser (http
// and https only), copy it, or open a translation of it here; the
// translation service is https on the host of the setting "translationHost".
//
// Title: empty before the first load, the localized "Loading..." during
// every load, the page's own title after it; a failed load ends like a
// finished one. Back and forward follow the web view's history at every
// navigation decision, start and end of a load.
//
// Ownership: the delegate, the web view's and the sheet's delegates are
// weak. Made through create(); main thread only.

#include <memory>
#include <string>

#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebViewDelegate.h"

class NSURL;
class NSURLRequest;
class QDWebController;
class UIButton;
class UILabel;
class UIWebView;

class QDWebControllerDelegate {
public:
    virtual ~QDWebControllerDelegate() = default;
    virtual void webControllerWillClose(QDWebController& controller) = 0;
};

class QDWebController : public UIViewController, public UIWebViewDelegate, public UIActionSheetDelegate {
public:
    // A browser that will load `request` (none: an empty page) once its view exists.
    static std::shared_ptr<QDWebController> create(const std::shared_ptr<NSURLRequest>& request = nullptr);
    static std::shared_ptr<QDWebController> createWithURL(const std::shared_ptr<NSURL>& url);
    ~QDWebController() override;

    // Stores the request and, once the view exists, loads it (nullptr stops loading).
    void openRequest(const std::shared_ptr<NSURLRequest>& request);
    void openURL(const std::shared_ptr<NSURL>& url);
    void openHTMLString(const std::string& html, const std::shared_ptr<NSURL>& baseURL);
    // The address being loaded, else the one shown.
    std::shared_ptr<NSURL> URL() const;
    void setTitle(std::string title) override;

    // The bar's actions.
    void donePressed();
    void didTapBackButton();
    void didTapForwardButton();
    void didTapRefreshButton();
    void didTapStopButton();
    void didTapShareButton();
    // Adds the page actions to the browser's own sheet; answering false shows no sheet.
    virtual bool shouldPresentActionSheet(UIActionSheet& actionSheet);

    void updateToolbarWithOrientation(UIInterfaceOrientation orientation);
    void updateWebViewFrame();
    // The bar's height for an orientation.
    static CGFloat toolbarHeight(UIInterfaceOrientation orientation);
    // Whether the browser goes to an address at all.
    static bool isNavigableURL(const std::shared_ptr<NSURL>& url);
    // The translation page of a page address for a language.
    static std::shared_ptr<NSURL> translationURL(const std::shared_ptr<NSURL>& page, const std::string& language);

    // Controller life.
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override;
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;

    // The web view's news.
    bool shouldStartLoadWithRequest(UIWebView& webView, const std::shared_ptr<NSURLRequest>& request,
                                    UIWebViewNavigationType navigationType) override;
    void webViewDidStartLoad(UIWebView& webView) override;
    void webViewDidFinishLoad(UIWebView& webView) override;
    void didFailLoadWithError(UIWebView& webView, const std::shared_ptr<NSError>& error) override;

    // The page actions sheet's choices.
    void actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, long buttonIndex) override;
    void actionSheetDidDismissWithButtonIndex(UIActionSheet& actionSheet, long buttonIndex) override;

    std::shared_ptr<QDWebControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QDWebControllerDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<UIWebView>& webView() const { return webView_; }
    const std::shared_ptr<UIActionSheet>& actionSheet() const { return actionSheet_; }
    const std::shared_ptr<NSURL>& actionSheetURL() const { return actionSheetURL_; }
    const std::shared_ptr<NSURL>& loadingURL() const { return loadingURL_; }
    const std::shared_ptr<NSURLRequest>& loadRequest() const { return loadRequest_; }
    const std::shared_ptr<UIView>& headerView() const { return headerView_; }
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIButton>& doneButton() const { return doneButton_; }
    const std::shared_ptr<UIButton>& backButton() const { return backButton_; }
    const std::shared_ptr<UIButton>& forwardButton() const { return forwardButton_; }
    const std::shared_ptr<UIButton>& refreshButton() const { return refreshButton_; }
    const std::shared_ptr<UIButton>& stopButton() const { return stopButton_; }
    const std::shared_ptr<UIButton>& actionButton() const { return actionButton_; }

protected:
    QDWebController();

private:
    std::shared_ptr<UIButton> makeImageButton(const std::string& imageName, const std::string& label,
                                              void (QDWebController::*action)());
    void updateHistoryButtons();
    // Reload shown and stop hidden when idle; the other way round while loading.
    void showLoading(bool loading);
    void loadEnded();
    // The top of the bar: under the status-bar band on the newer system.
    static CGFloat barTop();
    void forgetActionSheet();

    std::weak_ptr<QDWebControllerDelegate> delegate_;
    std::shared_ptr<UIWebView> webView_;
    std::shared_ptr<UIActionSheet> actionSheet_;
    std::shared_ptr<UIButton> doneButton_;
    std::shared_ptr<UIButton> backButton_;
    std::shared_ptr<UIButton> forwardButton_;
    std::shared_ptr<UIButton> refreshButton_;
    std::shared_ptr<UIButton> stopButton_;
    std::shared_ptr<UIButton> actionButton_;
    std::shared_ptr<NSURL> actionSheetURL_;
    std::shared_ptr<NSURL> loadingURL_;
    std::shared_ptr<NSURLRequest> loadRequest_;
    std::shared_ptr<UIView> headerView_;
    std::shared_ptr<UILabel> titleLabel_;
};
