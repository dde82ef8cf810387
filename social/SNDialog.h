#pragma once
// SNDialog: the social network's in-app web dialog. A bordered view laid over
// the application's normal-level window holds a web view that loads one
// dialog page (a feed post, an app request, a login page); the page ends the
// dialog by navigating to a "fbconnect:" URL: "fbconnect://cancel..." cancels
// it (or, with "error_code=", fails it), any other "fbconnect:" URL (the pages
// use "fbconnect://success") completes it. The outcome goes to the delegate,
// then the dialog fades out and leaves the window.
//
// Navigation: the page moves in place only within the network's secure web
// hosts (and to the URL it was loaded with); links the user taps, and pages
// elsewhere, are handed to the desktop browser instead, unless the delegate
// declines.
//
// A dialog ends once: the first of success, cancel, error URL, load failure
// or close button reports and dismisses; anything after that is ignored.
// While it reports, the dialog keeps itself alive, so a delegate may drop it.
// The delegate is held weakly. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/CGAffineTransform.h"
#include "platform/ui/UIInterfaceOrientation.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWebViewDelegate.h"

class NSError;
class NSURL;
class SNDialog;
class SNFrictionlessRequestSettings;
class UIActivityIndicatorView;
class UIButton;
class UIWebView;

// The error domain of failures the dialog page reports in its cancel URL.
inline constexpr const char* SNDialogPageErrorDomain = "facebookErrDomain";

// What a dialog tells about its outcome; every method is optional and called on the main thread.
class SNDialogDelegate {
public:
    virtual ~SNDialogDelegate() = default;
    // The page reached a success URL.
    virtual void dialogCompleteWithUrl(const std::shared_ptr<NSURL>& url) { (void)url; }
    // The page reached a cancel URL without an error code (nullptr: the close button).
    virtual void dialogDidNotCompleteWithUrl(const std::shared_ptr<NSURL>& url) { (void)url; }
    virtual void dialogDidComplete(SNDialog& dialog) { (void)dialog; }
    virtual void dialogDidNotComplete(SNDialog& dialog) { (void)dialog; }
    // An error code in the cancel URL, a failed page load, or showing refused.
    virtual void dialogDidFailWithError(SNDialog& dialog, const std::shared_ptr<NSError>& error) {
        (void)dialog, (void)error;
    }
    // A URL is about to go to the desktop browser; false keeps it from going.
    virtual bool dialogShouldOpenURLInExternalBrowser(SNDialog& dialog, const std::shared_ptr<NSURL>& url) {
        (void)dialog, (void)url;
        return true;
    }
};

class SNDialog : public UIView, public UIWebViewDelegate {
protected:
    struct Passkey {};

public:
    // Drawing constants.
    static constexpr CGFloat kBorderWidth = 10;
    static constexpr double kTransitionDuration = 0.3;

    explicit SNDialog(Passkey);
    ~SNDialog() override;

    // An empty dialog (zero frame) with its web view, close button and spinner.
    static std::shared_ptr<SNDialog> create();
    // A dialog for the page `serverURL` with the query `params`; an invisible
    // one shows itself only once its page has loaded.
    static std::shared_ptr<SNDialog> create(std::string serverURL, Value params, bool isViewInvisible,
                                            std::shared_ptr<SNFrictionlessRequestSettings> frictionlessSettings,
                                            const std::shared_ptr<SNDialogDelegate>& delegate);

