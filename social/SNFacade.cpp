/*
 * Implements the facade on top of a manual in-memory token cache that every private session it
 * makes shares, so tokens set through the facade and tokens written by a session land in one
 * place. The cache's key-value changes on "accessToken" and "expirationDate" are relayed as the
 * facade's own. Every request first rebuilds the session if the token changed, then checks whether
 * the token needs extending. Extension goes out as a REST request with the facade as its delegate,
 * and the session's login outcome is turned into the session delegate's callbacks.
 */
#include "social/SNFacade.h"

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "social/SNDialog.h"
#include "social/SNErrors.h"
#include "social/SNFrictionlessRecipientCache.h"
#include "social/SNFrictionlessRequestSettings.h"
#include "social/SNGraphObject.h"
#include "social/SNSession.h"
#include "social/SNSessionTokenCachingStrategy.h"
#include "social/SNUtility.h"

namespace {

// One day in seconds, 24 × 60 × 60 = 86400; shouldExtendAccessToken compares the time since
// lastAccessTokenUpdate_ against it.
constexpr double kTokenExtendThresholdSeconds = 24 * 60 * 60;

}  // namespace

// The cache and the frictionless settings exist from construction; the app ID, delegate, suffix
// and observers are filled in by create, which the private Passkey leaves as the only way to build
// one.
SNFacade::SNFacade(Passkey)
    : tokenCaching_(std::make_shared<SNSessionManualTokenCachingStrategy>()),
      frictionlessRequestSettings_(SNFrictionlessRequestSettings::create()) {}

// Releases the observation tokens and unsets the dialog's delegate before the members are
// destroyed, so the dialog is no longer pointed at this facade.
SNFacade::~SNFacade() {
    tokenObservations_.clear();
    if (fbDialog_) fbDialog_->setDelegate(nullptr);
}

// Same as the three-argument create with no URL scheme suffix.
std::shared_ptr<SNFacade> SNFacade::create(std::string appId, const std::shared_ptr<SNSessionDelegate>& delegate) {
    return create(std::move(appId), std::nullopt, delegate);
}

std::shared_ptr<SNFacade> SNFacade::create(std::string appId, std::optional<std::string> urlSchemeSuffix,
                                           const std::shared_ptr<SNSessionDelegate>& delegate) {
    auto facade = std::make_shared<SNFacade>(Passkey{});
    facade->appId_ = std::move(appId);
    facade->sessionDelegate_ = delegate;
    facade->urlSchemeSuffix_ = std::move(urlSchemeSuffix);
    // Changes of the cache, the private session's included, are the facade's own.
    std::weak_ptr<SNFacade> weak = facade;
    // With NSKeyValueObservingOptionPrior each cache change arrives twice, first with isPrior set
    // and then without, and is relayed as willChange and then didChange of the same facade key.
    // The lambda holds only a weak pointer, so the cache's observers do not keep the facade alive,
    // and it does nothing once the facade is gone.
    for (const char* key : {"accessToken", "expirationDate"}) {
        facade->tokenObservations_.push_back(facade->tokenCaching_->addObserver(
            key, NSKeyValueObservingOptionPrior, [weak, key = std::string(key)](const KVOChange& change) {
                auto self = weak.lock();
                if (!self) return;
                if (change.isPrior)
                    self->willChangeValueForKey(key);
                else
                    self->didChangeValueForKey(key);
            }));
    }
    return facade;
}

// ---- Token ----

std::optional<std::string> SNFacade::accessToken() const { return tokenCaching_->accessToken(); }

// The flag makes the next request, or a completed extension, replace the private session with one
// opened from this token.
void SNFacade::setAccessToken(std::optional<std::string> accessToken) {
    tokenCaching_->setAccessToken(std::move(accessToken));
    hasUpdatedAccessToken_ = true;
}

std::optional<NSDate> SNFacade::expirationDate() const { return tokenCaching_->expirationDate(); }

void SNFacade::setExpirationDate(std::optional<NSDate> expirationDate) {
    tokenCaching_->setExpirationDate(expirationDate);
    hasUpdatedAccessToken_ = true;
}

// All three must hold: a token, an expiration date, and that date strictly after now; an
// expiration equal to now counts as invalid.
bool SNFacade::isSessionValid() const {
    const auto expiration = expirationDate();
    return accessToken() && expiration && expiration->timeIntervalSinceDate(NSDate::now()) > 0;
}

// The two token keys are answered by the cache, where their values live; every other key goes to
// NSObject.
Value SNFacade::valueForKey(const std::string& key) const {
    if (key == "accessToken" || key == "expirationDate") return tokenCaching_->valueForKey(key);
    return NSObject::valueForKey(key);
}

