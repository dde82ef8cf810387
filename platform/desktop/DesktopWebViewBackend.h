#pragma once
// DesktopWebViewBackend: the web view's page in the browser engine
// (WebKitGTK), shown by the desktop host over the web view's place. Scripts
// run for real; the engine's navigation-policy decisions become the
// delegate's should-start question (links clicked, forms submitted, back and
// forward, reloads; everything else, redirects included, as Other), and its
// load events become did-start, did-finish and did-fail, with the engine's
// errors turned into the platform's codes (NSURLErrorDomain for transport
// failures and cancellation, WebKitErrorDomain 102 for a refused redirect).
//
// The engine loads with its own network stack and cookie store: the URL
// loading stand-in's cookies are not shared with it. Requests carry their
// header fields; a request body is not sent (GET only).
//
// Main thread only; owned by its UIWebView. stringByEvaluatingJavaScript
// waits for the engine's answer by turning GLib's main loop (for at most
// five seconds), as the platform's call blocks.

#include <memory>
#include <string>

#include "platform/ui/WebViewBackend.h"

typedef struct _GtkWidget GtkWidget;
class UIWebView;

class DesktopWebViewBackend final : public WebViewBackend {
public:
    explicit DesktopWebViewBackend(UIWebView& webView);
    ~DesktopWebViewBackend() override;

    void loadRequest(const std::shared_ptr<NSURLRequest>& request) override;
    void loadHTMLString(const std::string& html, const std::shared_ptr<NSURL>& baseURL) override;
    void stopLoading() override;
    void reload() override;
    void goBack() override;
    void goForward() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    bool isLoading() const override;
    std::shared_ptr<NSURLRequest> request() const override { return request_; }
    std::string evaluateScript(const std::string& script) override;

    GtkWidget* widget() const { return widget_; }

    // For the engine's signals.
    struct Signals;

private:
    UIWebView& webView_;
    GtkWidget* widget_ = nullptr;
    std::shared_ptr<NSURLRequest> request_;
    bool failed_ = false;
};
