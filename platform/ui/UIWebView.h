#pragma once
// UIWebView: a view that shows a web page. It loads a request (with its
// header fields), or an HTML text with a base URL for its relative links;
// it keeps a back/forward history, can stop and reload, evaluates script
// expressions in the page, and tells its delegate (UIWebViewDelegate.h)
// about every navigation: asked first, then started, then finished or failed.
//
// The page itself comes from a back end (WebViewBackend.h): the headless one
// unless a host installed another with setBackendFactory (the desktop host
// puts a real browser engine where the view is).
//
// Ownership: the delegate is held weakly. While a delegate call runs, the
// view keeps itself alive, so a delegate may drop the view from inside it.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/UIView.h"
#include "platform/ui/UIWebViewDelegate.h"

class NSError;
class NSURL;
class NSURLRequest;
class WebViewBackend;

enum UIDataDetectorTypes : unsigned long {
    UIDataDetectorTypeNone = 0,
    UIDataDetectorTypePhoneNumber = 1ul << 0,
    UIDataDetectorTypeLink = 1ul << 1,
    UIDataDetectorTypeAll = ~0ul,
};

class UIWebView : public UIView {
public:
    using BackendFactory = std::function<std::unique_ptr<WebViewBackend>(UIWebView& webView)>;

    UIWebView();
    explicit UIWebView(CGRect frame);
    ~UIWebView() override;

    std::shared_ptr<UIWebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIWebViewDelegate>& delegate) { delegate_ = delegate; }

    void loadRequest(const std::shared_ptr<NSURLRequest>& request);
    // Shows `html` as a page whose relative links resolve against `baseURL`
    // (may be nullptr: "about:blank").
    void loadHTMLString(const std::string& html, const std::shared_ptr<NSURL>& baseURL);
    // Stops the load under way; it ends with didFailLoadWithError (-999).
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const;
    // The request of the main document; nullptr before the first load.
    std::shared_ptr<NSURLRequest> request() const;

    // The result of the script as text; "" for a script without a result
    // (or, headless, one the simple evaluator does not understand, which it logs).
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales);
    UIDataDetectorTypes dataDetectorTypes() const { return dataDetectorTypes_; }
    void setDataDetectorTypes(UIDataDetectorTypes types) { dataDetectorTypes_ = types; }

    // The view that holds the page, filling the web view (made on first use).
    std::shared_ptr<UIView> scrollView();

    void drawRect(CGRect rect) override;

    // Chooses the back end of web views made from now on; nullptr restores the headless one.
    static void setBackendFactory(BackendFactory factory);

    // ---- For back ends: the news of their page, passed on to the delegate ----
    bool backendShouldStartLoad(const std::shared_ptr<NSURLRequest>& request, UIWebViewNavigationType type);
    void backendDidStartLoad();
    void backendDidFinishLoad();
    void backendDidFailLoad(const std::shared_ptr<NSError>& error);

    // A strong reference that a back end holds across its delegate calls,
    // so that neither the view nor the back end goes while it still runs.
    std::shared_ptr<UIView> keepAlive();

private:

    std::weak_ptr<UIWebViewDelegate> delegate_;
    std::unique_ptr<WebViewBackend> backend_;
    std::shared_ptr<UIView> scrollView_;
    bool scalesPageToFit_ = false;
    UIDataDetectorTypes dataDetectorTypes_ = UIDataDetectorTypePhoneNumber;
};