// ---- Sessions ----

std::shared_ptr<SNSession> SNFacade::makeSession(const SNPermissions& permissions) {
    // Passing the facade's own cache is what lets the session read tokens set through the setters
    // and lets its writes reach the facade's observers.
    return SNSession::create(appId_, permissions, 0, urlSchemeSuffix_, tokenCaching_);
}

// Clearing the flag before rebuilding means one token change causes one rebuild, however many
// requests follow. The open passes no completion handler, so its outcome reaches no delegate.
void SNFacade::updateSessionIfTokenUpdated() {
    if (!hasUpdatedAccessToken_) return;
    hasUpdatedAccessToken_ = false;
    if (session_) session_->close();
    // The new session reads the token from the cache and opens with it at once.
    // It asks for no particular permissions: a token handed to the facade
    // comes without its permission list, and asking for the old session's
    // would make the new session throw the token away and start a login.
    session_ = makeSession(std::nullopt);
    session_->openWithCompletionHandler(nullptr);
}

void SNFacade::authorize(const std::vector<std::string>& permissions) {
    if (session_) session_->close();
    session_ = nullptr;
    // With the cache emptied the new session has no stored token to open from, so its open goes
    // through a login.
    tokenCaching_->clearToken();
    // The login's session is the one to use: a token set before it no longer
    // calls for another (which would close this one from inside its own login).
    hasUpdatedAccessToken_ = false;
    session_ = makeSession(permissions);
    std::weak_ptr<SNFacade> weak = sharedFromThis<SNFacade>();
    session_->openWithCompletionHandler(
        [weak](const std::shared_ptr<SNSession>& session, SNSessionState state, const std::shared_ptr<NSError>& error) {
            auto self = weak.lock();
            if (!self) return;
            // A failed login is reported as cancelled only when the error has no original error
            // code and its reason is absent or the inline-cancelled value. The user-cancelled
            // reason therefore reports not cancelled, and a null error reports cancelled. Other
            // states produce no callback.
            if (state == SNSessionStateClosedLoginFailed) {
                const Value userInfo = error ? error->userInfo() : Value::dictionary();
                const Value& originalCode = userInfo[SNErrorLoginFailedOriginalErrorCode];
                const Value& reason = userInfo[SNErrorLoginFailedReason];
                const bool cancelled =
                    originalCode.isNull() &&
                    (reason.isNull() || reason.stringValue() == SNErrorLoginFailedReasonInlineCancelledValue);
                self->fbDialogNotLogin(cancelled);
            } else if (state == SNSessionStateOpen) {
                // fbDialogLogin ignores its arguments, so the empty fallbacks only fill the
                // signature when the session or its token data is missing.
                auto tokenData = session ? session->accessTokenData() : nullptr;
                self->fbDialogLogin(tokenData ? tokenData->accessToken() : std::string(),
                                    tokenData ? tokenData->expirationDate() : std::nullopt, Value());
            }
        });
}

// False without a session or a URL; otherwise the session decides whether the URL was its own.
bool SNFacade::handleOpenURL(const std::shared_ptr<NSURL>& url) {
    return session_ && url && session_->handleOpenURL(*url);
}

void SNFacade::logout() {
    // A strong reference keeps the facade alive in case the delegate releases it inside
    // fbDidLogout.
    auto keep = sharedFromThis<SNFacade>();
    invalidateSession();
    if (auto delegate = sessionDelegate_.lock()) delegate->fbDidLogout();
}

void SNFacade::logout(const std::shared_ptr<SNSessionDelegate>& delegate) {
    logout();
    // The extra delegate is told only when it differs from the session delegate, which logout()
    // already told, so no delegate hears it twice.
    if (delegate && delegate != sessionDelegate_.lock()) delegate->fbDidLogout();
}

void SNFacade::invalidateSession() {
    if (session_) session_->close();
    tokenCaching_->clearToken();
    SNUtility::deleteFacebookCookies();
    // Updating the recipient cache with an empty list empties it.
    frictionlessRequestSettings_->updateRecipientCacheWithRecipients({});
}

// ---- Requests ----

std::shared_ptr<SNRequest> SNFacade::requestWithParams(Value& params, const std::shared_ptr<SNRequestDelegate>& delegate) {
    // "method" is copied before being removed from the caller's dictionary; without it the call
    // logs and returns nullptr, leaving params as they were.
    const Value method = params["method"];
    if (method.isNull()) {
        NSLog("API Method must be specified");
        return nullptr;
    }
    params.remove("method");
    return requestWithMethodName(method.stringValue(), params, "GET", delegate);
}

