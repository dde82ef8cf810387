#pragma once
// WebViewBackend: the engine behind one UIWebView. The web view forwards its
// loading calls here and the back end reports navigation decisions and load
// progress back through the web view (UIWebView's "for back ends" members),
// which passes them on to the delegate.
//
// Two back ends exist: the headless one (HeadlessWebViewBackend, in this
// library: URL loading, an HTML parser, the page's text drawn into the view)
// and the desktop host's, on a real browser engine placed over the view.
// UIWebView::setBackendFactory chooses which one new web views get.
//
// Ownership and threading: the web view owns its back end (unique_ptr) and
// outlives it; the back end keeps a plain reference to the web view. Main
// thread only.

#include <memory>
#include <string>

#include "platform/graphics/CGGeometry.h"

class NSURL;
class NSURLRequest;

class WebViewBackend {
public:
    virtual ~WebViewBackend() = default;

    virtual void loadRequest(const std::shared_ptr<NSURLRequest>& request) = 0;
    virtual void loadHTMLString(const std::string& html, const std::shared_ptr<NSURL>& baseURL) = 0;
    virtual void stopLoading() = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual bool isLoading() const = 0;
    // The request of the main document shown (or being loaded); nullptr before any.
    virtual std::shared_ptr<NSURLRequest> request() const = 0;
    // The script's result as text; "" when it has none or is not understood.
    virtual std::string evaluateScript(const std::string& script) = 0;
    virtual void setScalesPageToFit(bool scales) { (void)scales; }

    // Draws the page into the current context, in the view's bounds (a back
    // end whose page is shown elsewhere draws nothing).
    virtual void draw(CGRect bounds) { (void)bounds; }
};
