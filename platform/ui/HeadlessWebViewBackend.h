#pragma once
// HeadlessWebViewBackend: the web view's page without a browser engine. It
// loads the main document through URL loading (NSURLConnection on the main
// run loop, in the common modes, so cookies, redirects and the URL cache
// behave as for any other load), parses it with the HTML parser
// (WebPageDocument), keeps the back/forward history, follows links and
// submits forms when the page is clicked through a script, and draws the
// page's text into the view. Sub-resources (images, scripts, styles) are
// not loaded and scripts in pages do not run.
//
// Every navigation asks the delegate first (redirects with type Other); a
// refused redirect ends the load with WebKitErrorDomain 102, a replaced or
// stopped load with NSURLErrorCancelled (-999), a transport failure with
// the connection's NSURLErrorDomain error. History grows when a page has
// finished loading; a failed load leaves it as it was.
//
// Scripts: a small evaluator answers the expressions the application uses
// ("document.title", "document.getElementById('ID').innerHTML") and a few
// that tests drive pages with ("document.getElementById('ID').click()",
// "location.href", "document.body.innerText"); anything else answers "" and
// is logged as unsupported.
//
// Main thread only; owned by its UIWebView (WebViewBackend.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIWebViewDelegate.h"
#include "platform/ui/WebViewBackend.h"

class NSURLConnection;
class UIWebView;
class WebPageDocument;
struct WebPageActivation;

class HeadlessWebViewBackend final : public WebViewBackend {
public:
    explicit HeadlessWebViewBackend(UIWebView& webView);
    ~HeadlessWebViewBackend() override;

    void loadRequest(const std::shared_ptr<NSURLRequest>& request) override;
    void loadHTMLString(const std::string& html, const std::shared_ptr<NSURL>& baseURL) override;
    void stopLoading() override;
    void reload() override;
    void goBack() override;
    void goForward() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    bool isLoading() const override { return loading_; }
    std::shared_ptr<NSURLRequest> request() const override { return request_; }
    std::string evaluateScript(const std::string& script) override;
    void draw(CGRect bounds) override;

    // A page larger than this fails with NSURLErrorDataLengthExceedsMaximum.
    static constexpr std::size_t kMaximumPageBytes = 32u << 20;

    // For the connection's delegate.
    class Loader;
    void loaderWillRedirect(const std::shared_ptr<NSURLRequest>& request, bool& follow);
    void loaderFinished(const std::string& bytes, const std::optional<std::string>& encoding,
                        const std::shared_ptr<NSURL>& URL, bool isHTML);
    void loaderFailed(const std::shared_ptr<NSError>& error);

private:
    struct HistoryEntry {
        std::shared_ptr<NSURLRequest> request;
        // A page given as text (loadHTMLString) is shown again from it.
        std::optional<std::string> html;
    };
    struct Navigation {
        HistoryEntry entry;
        UIWebViewNavigationType type = UIWebViewNavigationTypeOther;
        std::optional<std::size_t> historyIndex;  // set when moving within the history
    };

    void navigate(Navigation navigation);
    // Ends the load under way, if any, telling the delegate it was cancelled;
    // returns the generation it ended on (0 when nothing was loading).
    uint64_t interruptLoad();
    void cancelConnection();
    void activate(const WebPageActivation& activation);
    std::shared_ptr<NSURL> resolve(const std::string& href) const;

    UIWebView& webView_;
    std::shared_ptr<Loader> loader_;
    std::shared_ptr<NSURLConnection> connection_;
    std::optional<Navigation> pending_;
    bool loading_ = false;
    // Counts navigations, so that a late completion of a replaced one is dropped.
    uint64_t generation_ = 0;
    // Counts navigation questions, so that one asked from inside another wins.
    uint64_t questions_ = 0;
    std::shared_ptr<NSURLRequest> request_;
    std::unique_ptr<WebPageDocument> document_;
    std::shared_ptr<NSURL> pageURL_;
    std::vector<HistoryEntry> history_;
    std::optional<std::size_t> historyIndex_;
};