std::shared_ptr<SNRequest> SNFacade::requestWithMethodName(const std::string& methodName, const Value& params,
                                                           const std::string& httpMethod,
                                                           const std::shared_ptr<SNRequestDelegate>& delegate) {
    // The session is rebuilt from a newly set token before the extension check, so an extension
    // request goes out on the current session.
    updateSessionIfTokenUpdated();
    extendAccessTokenIfNeeded();
    auto request = SNRequest::initWithRestMethod(session_, methodName, params, httpMethod);
    request->setDelegate(delegate);
    request->startWithCompletionHandler(nullptr);
    return request;
}

std::shared_ptr<SNRequest> SNFacade::requestWithGraphPath(const std::string& graphPath,
                                                          const std::shared_ptr<SNRequestDelegate>& delegate) {
    // Defaults: no parameters and GET.
    return requestWithGraphPath(graphPath, Value::dictionary(), "GET", delegate);
}

std::shared_ptr<SNRequest> SNFacade::requestWithGraphPath(const std::string& graphPath, const Value& params,
                                                          const std::shared_ptr<SNRequestDelegate>& delegate) {
    return requestWithGraphPath(graphPath, params, "GET", delegate);
}

std::shared_ptr<SNRequest> SNFacade::requestWithGraphPath(const std::string& graphPath, const Value& params,
                                                          const std::string& httpMethod,
                                                          const std::shared_ptr<SNRequestDelegate>& delegate) {
    updateSessionIfTokenUpdated();
    extendAccessTokenIfNeeded();
    auto request = SNRequest::create(session_, graphPath, params, httpMethod);
    request->setDelegate(delegate);
    request->startWithCompletionHandler(nullptr);
    return request;
}

// ---- Dialogs ----

void SNFacade::dialog(const std::string& action, const std::shared_ptr<SNDialogDelegate>& delegate) {
    Value params = Value::dictionary();
    dialog(action, params, delegate);
}

void SNFacade::dialog(const std::string& action, Value& params, const std::shared_ptr<SNDialogDelegate>& delegate) {
    // A params value that is not a dictionary is replaced in place, so the caller always sees the
    // keys added below.
    fbDialog_ = nullptr;
    if (!params.isDictionary()) params = Value::dictionary();

    const std::string dialogURL = SNUtility::dialogBaseURL() + action;
    params.set("display", "touch");
    params.set("sdk", "2");
    params.set("redirect_uri", "fbconnect://success");

    // "oauth" opens the login dialog with the facade as its delegate and without the app ID or
    // token keys; every other action goes to SNDialog with the caller's delegate.
    if (action == "oauth") {
        params.set("response_type", "token");
        fbDialog_ = SNLoginDialog::create(dialogURL, params, sharedFromThis<SNFacade>());
    } else {
        params.set("app_id", appId_);
        // isSessionValid guarantees accessToken() holds a value for the dereference. The token is
        // percent-decoded before being sent, and the raw token is used when decoding fails.
        if (isSessionValid()) {
            const std::string token = *accessToken();
            params.set("access_token", NSString::stringByReplacingPercentEscapes(token, NSUTF8StringEncoding).value_or(token));
            extendAccessTokenIfNeeded();
        }
        bool invisible = false;
        // The dialog starts invisible only for frictionless "apprequests" whose params have a "to"
        // entry that the settings accept as frictionless recipients.
        if (action == "apprequests" && isFrictionlessRequestsEnabled()) {
            params.set("frictionless", "1");
            params.set("get_frictionless_recipients", "1");
            if (params.ifDictionary()->contains("to"))
                invisible = isFrictionlessEnabledForRecipients(SNFrictionlessRecipientsOfTo(params["to"]));
        }
        fbDialog_ = SNDialog::create(dialogURL, params, invisible, frictionlessRequestSettings_, delegate);
    }
    fbDialog_->show();
}

// ---- Frictionless requests ----

void SNFacade::enableFrictionlessRequests() {
    frictionlessRequestSettings_->enableWithFacebook(sharedFromThis<SNFacade>());
}

void SNFacade::reloadFrictionlessRecipientCache() {
    frictionlessRequestSettings_->reloadRecipientCacheWithFacebook(sharedFromThis<SNFacade>());
}

bool SNFacade::isFrictionlessEnabledForRecipient(const std::string& recipientID) const {
    return frictionlessRequestSettings_->isFrictionlessEnabledForRecipient(recipientID);
}

bool SNFacade::isFrictionlessEnabledForRecipients(const Value& recipients) const {
    return frictionlessRequestSettings_->isFrictionlessEnabledForRecipients(recipients);
}

