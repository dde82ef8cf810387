/*
 * Runs OAuth 1.0 three-legged authorization for a sharer subclass and keeps its access token under
 * three auth-value keys per service code. fetchRequestToken posts for a request token; its reply
 * leads to authorizeRequestToken, which lays an SYOAuthWebView over the share screen; that view's
 * tokenAuthorizeView callback leads to fetchAccessToken; a good access-token reply is stored, then
 * share() runs again. Each fetcher callback captures the sharer weakly and resets its fetcher
 * pointer before acting. Failures go through failWith, which hides the progress message and
 * reports didFailToShare.
 */
#include "sharing/SYOAuthSharer.h"

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/URLResponseLimit.h"
#include "platform/ui/UIView.h"
#include "sharing/NSString+OAURLEncoding.h"
#include "sharing/SYGenericUtility.h"

namespace {

// Auth-value keys shared by restoreAccessToken, storeToken and deleteToken; changing one orphans
// tokens already stored.
constexpr const char* kAccessKey = "accessKey";
constexpr const char* kAccessSecret = "accessSecret";
constexpr const char* kSessionHandle = "sessionHandle";

// A missing and an empty value both count as absent.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

SYOAuthSharer::SYOAuthSharer(SYItemPtr item) : SYSharer(std::move(item)) {}

// Cancelling the fetchers and detaching the view keeps any late callback from reaching a sharer
// being destroyed, and takes the page off the screen.
SYOAuthSharer::~SYOAuthSharer() {
    if (requestTokenFetcher_) requestTokenFetcher_->cancel();
    if (accessTokenFetcher_) accessTokenFetcher_->cancel();
    if (webView_) {
        webView_->setOauthWebDelegate(nullptr);
        webView_->removeFromSuperview();
    }
}

bool SYOAuthSharer::isAuthorized() { return restoreAccessToken(); }

bool SYOAuthSharer::restoreAccessToken() {
    // The consumer is rebuilt from the current keys on every check, even when a token is already
    // in memory.
    consumer_ = std::make_shared<OAConsumer>(consumerKey_, secretKey_);
    if (accessToken_) return true;
    auto key = SYGenericUtility::getAuthValueForKey(kAccessKey, serviceCode());
    auto secret = SYGenericUtility::getAuthValueForKey(kAccessSecret, serviceCode());
    // Both halves must be stored; the session handle is optional.
    if (!key || !secret) return false;
    accessToken_ = std::make_shared<OAToken>(std::move(*key), std::move(*secret));
    if (auto handle = SYGenericUtility::getAuthValueForKey(kSessionHandle, serviceCode())) {
        accessToken_->setSessionHandle(std::move(*handle));
    }
    return true;
}

void SYOAuthSharer::fetchRequestToken() {
    if (!consumer_) consumer_ = std::make_shared<OAConsumer>(consumerKey_, secretKey_);
    if (auto delegate = shareDelegate()) delegate->showMessage(SYLocalizedString("Connecting . . ."));
    auto request = std::make_shared<OAMutableURLRequest>(requestURL_, consumer_, nullptr, "", signatureProvider_);
    request->setHTTPMethod("POST");
    // Weak captures let a reply that arrives after the sharer is gone be dropped.
    std::weak_ptr<SYOAuthSharer> weak = sharedFromThis<SYOAuthSharer>();
    // A second call replaces the running fetch, so only one request-token reply can arrive.
    if (requestTokenFetcher_) requestTokenFetcher_->cancel();
    requestTokenFetcher_ = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
        request,
        [weak](const OAServiceTicket& ticket, const NSData& data) {
            if (auto strong = weak.lock()) strong->requestTokenTicketDidFinish(ticket, data);
        },
        [weak](const OAServiceTicket& ticket, const std::shared_ptr<NSError>& error) {
            if (auto strong = weak.lock()) strong->requestTokenTicketDidFail(ticket, error);
        });
    // Token and error replies are read whole.
    requestTokenFetcher_->setMaximumResponseLength(kURLParsedResponseMaximumLength);
    requestTokenFetcher_->start();
}

