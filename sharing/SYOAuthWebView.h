#pragma once
// SYOAuthWebView: the service's authorize page, laid over the share screen
// while the user grants the kit access. It watches every load: the
// redirect to the configured callback URL ends the authorization (the
// callback page itself is never loaded) and hands the callback's query to
// its delegate; a page of the service's own web domain that shows a PIN
// instead of redirecting, and any real load failure, end it without success.
//
// A load counts as the callback only when its scheme, host, port and path
// equal the callback URL's: a page that merely mentions the callback
// somewhere in its URL is loaded like any other.
//
// The view is its own web-view delegate and starts hidden, showing itself
// once a page has loaded. It reports at most once, then forgets its
// delegate. Main thread only; made with create(). The delegate is held
// weakly (the sharer owns the view while it is up).
#include <map>
#include <memory>
#include <string>

#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWebViewDelegate.h"

class NSError;
class NSURL;
class SYOAuthWebView;

class SYOAuthWebViewDelegate {
public:
    virtual ~SYOAuthWebViewDelegate() = default;
    // The authorization ended: with the callback's query pairs (values as
    // they stand, not decoded) on success, with the load error (or none) otherwise.
    virtual void tokenAuthorizeView(SYOAuthWebView& view, bool success,
                                    const std::map<std::string, std::string>& queryParams,
                                    const std::shared_ptr<NSError>& error) = 0;
    // Where the service sends the browser once the user has decided.
    virtual std::shared_ptr<NSURL> authorizeCallbackURL() const = 0;
};

class SYOAuthWebView final : public UIWebView, public UIWebViewDelegate {
    struct Passkey {};

public:
    static std::shared_ptr<SYOAuthWebView> create(CGRect frame);
    SYOAuthWebView(Passkey, CGRect frame);

    std::shared_ptr<SYOAuthWebViewDelegate> oauthWebDelegate() const { return oauthWebDelegate_.lock(); }
    void setOauthWebDelegate(const std::shared_ptr<SYOAuthWebViewDelegate>& delegate) { oauthWebDelegate_ = delegate; }
    // The service's bare web domain, where a page with an "oauth_pin"
    // element means the service shows a PIN instead of redirecting.
    const std::string& pinPageHost() const { return pinPageHost_; }
    void setPinPageHost(std::string host) { pinPageHost_ = std::move(host); }

    bool shouldStartLoadWithRequest(UIWebView& webView, const std::shared_ptr<NSURLRequest>& request,
                                    UIWebViewNavigationType navigationType) override;
    void webViewDidFinishLoad(UIWebView& webView) override;
    void didFailLoadWithError(UIWebView& webView, const std::shared_ptr<NSError>& error) override;

    // Whether `url` is the callback: same scheme and host (any case), port and path.
    static bool isCallbackURL(const NSURL& url, const NSURL& callback);
    // The pairs of a query: each "name=value" piece with exactly one "=";
    // other pieces are left out.
    static std::map<std::string, std::string> queryParameters(const std::string& query);

private:
    void report(bool success, const std::map<std::string, std::string>& queryParams,
                const std::shared_ptr<NSError>& error);

    std::weak_ptr<SYOAuthWebViewDelegate> oauthWebDelegate_;
    std::string pinPageHost_;
};