    std::shared_ptr<SNDialogDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SNDialogDelegate>& delegate) { delegate_ = delegate; }
    const Value& params() const { return params_; }
    void setParams(Value params) { params_ = std::move(params); }
    const std::string& serverURL() const { return serverURL_; }
    void setServerURL(std::string serverURL) { serverURL_ = std::move(serverURL); }
    const std::shared_ptr<NSURL>& loadingURL() const { return loadingURL_; }
    const std::shared_ptr<UIWebView>& webView() const { return webView_; }
    const std::shared_ptr<UIButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<UIActivityIndicatorView>& spinner() const { return spinner_; }
    const std::shared_ptr<UIView>& modalBackgroundView() const { return modalBackgroundView_; }
    bool isViewInvisible() const { return isViewInvisible_; }
    bool everShown() const { return everShown_; }
    bool showingKeyboard() const { return showingKeyboard_; }
    UIInterfaceOrientation orientation() const { return orientation_; }
    const std::shared_ptr<SNFrictionlessRequestSettings>& frictionlessSettings() const { return frictionlessSettings_; }

    // Lays the dialog out, starts loading and (unless invisible) animates it in.
    void show();
    void load();
    void loadURL(const std::string& serverURL, const Value& params);
    // serverURL?key=value&... with the values URL-encoded and the keys as they
    // are, in the dictionary's order; the plain base for no parameters.
    static std::shared_ptr<NSURL> generateURL(const std::string& baseURL, const Value& params);
    // The value after the first `needle` ("error_code=") in `url`, percent
    // escapes replaced, up to the next "&"; nullopt when the needle is missing
    // or is preceded by anything but "?", "&" or "#".
    static std::optional<std::string> getStringFromUrl(const std::string& url, const std::string& needle);
    static bool testBoolUrlParam(const NSURL& url, const std::string& needle);

    void dismissWithSuccess(bool success, bool animated);
    void dismissWithError(const std::shared_ptr<NSError>& error, bool animated);
    // The page's outcomes; subclasses (the login dialog) replace them.
    virtual void dialogDidSucceed(const std::shared_ptr<NSURL>& url);
    virtual void dialogDidCancel(const std::shared_ptr<NSURL>& url);
    // The close button.
    void cancel();
    virtual void dialogWillAppear() {}
    virtual void dialogWillDisappear() {}
    void dialogSuccessHandleFrictionlessResponses(const NSURL& url);

    // The rotation of the status bar's orientation, applied to the dialog.
    static CGAffineTransform transformForOrientation();
    void drawRect(CGRect rect) override;

    // Web view delegate.
    bool shouldStartLoadWithRequest(UIWebView& webView, const std::shared_ptr<NSURLRequest>& request,
                                    UIWebViewNavigationType navigationType) override;
    void webViewDidFinishLoad(UIWebView& webView) override;
    void didFailLoadWithError(UIWebView& webView, const std::shared_ptr<NSError>& error) override;

    // Notification handlers.
    void deviceOrientationDidChange(const NSNotification& notification);
    void keyboardWillShow(const NSNotification& notification);
    void keyboardWillHide(const NSNotification& notification);

protected:
    // Builds the subviews; runs once the dialog is shared.
    void commonInit();
    // The dialog base's handling of a failed load, for subclasses that add to
    // it: true when the failure ended the dialog (reported and dismissed).
    bool handleLoadFailure(const std::shared_ptr<NSError>& error);
    // False once an outcome was reported: the caller must then do nothing more.
    bool beginEnding();

private:
    void sizeToFitOrientation(bool transform);
    bool shouldRotateToOrientation(UIInterfaceOrientation orientation) const;
    void updateWebOrientation();
    void showWebView();
    void showSpinner();
    void hideSpinner();
    void bounce1AnimationStopped();
    void bounce2AnimationStopped();
    void dismiss(bool animated);
    void postDismissCleanup();
    void addObservers();
    void removeObservers();
    // Whether a page of `url` may load inside the dialog.
    static bool isNetworkPage(const NSURL& url);
    void openInExternalBrowser(const std::shared_ptr<NSURL>& url);

    std::weak_ptr<SNDialogDelegate> delegate_;
    Value params_ = Value::dictionary();
    std::string serverURL_;
    std::shared_ptr<NSURL> loadingURL_;
    std::shared_ptr<UIWebView> webView_;
    std::shared_ptr<UIActivityIndicatorView> spinner_;
    std::shared_ptr<UIButton> closeButton_;
    UIInterfaceOrientation orientation_ = UIInterfaceOrientationPortrait;
    bool showingKeyboard_ = false;
    bool isViewInvisible_ = false;
    std::shared_ptr<SNFrictionlessRequestSettings> frictionlessSettings_;
    std::shared_ptr<UIView> modalBackgroundView_;
    bool everShown_ = false;
    bool ended_ = false;
    std::vector<NSNotificationToken> observers_;
};