void SYOAuthSharer::requestTokenTicketDidFinish(const OAServiceTicket& ticket, const NSData& data) {
    // Cleared before anything else, so a later cancel() does not touch a finished fetcher.
    requestTokenFetcher_.reset();
    if (!ticket.didSucceed()) {
        NSLog("OAuth: the service refused the request token");
        // An error reply may carry the service's own text; serviceMessage picks it or falls back.
        failWith(serviceMessage(ticket.response(), data, SYLocalizedString(kConnectionErrorMessage)));
        return;
    }
    auto token = OAToken::initWithHTTPResponseBody(data.toString());
    // Without a token there is nothing to authorize.
    if (!present(token->key())) {
        failWith(SYLocalizedString(kConnectionErrorMessage));
        return;
    }
    requestToken_ = token;
    authorizeRequestToken();
}

void SYOAuthSharer::requestTokenTicketDidFail(const OAServiceTicket&, const std::shared_ptr<NSError>&) {
    requestTokenFetcher_.reset();
    failWith(SYLocalizedString(kConnectionErrorMessage));
}

void SYOAuthSharer::authorizeRequestToken() {
    // Without an authorize URL or request token this returns with no outcome reported.
    if (!authorizeURL_ || !requestToken_) return;
    auto page = NSURL::URLWithString(authorizeURL_->absoluteString() + "?oauth_token=" +
                                     URLEncodedString(requestToken_->key().value_or("")));
    if (!page) {
        failWith(SYLocalizedString(kConnectionErrorMessage));
        return;
    }
    // Any earlier view is taken down first, so at most one authorize page is up.
    removeWebView();
    auto screen = delegateView();
    // With no share screen the view gets a zero frame and is never added to a superview.
    webView_ = SYOAuthWebView::create(screen ? screen->bounds() : CGRectZero);
    webView_->setOauthWebDelegate(sharedFromThis<SYOAuthSharer>());
    webView_->setPinPageHost(pinPageHost());
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    if (screen) screen->addSubview(webView_);
    // The page itself is the service's; the user reads it, so the progress message goes.
    if (auto delegate = shareDelegate()) delegate->hideMessage();
    webView_->loadRequest(NSURLRequest::requestWithURL(page));
}

void SYOAuthSharer::tokenAuthorizeView(SYOAuthWebView& view, bool success,
                                       const std::map<std::string, std::string>& queryParams,
                                       const std::shared_ptr<NSError>&) {
    // failWith may lead the share delegate to drop this sharer; this reference keeps it alive to
    // the end of the method.
    auto keep = sharedFromThis<SYOAuthSharer>();
    view.setOauthWebDelegate(nullptr);
    // The view refused the callback's load itself; nothing is left to stop.
    removeWebView(false);
    if (!success) {
        tokenAuthorizeCancelledView(view);
        return;
    }
    // The callback must answer for the request token this sharer asked for.
    auto token = queryParams.find("oauth_token");
    // Callback "?oauth_token=abc&oauth_verifier=v" with request key "abc" goes on to
    // fetchAccessToken("v"); a token of "xyz" ends as cancelled.
    if (token != queryParams.end() && requestToken_ && URLDecodedString(token->second) != requestToken_->key()) {
        tokenAuthorizeCancelledView(view);
        return;
    }
    auto verifier = queryParams.find("oauth_verifier");
    // No verifier in the callback gives an empty string, and fetchAccessToken then sends none.
    fetchAccessToken(verifier == queryParams.end() ? std::string() : URLDecodedString(verifier->second));
}

// Every unsuccessful end of the authorize page gets the same generic message; the load error is
// not shown.
void SYOAuthSharer::tokenAuthorizeCancelledView(SYOAuthWebView&) { failWith(SYLocalizedString(kConnectionErrorMessage)); }