bool SNFacade::isFrictionlessRequestsEnabled() const { return frictionlessRequestSettings_->enabled(); }

// ---- Token extension ----

bool SNFacade::shouldExtendAccessToken() const {
    // lastAccessTokenUpdate_ starts at the distant past, so a valid token set without a login is
    // extended at the first request. A token updated at time t is extended at the first request
    // from t + 86400 seconds on.
    if (!isSessionValid()) return false;
    return NSDate::now().timeIntervalSinceDate(lastAccessTokenUpdate_) >= kTokenExtendThresholdSeconds;
}

void SNFacade::extendAccessTokenIfNeeded() {
    if (shouldExtendAccessToken()) extendAccessToken();
}

void SNFacade::extendAccessToken() {
    // The flag must be set before requestWithParams, because that call reaches
    // extendAccessTokenIfNeeded again through requestWithMethodName, and shouldExtendAccessToken
    // is still true there; without the flag the calls would recurse.
    if (isExtendingAccessToken_) return;
    isExtendingAccessToken_ = true;
    Value params = Value::dictionary({{"method", "auth.extendSSOAccessToken"}});
    // The request is held only weakly.
    requestExtendingAccessToken_ = requestWithParams(params, sharedFromThis<SNFacade>());
}

void SNFacade::didLoad(SNRequest&, const Value& reply) {
    // Cleared first, so a reply without the expected fields still lets a later request extend
    // again.
    isExtendingAccessToken_ = false;
    requestExtendingAccessToken_.reset();
    const Value result = SNPlainJSONValue(reply);
    const Value& token = result["access_token"];
    const Value& expiresAt = result["expires_at"];
    if (token.isNull() || expiresAt.isNull()) return;
    const std::string tokenText = token.stringValue();
    setAccessToken(tokenText);
    const double seconds = expiresAt.doubleValue();
    // An "expires_at" of 0 means no expiry and maps to the distant future; any other value is
    // seconds since 1970, so 3600 is one hour after the epoch.
    const NSDate expiration = seconds == 0 ? NSDate::distantFuture() : NSDate::dateWithTimeIntervalSince1970(seconds);
    setExpirationDate(expiration);
    // Both setters raised hasUpdatedAccessToken_, so the session is reopened from the new token
    // right away rather than at the next request; resetting lastAccessTokenUpdate_ restarts the
    // 24-hour clock.
    lastAccessTokenUpdate_ = NSDate::now();
    updateSessionIfTokenUpdated();
    if (auto delegate = sessionDelegate_.lock()) delegate->fbDidExtendToken(tokenText, expiration);
}

void SNFacade::didFailWithError(SNRequest&, const std::shared_ptr<NSError>&) {
    // A later request may try again.
    isExtendingAccessToken_ = false;
    // lastAccessTokenUpdate_ is left as it was, so shouldExtendAccessToken stays true at the next
    // request.
    requestExtendingAccessToken_.reset();
}

// ---- Login results ----

void SNFacade::fbDialogLogin(const std::string&, const std::optional<NSDate>&, const Value&) {
    // The arguments are unused. The login restarts the extension clock, and the frictionless
    // recipients are reloaded before the delegate hears of the login.
    lastAccessTokenUpdate_ = NSDate::now();
    reloadFrictionlessRecipientCache();
    if (auto delegate = sessionDelegate_.lock()) delegate->fbDidLogin();
}

void SNFacade::fbDialogNotLogin(bool cancelled) {
    if (auto delegate = sessionDelegate_.lock()) delegate->fbDidNotLogin(cancelled);
}

// ---- Helpers ----

std::string SNFacade::getOwnBaseUrl() const {
    return "fb" + appId_ + urlSchemeSuffix_.value_or("") + "://authorize";
}

Value SNFacade::parseURLParams(const std::string& query) {
    Value params = Value::dictionary();
    std::size_t start = 0;
    // Trace of "a=1&b&=x&a=%20": a is "1", b is "", "=x" is skipped for its empty key, then a
    // becomes " ". Keys are not decoded. An empty query, or an empty piece after a trailing "&",
    // yields an empty key and adds nothing.
    while (start <= query.size()) {
        const auto end = query.find('&', start);
        const std::string piece = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const auto equals = piece.find('=');
        // A piece without "=" is a key with an empty value.
        const std::string key = piece.substr(0, equals);
        const std::string raw = equals == std::string::npos ? std::string() : piece.substr(equals + 1);
        if (!key.empty()) params.set(key, NSString::stringByReplacingPercentEscapes(raw, NSUTF8StringEncoding).value_or(raw));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return params;
}
