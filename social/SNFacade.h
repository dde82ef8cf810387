#pragma once
// SNFacade: the older, token-and-delegate entry to the social-network client.
// Made with an application ID, it keeps an access token and its expiration
// date in memory, opens web dialogs and sends Graph and REST requests whose
// results go to a delegate. Underneath, a private SNSession reads its token
// from the facade's in-memory cache: the session is remade (and opened from
// that token, without any login screen) at the first request after the token
// changed. A valid token older than a day is extended with a REST call, one
// at a time.
//
// The token is kept in memory only; observers of the facade's keys
// "accessToken" and "expirationDate" hear every change, also those the
// private session makes. Delegates are held weakly. Main thread only; no
// shared instance: it lives as long as its user holds it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"
#include "social/SNAccessTokenData.h"
#include "social/SNLoginDialog.h"
#include "social/SNRequest.h"

class NSURL;
class SNDialog;
class SNDialogDelegate;
class SNFrictionlessRequestSettings;
class SNSession;
class SNSessionManualTokenCachingStrategy;

// What the facade tells about logins; every method is optional.
class SNSessionDelegate {
public:
    virtual ~SNSessionDelegate() = default;
    virtual void fbDidLogin() {}
    virtual void fbDidNotLogin(bool cancelled) { (void)cancelled; }
    virtual void fbDidExtendToken(const std::string& accessToken, const NSDate& expiresAt) {
        (void)accessToken, (void)expiresAt;
    }
    virtual void fbDidLogout() {}
};

class SNFacade final : public NSObject, public SNRequestDelegate, public SNLoginDialogDelegate {
    struct Passkey {};

public:
    explicit SNFacade(Passkey);
    ~SNFacade() override;

    static std::shared_ptr<SNFacade> create(std::string appId, const std::shared_ptr<SNSessionDelegate>& delegate);
    static std::shared_ptr<SNFacade> create(std::string appId, std::optional<std::string> urlSchemeSuffix,
                                            const std::shared_ptr<SNSessionDelegate>& delegate);

    // ---- Token ----
    std::optional<std::string> accessToken() const;
    void setAccessToken(std::optional<std::string> accessToken);
    std::optional<NSDate> expirationDate() const;
    void setExpirationDate(std::optional<NSDate> expirationDate);
    // A token whose expiration date lies in the future.
    bool isSessionValid() const;

    // ---- Properties ----
    std::shared_ptr<SNSessionDelegate> sessionDelegate() const { return sessionDelegate_.lock(); }
    void setSessionDelegate(const std::shared_ptr<SNSessionDelegate>& delegate) { sessionDelegate_ = delegate; }
    const std::shared_ptr<SNSession>& session() const { return session_; }
    const std::shared_ptr<SNSessionManualTokenCachingStrategy>& tokenCaching() const { return tokenCaching_; }
    const std::shared_ptr<SNDialog>& fbDialog() const { return fbDialog_; }
    const std::string& appId() const { return appId_; }
    const std::optional<std::string>& urlSchemeSuffix() const { return urlSchemeSuffix_; }
    bool isExtendingAccessToken() const { return isExtendingAccessToken_; }
    const NSDate& lastAccessTokenUpdate() const { return lastAccessTokenUpdate_; }
    void setLastAccessTokenUpdate(NSDate date) { lastAccessTokenUpdate_ = date; }
    const std::shared_ptr<SNFrictionlessRequestSettings>& frictionlessRequestSettings() const {
        return frictionlessRequestSettings_;
    }
    bool hasUpdatedAccessToken() const { return hasUpdatedAccessToken_; }
    void setHasUpdatedAccessToken(bool updated) { hasUpdatedAccessToken_ = updated; }

    // ---- Login and logout ----
    // Starts a login on a new private session asking for `permissions`.
    void authorize(const std::vector<std::string>& permissions);
    bool handleOpenURL(const std::shared_ptr<NSURL>& url);
    void logout();
    // Also tells `delegate` when it is not the session delegate.
    void logout(const std::shared_ptr<SNSessionDelegate>& delegate);
    // Closes the session and forgets the token, the network's cookies and the frictionless recipients.
    void invalidateSession();

    // ---- Requests (each returns the started request) ----
    // `params` must hold "method", which is taken out of it; nullptr (and a log line) without it.
    std::shared_ptr<SNRequest> requestWithParams(Value& params, const std::shared_ptr<SNRequestDelegate>& delegate);
    std::shared_ptr<SNRequest> requestWithMethodName(const std::string& methodName, const Value& params,
                                                     const std::string& httpMethod,
                                                     const std::shared_ptr<SNRequestDelegate>& delegate);
    std::shared_ptr<SNRequest> requestWithGraphPath(const std::string& graphPath,
                                                    const std::shared_ptr<SNRequestDelegate>& delegate);
    std::shared_ptr<SNRequest> requestWithGraphPath(const std::string& graphPath, const Value& params,
                                                    const std::shared_ptr<SNRequestDelegate>& delegate);
    std::shared_ptr<SNRequest> requestWithGraphPath(const std::string& graphPath, const Value& params,
                                                    const std::string& httpMethod,
                                                    const std::shared_ptr<SNRequestDelegate>& delegate);

    // ---- Dialogs ----
    void dialog(const std::string& action, const std::shared_ptr<SNDialogDelegate>& delegate);
    // Adds the dialog's own keys to `params` in place.
    void dialog(const std::string& action, Value& params, const std::shared_ptr<SNDialogDelegate>& delegate);

    // ---- Frictionless requests ----
    void enableFrictionlessRequests();
    void reloadFrictionlessRecipientCache();
    bool isFrictionlessEnabledForRecipient(const std::string& recipientID) const;
    bool isFrictionlessEnabledForRecipients(const Value& recipients) const;
    bool isFrictionlessRequestsEnabled() const;

    // ---- Token extension ----
    void extendAccessToken();
    void extendAccessTokenIfNeeded();
    // A valid token last obtained or extended at least 24 hours ago.
    bool shouldExtendAccessToken() const;

    // ---- Login dialog and extension request answers ----
    void fbDialogLogin(const std::string& accessToken, const std::optional<NSDate>& expirationDate,
                       const Value& params) override;
    void fbDialogNotLogin(bool cancelled) override;
    void didLoad(SNRequest& request, const Value& result) override;
    void didFailWithError(SNRequest& request, const std::shared_ptr<NSError>& error) override;

    // "fb<app id><suffix>://authorize".
    std::string getOwnBaseUrl() const;
    // key=value pieces joined by "&", values percent-decoded; a later key wins.
    static Value parseURLParams(const std::string& query);

    Value valueForKey(const std::string& key) const override;

private:
    void updateSessionIfTokenUpdated();
    std::shared_ptr<SNSession> makeSession(const SNPermissions& permissions);

    std::weak_ptr<SNSessionDelegate> sessionDelegate_;
    std::shared_ptr<SNSession> session_;
    std::shared_ptr<SNSessionManualTokenCachingStrategy> tokenCaching_;
    std::shared_ptr<SNDialog> fbDialog_;
    std::string appId_;
    std::optional<std::string> urlSchemeSuffix_;
    bool isExtendingAccessToken_ = false;
    std::weak_ptr<SNRequest> requestExtendingAccessToken_;
    NSDate lastAccessTokenUpdate_ = NSDate::distantPast();
    std::shared_ptr<SNFrictionlessRequestSettings> frictionlessRequestSettings_;
    bool hasUpdatedAccessToken_ = false;
    std::vector<KVOToken> tokenObservations_;
};
