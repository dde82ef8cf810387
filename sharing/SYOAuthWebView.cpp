/*
 * Shows a service's authorize page and turns its end into one call on its delegate. Each
 * navigation passes through shouldStartLoadWithRequest, which refuses a load whose scheme, host,
 * port and path match the delegate's callback URL and reports success with the parsed query. A
 * finished page on the PIN host that has a non-empty "oauth_pin" element, or a load failure other
 * than a stopped or refused load, reports failure. report clears both delegates before calling
 * out, so later page events find no one to tell.
 */
#include "sharing/SYOAuthWebView.h"

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"

namespace {

std::string lowercase(const std::optional<std::string>& text) {
    return text ? NSString::lowercaseString(*text) : std::string();
}

int portOf(const NSURL& url) {
    if (auto port = url.port()) return *port;
    const std::string scheme = lowercase(url.scheme());
    if (scheme == "https") return 443;
    if (scheme == "http") return 80;
    return -1;
}

std::string pathOf(const NSURL& url) {
    std::string path = url.path();
    return path.empty() ? "/" : path;
}

}  // namespace

std::shared_ptr<SYOAuthWebView> SYOAuthWebView::create(CGRect frame) {
    auto view = std::make_shared<SYOAuthWebView>(Passkey{}, frame);
    view->setDelegate(view);
    return view;
}

SYOAuthWebView::SYOAuthWebView(Passkey, CGRect frame) : UIWebView(frame) {
    setDataDetectorTypes(UIDataDetectorTypeNone);
    setScalesPageToFit(true);
    setHidden(true);
}

bool SYOAuthWebView::isCallbackURL(const NSURL& url, const NSURL& callback) {
    return lowercase(url.scheme()) == lowercase(callback.scheme()) && lowercase(url.host()) == lowercase(callback.host()) &&
           portOf(url) == portOf(callback) && pathOf(url) == pathOf(callback) && url.host();
}

// Splits on "&" and keeps pieces with exactly one "="; values stay encoded. "a=1&b&c=2=3&a=4"
// gives {a: "4"}: "b" and "c=2=3" are dropped and the later "a" wins. An empty query yields no
// pairs.
std::map<std::string, std::string> SYOAuthWebView::queryParameters(const std::string& query) {
    std::map<std::string, std::string> pairs;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string piece = query.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = piece.find('=');
        if (equals == std::string::npos || piece.find('=', equals + 1) != std::string::npos) continue;
        pairs[piece.substr(0, equals)] = piece.substr(equals + 1);
    }
    return pairs;
}

bool SYOAuthWebView::shouldStartLoadWithRequest(UIWebView&, const std::shared_ptr<NSURLRequest>& request,
                                                UIWebViewNavigationType) {
    auto delegate = oauthWebDelegate();
    auto callback = delegate ? delegate->authorizeCallbackURL() : nullptr;
    auto url = request ? request->URL() : nullptr;
    // Any load that is not the callback goes ahead as usual.
    if (!callback || !url || !isCallbackURL(*url, *callback)) return true;
    report(true, queryParameters(url->query().value_or("")), nullptr);
    // Refusing the load keeps the callback page itself from ever being fetched.
    return false;
}

void SYOAuthWebView::webViewDidFinishLoad(UIWebView&) {
    setHidden(false);
    auto page = request() ? request()->URL() : nullptr;
    // Only a page on the configured PIN host is checked; an empty host disables the check.
    if (!page || pinPageHost_.empty() || lowercase(page->host()) != NSString::lowercaseString(pinPageHost_)) return;
    if (!stringByEvaluatingJavaScriptFromString("document.getElementById('oauth_pin').innerHTML").empty()) {
        report(false, {}, nullptr);
    }
}

void SYOAuthWebView::didFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>& error) {
    if (error) {
        const long code = error->code();
        // These codes come from loads stopped or refused on purpose, such as the refused callback
        // load, so they are not reported as failures.
        if (code == NSURLErrorCancelled || code == WebKitErrorFrameLoadInterruptedByPolicyChange ||
            code == NSURLErrorFileDoesNotExist) {
            return;
        }
    }
    report(false, {}, error);
}

void SYOAuthWebView::report(bool success, const std::map<std::string, std::string>& queryParams,
                            const std::shared_ptr<NSError>& error) {
    auto delegate = oauthWebDelegate();
    // One outcome only: whatever the page does next is not heard.
    oauthWebDelegate_.reset();
    setDelegate(nullptr);
    // The delegate may drop its only reference to this view; this keeps it alive until the call
    // returns.
    auto keep = sharedFromThis<SYOAuthWebView>();
    if (delegate) delegate->tokenAuthorizeView(*this, success, queryParams, error);
}
