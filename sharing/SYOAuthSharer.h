#pragma once
// SYOAuthSharer: the base of sharers whose service grants access by OAuth
// 1.0 three-legged authorization. share() of a subclass asks isAuthorized()
// and, without a token, starts fetchRequestToken(); the flow then runs:
//
//   request token (POST, signed with the consumer only)
//   -> the service's authorize page in an SYOAuthWebView over the share screen
//   -> the redirect to the callback URL, carrying the verifier
//   -> access token (POST, signed with the request token, the verifier sent)
//   -> token stored in the keychain, then share() again.
//
// The token lives in the keychain only (service "SY_OAUTH_" + the service
// code, accounts "accessKey", "accessSecret", "sessionHandle"), written
// after a successful exchange; deleteToken() removes all three. Every
// failure on the way (a network failure, an error reply, a refused or
// mismatched authorization) is shown to the user through the share
// delegate, with the service's own message when it gave one.
//
// Main thread only; the fetchers call back on the main run loop. cancel()
// stops the running fetch; no callback follows it.
#include <memory>
#include <string>

#include "sharing/OAAsynchronousDataFetcher.h"
#include "sharing/OAConsumer.h"
#include "sharing/OASignatureProviding.h"
#include "sharing/OAToken.h"
#include "sharing/SYOAuthWebView.h"
#include "sharing/SYSharer.h"

class NSURL;

class SYOAuthSharer : public SYSharer, public SYOAuthWebViewDelegate {
public:
    explicit SYOAuthSharer(SYItemPtr item);
    ~SYOAuthSharer() override;

    // Whether a token is at hand (in memory or in the keychain); makes the consumer.
    bool isAuthorized();
    bool restoreAccessToken();
    void fetchRequestToken();
    void authorizeRequestToken();
    // `verifier`: what the service returned with the callback.
    void fetchAccessToken(const std::string& verifier);
    void storeToken();
    // Removes the stored token of a service.
    static void deleteToken(const std::string& serviceCode);
    void cancel() override;

    std::shared_ptr<NSURL> authorizeCallbackURL() const override { return authorizeCallbackURL_; }
    void setAuthorizeCallbackURL(std::shared_ptr<NSURL> url) { authorizeCallbackURL_ = std::move(url); }
    std::shared_ptr<OASignatureProviding> signatureProvider() const { return signatureProvider_; }
    void setSignatureProvider(std::shared_ptr<OASignatureProviding> provider) { signatureProvider_ = std::move(provider); }

    void tokenAuthorizeView(SYOAuthWebView& view, bool success, const std::map<std::string, std::string>& queryParams,
                            const std::shared_ptr<NSError>& error) override;
    void tokenAuthorizeCancelledView(SYOAuthWebView& view);

    // What the flow is at, for those who watch it.
    const std::shared_ptr<SYOAuthWebView>& webView() const { return webView_; }
    const std::shared_ptr<OAToken>& requestToken() const { return requestToken_; }
    const std::shared_ptr<OAToken>& accessToken() const { return accessToken_; }

    static constexpr const char* kConnectionErrorMessage = "An error occured while connecting.Please try again later";

protected:
    // Forgets the token in memory (the stored one is the caller's to delete).
    void forgetAccessToken() { accessToken_.reset(); }
    // The page over which the authorize view lies shows the service's PIN
    // on this bare domain instead of redirecting; empty: not watched.
    virtual std::string pinPageHost() const { return {}; }

    std::string consumerKey_;
    std::string secretKey_;
    std::shared_ptr<NSURL> authorizeCallbackURL_;
    std::shared_ptr<NSURL> authorizeURL_;
    std::shared_ptr<NSURL> accessURL_;
    std::shared_ptr<NSURL> requestURL_;
    std::shared_ptr<OAConsumer> consumer_;

private:
    void requestTokenTicketDidFinish(const OAServiceTicket& ticket, const NSData& data);
    void requestTokenTicketDidFail(const OAServiceTicket& ticket, const std::shared_ptr<NSError>& error);
    void accessTokenTicketDidFinish(const OAServiceTicket& ticket, const NSData& data);
    void accessTokenTicketDidFail(const OAServiceTicket& ticket, const std::shared_ptr<NSError>& error);
    void failWith(const std::string& message);
    // `stop`: stop its load too (not from inside the view's own callback).
    void removeWebView(bool stop = true);

    std::shared_ptr<SYOAuthWebView> webView_;
    std::shared_ptr<OAToken> requestToken_;
    std::shared_ptr<OAToken> accessToken_;
    std::shared_ptr<OAAsynchronousDataFetcher> requestTokenFetcher_;
    std::shared_ptr<OAAsynchronousDataFetcher> accessTokenFetcher_;
    std::shared_ptr<OASignatureProviding> signatureProvider_;
};