void SYOAuthSharer::fetchAccessToken(const std::string& verifier) {
    if (auto delegate = shareDelegate()) delegate->showMessage(SYLocalizedString("Authenticating . . ."));
    // Signed with the request token from the first leg.
    auto request = std::make_shared<OAMutableURLRequest>(accessURL_, consumer_, requestToken_, "", signatureProvider_);
    request->setHTTPMethod("POST");
    if (!verifier.empty()) request->setOAuthParameterName("oauth_verifier", verifier);
    std::weak_ptr<SYOAuthSharer> weak = sharedFromThis<SYOAuthSharer>();
    if (accessTokenFetcher_) accessTokenFetcher_->cancel();
    accessTokenFetcher_ = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
        request,
        [weak](const OAServiceTicket& ticket, const NSData& data) {
            if (auto strong = weak.lock()) strong->accessTokenTicketDidFinish(ticket, data);
        },
        [weak](const OAServiceTicket& ticket, const std::shared_ptr<NSError>& error) {
            if (auto strong = weak.lock()) strong->accessTokenTicketDidFail(ticket, error);
        });
    // Token and error replies are read whole.
    accessTokenFetcher_->setMaximumResponseLength(kURLParsedResponseMaximumLength);
    accessTokenFetcher_->start();
}

void SYOAuthSharer::accessTokenTicketDidFinish(const OAServiceTicket& ticket, const NSData& data) {
    accessTokenFetcher_.reset();
    if (auto delegate = shareDelegate()) delegate->hideMessage();
    if (!ticket.didSucceed()) {
        failWith(serviceMessage(ticket.response(), data, SYLocalizedString(kConnectionErrorMessage)));
        return;
    }
    auto token = OAToken::initWithHTTPResponseBody(data.toString());
    // A reply without both halves of a token grants nothing; nothing is stored.
    if (!present(token->key()) || !present(token->secret())) {
        failWith(SYLocalizedString(kConnectionErrorMessage));
        return;
    }
    accessToken_ = token;
    // The request token is spent once exchanged.
    requestToken_.reset();
    setLoggedIn(true);
    storeToken();
    // share() now finds the token in memory through isAuthorized and proceeds.
    share();
}

void SYOAuthSharer::accessTokenTicketDidFail(const OAServiceTicket&, const std::shared_ptr<NSError>&) {
    accessTokenFetcher_.reset();
    if (auto delegate = shareDelegate()) delegate->hideMessage();
    failWith(SYLocalizedString(kConnectionErrorMessage));
}

void SYOAuthSharer::storeToken() {
    if (!accessToken_) return;
    SYGenericUtility::setAuthValue(accessToken_->key().value_or(""), kAccessKey, serviceCode());
    SYGenericUtility::setAuthValue(accessToken_->secret().value_or(""), kAccessSecret, serviceCode());
    // A handle of an earlier token must not outlive it.
    if (auto handle = accessToken_->sessionHandle()) SYGenericUtility::setAuthValue(*handle, kSessionHandle, serviceCode());
    else SYGenericUtility::removeAuthValueForKey(kSessionHandle, serviceCode());
}

// Static and keyed by service code, so it needs no sharer; a token already in memory is untouched.
void SYOAuthSharer::deleteToken(const std::string& serviceCode) {
    for (const char* key : {kAccessKey, kAccessSecret, kSessionHandle}) {
        SYGenericUtility::removeAuthValueForKey(key, serviceCode);
    }
}

void SYOAuthSharer::cancel() {
    SYSharer::cancel();
    // Cancelled and cleared, so no reply of either leg is handled after cancel().
    if (requestTokenFetcher_) requestTokenFetcher_->cancel();
    requestTokenFetcher_.reset();
    if (accessTokenFetcher_) accessTokenFetcher_->cancel();
    accessTokenFetcher_.reset();
    removeWebView();
}

void SYOAuthSharer::failWith(const std::string& message) {
    // The progress message is taken down before the failure is reported, so it does not stay over
    // the alert.
    if (auto delegate = shareDelegate()) delegate->hideMessage();
    didFailToShare(message);
}

void SYOAuthSharer::removeWebView(bool stop) {
    if (!webView_) return;
    // Detached first, so nothing the view does while stopping reaches this sharer.
    webView_->setOauthWebDelegate(nullptr);
    if (stop) webView_->stopLoading();
    webView_->removeFromSuperview();
    webView_.reset();
}
