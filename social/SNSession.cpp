/*
 * Implements a login session as a state machine guarded by a per-session recursive mutex. A
 * process-wide active session and login-strategy list sit beside it, guarded by a global mutex.
 * Opening runs openWithBehavior, then authorizeWithPermissions, then retryableAuthorize, which
 * offers the attempt to each strategy in turn. Replies from URLs, the login dialog and the native
 * app call meet in handleAuthorizationCallbacks, which routes them to handleAuthorizationOpen or
 * handleReauthorize; system-account answers go to handleSystemAccountAnswer. Every state change
 * runs through transitionToState, which stores state and token around key-value notices, and
 * usually through transitionAndCallHandler, which then ends the auth log and calls the state
 * handler.
 */
#include "social/SNSession.h"

#include <fmt/format.h>

#include <set>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURL.h"
#include "platform/ui/UIApplication.h"
#include "social/SNAppBridge.h"
#include "social/SNAppCall.h"
#include "social/SNAppEvents.h"
#include "social/SNDialogs.h"
#include "social/SNDialogsData.h"
#include "social/SNLoginDialog.h"
#include "social/SNLoginDialogParams.h"
#include "social/SNDataDiskCache.h"
#include "social/SNErrors.h"
#include "social/SNGraphObject.h"
#include "social/SNLogger.h"
#include "social/SNRequest.h"
#include "social/SNRequestConnection.h"
#include "social/SNSessionAuthLogger.h"
#include "social/SNSessionLoginStrategies.h"
#include "social/SNSessionAppEventsState.h"
#include "social/SNSessionTokenCachingStrategy.h"
#include "social/SNSessionUtility.h"
#include "social/SNSettings.h"
#include "social/SNSystemAccountStoreAdapter.h"
#include "social/SNUtility.h"

namespace {

// A token or its permissions count as stale only when last refreshed more than 86400 seconds (one
// day) ago.
constexpr double kTokenExtendThresholdSeconds = 24 * 60 * 60;
// Minimum gap between two refresh attempts: 3600 seconds. A refresh that keeps failing is
// therefore tried at most once an hour.
constexpr double kTokenRetryExtendSeconds = 60 * 60;

// State shared by every session. It is read and written only while holding its mutex.
struct Globals {
    std::recursive_mutex mutex;
    std::shared_ptr<SNSession> activeSession;
    std::vector<std::shared_ptr<SNSessionLoginStrategy>> strategies;
};

Globals& globals() {
    // Allocated on first use and never deleted, so no destructor runs for it at process exit.
    static Globals* shared = new Globals();
    return *shared;
}

bool isOpenState(int state) { return (state & SNSessionStateOpenBit) != 0; }

// Allowed moves: Created to TokenLoaded, Opening or LoginFailed; TokenLoaded and Opening to Open
// or LoginFailed; Open and OpenTokenExtended to OpenTokenExtended or Closed. Every other move is
// refused, including Created to Open, OpenTokenExtended back to Open, and any move out of a closed
// state.
bool isValidTransition(int from, int to) {
    switch (to) {
        case SNSessionStateCreatedTokenLoaded:
        case SNSessionStateCreatedOpening: return from == SNSessionStateCreated;
        case SNSessionStateClosedLoginFailed:
            return from == SNSessionStateCreated || from == SNSessionStateCreatedTokenLoaded ||
                   from == SNSessionStateCreatedOpening;
        case SNSessionStateOpen: return from == SNSessionStateCreatedTokenLoaded || from == SNSessionStateCreatedOpening;
        case SNSessionStateOpenTokenExtended:
        case SNSessionStateClosed: return from == SNSessionStateOpen || from == SNSessionStateOpenTokenExtended;
        default: return false;
    }
}

// A text value is returned as is and a number becomes its string form. Any other value yields
// nullopt.
std::optional<std::string> textParam(const Value& params, const char* key) {
    Value value = params[key];
    if (value.isText()) return *value.ifText();
    if (value.isNumber()) return value.stringValue();
    return std::nullopt;
}

// A Graph reply as plain values (the connection hands out graph objects).
Value plainResult(const Value& result) {
    if (auto object = result.objectAs<SNGraphObject>()) return object->jsonValue();
    return result;
}

// Splits at every separator and keeps empty pieces. For example, "a,,b" gives {"a", "", "b"}, and
// an empty text gives a single empty piece.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

}  // namespace

SNSession::SNSession(Passkey) {}

SNSession::~SNSession() = default;

std::shared_ptr<SNSession> SNSession::create(std::optional<std::string> appID, SNPermissions permissions,
                                             int defaultAudience, std::optional<std::string> urlSchemeSuffix,
                                             std::shared_ptr<SNSessionTokenCachingStrategy> tokenCachingStrategy) {
    // The object exists inside a shared_ptr before initialize runs, so setup code can already
    // reach it through sharedFromThis.
    auto session = std::make_shared<SNSession>(Passkey{});
    session->initialize(std::move(appID), std::move(permissions), defaultAudience, std::move(urlSchemeSuffix),
                        std::move(tokenCachingStrategy));
    return session;
}

void SNSession::initialize(std::optional<std::string> appID, SNPermissions permissions, int defaultAudience,
                           std::optional<std::string> urlSchemeSuffix,
                           std::shared_ptr<SNSessionTokenCachingStrategy> tokenCachingStrategy) {
    // Each missing argument gets a default: the settings' app ID and URL scheme suffix, an empty
    // permission list, and the shared caching strategy. An app ID that is still missing or empty
    // raises SNInvalidOperationException. openActiveSessionWithPermissionsAllowLoginUI catches
    // that exception.
    if (!appID) appID = SNSettings::defaultAppID();
    if (!permissions) permissions = std::vector<std::string>();
    if (!urlSchemeSuffix) urlSchemeSuffix = SNSettings::defaultUrlSchemeSuffix();
    if (!tokenCachingStrategy) tokenCachingStrategy = SNSessionTokenCachingStrategy::defaultInstance();
    if (!appID || appID->empty())
        NSException::raise(SNInvalidOperationException,
                           "SNSession: No AppID provided; either pass an AppID to init, or add a string valued key with "
                           "the appropriate id named FacebookAppID to the bundle *.plist");

    SNSession* session = this;
    session->appID_ = *appID;
    session->initializedPermissions_ = permissions;
    session->defaultDefaultAudience_ = defaultAudience;
    session->urlSchemeSuffix_ = urlSchemeSuffix;
    session->tokenCachingStrategy_ = tokenCachingStrategy;
    session->appEventsState_ = std::make_shared<SNSessionAppEventsState>();
    // The creating thread becomes the session's affinitized thread.
    session->affinitizedThread_ = std::this_thread::get_id();
    // Starts a timing mark keyed by this object's address. Each later transition logs the time
    // since the previous mark and then restarts it.
    SNLogger::registerCurrentTime(SNLoggingBehaviorPerformanceCharacteristics, reinterpret_cast<uintptr_t>(this));

    // A cached token that fails initializeFromCachedToken, for missing permissions or expiry, is
    // removed from the cache. A good one moves the session to CreatedTokenLoaded.
    if (auto cached = tokenCachingStrategy->fetchSNAccessTokenData()) {
        if (!session->initializeFromCachedToken(cached, permissions)) tokenCachingStrategy->clearToken();
    }
    SNSettings::autoPublishInstall(session->appID_);
    // This default lasts only until openWithBehavior stores the behavior actually used.
    session->loginBehavior_ = SNSessionLoginBehaviorUseSystemAccountIfPresent;
}

// ---- Active session ----

std::shared_ptr<SNSession> SNSession::activeSession() {
    // The active session is copied out under the global lock.
    std::shared_ptr<SNSession> session;
    {
        std::lock_guard<std::recursive_mutex> lock(globals().mutex);
        session = globals().activeSession;
    }
    // With no active session, a default session is created and installed through setActiveSession,
    // so the usual notifications go out.
    if (!session) {
        session = create();
        setActiveSession(session);
    }
    return session;
}

void SNSession::setActiveSession(const std::shared_ptr<SNSession>& session, Value userInfo) {
    std::shared_ptr<SNSession> old;
    {
        std::lock_guard<std::recursive_mutex> lock(globals().mutex);
        // Setting the same session again does nothing: nothing is closed and no notifications are
        // posted.
        if (globals().activeSession == session) return;
        old = globals().activeSession;
        globals().activeSession = session;
    }
    // The previous session is closed after the global lock is released. Observers then hear Unset
    // for the old session and Set for the new one. If the new session is already open, they also
    // hear BecomeOpen.
    if (old) old->close();
    auto center = NSNotificationCenter::defaultCenter();
    if (old) center->postNotificationName(SNSessionDidUnsetActiveSessionNotification, old);
    if (session) {
        center->postNotificationName(SNSessionDidSetActiveSessionNotification, session, userInfo);
        if (session->isOpen())
            center->postNotificationName(SNSessionDidBecomeOpenActiveSessionNotification, session, userInfo);
    }
}

std::shared_ptr<SNSession> SNSession::activeSessionIfExists() {
    std::lock_guard<std::recursive_mutex> lock(globals().mutex);
    return globals().activeSession;
}

std::shared_ptr<SNSession> SNSession::activeSessionIfOpen() {
    auto session = activeSessionIfExists();
    return session && session->isOpen() ? session : nullptr;
}

// ---- Opening a new active session ----

bool SNSession::openActiveSessionWithPermissionsAllowLoginUI(const SNPermissions& permissions, bool allowLoginUI,
                                                             int behavior, bool isRead, int defaultAudience,
                                                             StateHandler handler) {
    // Permissions are validated before any session exists. The system-account flag comes from the
    // behavior.
    SNSessionUtility::validateRequestForPermissions(
        permissions, defaultAudience, behavior == SNSessionLoginBehaviorUseSystemAccountIfPresent, isRead);
    std::shared_ptr<SNSession> session;
    try {
        session = create(std::nullopt, permissions, defaultAudience);
    } catch (const NSException& exception) {
        // No application ID: the caller hears of it, the process goes on.
        Value userInfo = Value::dictionary({{SNErrorLoginFailedReason, SNErrorLoginFailedReasonOtherError},
                                            {NSLocalizedDescriptionKey, exception.reason()}});
        if (handler) handler(nullptr, SNSessionStateClosedLoginFailed, SNMakeError(SNErrorLoginFailedOrCancelled, userInfo));
        return false;
    }
    // Without login UI, only a session that loaded a valid cached token goes on. Otherwise the new
    // session is dropped, the active session is left untouched, and false is returned.
    if (!allowLoginUI && session->state() != SNSessionStateCreatedTokenLoaded) return false;
    // Installed before opening, with the IsOpening flag in the notice, so observers see the
    // session before its state handler runs.
    setActiveSession(session, Value::dictionary({{SNSessionDidSetActiveSessionNotificationUserInfoIsOpening, true}}));
    session->openWithBehavior(behavior, std::move(handler));
    // Reports whether the session is open when openWithBehavior returns. A login that answers
    // later yields false and reports through the handler.
    return session->isOpen();
}

// No explicit permissions, read semantics, and the system-account behavior.
bool SNSession::openActiveSessionWithAllowLoginUI(bool allowLoginUI) {
    return openActiveSessionWithPermissionsAllowLoginUI(std::nullopt, allowLoginUI,
                                                        SNSessionLoginBehaviorUseSystemAccountIfPresent, true, 0, nullptr);
}

bool SNSession::openActiveSessionWithReadPermissions(const SNPermissions& permissions, bool allowLoginUI,
                                                     StateHandler handler) {
    return openActiveSessionWithPermissionsAllowLoginUI(permissions, allowLoginUI,
                                                        SNSessionLoginBehaviorUseSystemAccountIfPresent, true, 0,
                                                        std::move(handler));
}

bool SNSession::openActiveSessionWithPublishPermissions(const SNPermissions& permissions, int defaultAudience,
                                                        bool allowLoginUI, StateHandler handler) {
    return openActiveSessionWithPermissionsAllowLoginUI(permissions, allowLoginUI,
                                                        SNSessionLoginBehaviorUseSystemAccountIfPresent, false,
                                                        defaultAudience, std::move(handler));
}

// Unlike the read and publish variants, both overloads use the web-view-fallback behavior with
// publish semantics.
bool SNSession::openActiveSessionWithPermissions(const SNPermissions& permissions, bool allowLoginUI,
                                                 StateHandler handler) {
    return openActiveSessionWithPermissionsAllowLoginUI(permissions, allowLoginUI,
                                                        SNSessionLoginBehaviorWithFallbackToWebView, false, 0,
                                                        std::move(handler));
}

bool SNSession::openActiveSessionWithPermissions(const SNPermissions& permissions, bool allowLoginUI,
                                                 int defaultAudience, StateHandler handler) {
    return openActiveSessionWithPermissionsAllowLoginUI(permissions, allowLoginUI,
                                                        SNSessionLoginBehaviorWithFallbackToWebView, false,
                                                        defaultAudience, std::move(handler));
}

// allowSystemAccount selects between the system-account and web-view-fallback behaviors.
bool SNSession::openActiveSessionWithPermissionsAllowSystemAccount(const SNPermissions& permissions, bool allowLoginUI,
                                                                   bool allowSystemAccount, bool isRead,
                                                                   int defaultAudience, StateHandler handler) {
    return openActiveSessionWithPermissionsAllowLoginUI(
        permissions, allowLoginUI,
        allowSystemAccount ? SNSessionLoginBehaviorUseSystemAccountIfPresent : SNSessionLoginBehaviorWithFallbackToWebView,
        isRead, defaultAudience, std::move(handler));
}

// Always allows login UI.
bool SNSession::openActiveSessionWithPermissionsLoginBehavior(const SNPermissions& permissions, int behavior,
                                                              bool isRead, int defaultAudience, StateHandler handler) {
    return openActiveSessionWithPermissionsAllowLoginUI(permissions, true, behavior, isRead, defaultAudience,
                                                        std::move(handler));
}

void SNSession::renewSystemCredentials(std::function<void(long result, const std::shared_ptr<NSError>& error)> handler) {
    SNSystemAccountStoreAdapter::sharedInstance()->renewSystemAuthorization(std::move(handler));
}

// Tried in this order: system account, app switching, inline web view. retryableAuthorize stops at
// the first strategy that accepts.
std::vector<std::shared_ptr<SNSessionLoginStrategy>> SNSession::defaultLoginStrategies() {
    return {std::make_shared<SNSessionSystemLoginStategy>(), std::make_shared<SNSessionAppSwitchingLoginStategy>(),
            std::make_shared<SNSessionInlineWebViewLoginStategy>()};
}

// Replaces the list for every session. An empty list is refilled with the defaults at the next
// login attempt.
void SNSession::setLoginStrategies(std::vector<std::shared_ptr<SNSessionLoginStrategy>> strategies) {
    std::lock_guard<std::recursive_mutex> lock(globals().mutex);
    globals().strategies = std::move(strategies);
}

// Clears the active session without closing it and without posting notifications.
void SNSession::resetForTesting() {
    std::lock_guard<std::recursive_mutex> lock(globals().mutex);
    globals().activeSession = nullptr;
    globals().strategies.clear();
}

// ---- Properties ----

SNSessionState SNSession::state() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return state_;
}

bool SNSession::isOpen() const { return isOpenState(state()); }

std::shared_ptr<SNAccessTokenData> SNSession::accessTokenData() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return accessTokenData_;
}

std::optional<std::string> SNSession::accessToken() const {
    auto token = accessTokenData();
    return token ? std::optional<std::string>(token->accessToken()) : std::nullopt;
}

std::optional<NSDate> SNSession::expirationDate() const {
    auto token = accessTokenData();
    return token ? token->expirationDate() : std::nullopt;
}

std::optional<NSDate> SNSession::refreshDate() const {
    auto token = accessTokenData();
    return token ? token->refreshDate() : std::nullopt;
}

SNPermissions SNSession::permissions() const {
    auto token = accessTokenData();
    // Before any token is held, these are the permissions the session was created with.
    return token ? token->permissions() : initializedPermissions_;
}

SNSessionLoginType SNSession::loginType() const {
    auto token = accessTokenData();
    // SNSessionLoginTypeNone until a token is held.
    return token ? token->loginType() : SNSessionLoginTypeNone;
}

std::string SNSession::appBaseUrl() const { return SNUtility::stringAppBaseUrlFromAppId(appID_, urlSchemeSuffix_); }

int SNSession::loginBehavior() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return loginBehavior_;
}

SNSessionLoginType SNSession::loginTypeOfPendingOpenUrlCallback() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return loginTypeOfPendingOpenUrlCallback_;
}

void SNSession::setLoginTypeOfPendingOpenUrlCallback(SNSessionLoginType type) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    loginTypeOfPendingOpenUrlCallback_ = type;
}

bool SNSession::isRepairing() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return isRepairing_;
}

std::optional<std::thread::id> SNSession::affinitizedThread() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return affinitizedThread_;
}

void SNSession::checkThreadAffinity() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Claims the calling thread only when no thread is held. clearAffinitizedThread releases the
    // claim.
    if (!affinitizedThread_) affinitizedThread_ = std::this_thread::get_id();
}

void SNSession::clearAffinitizedThread() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    affinitizedThread_.reset();
}

// Serves the observed keys for key-value lookups. Missing optionals become a null Value, and any
// other key goes to NSObject.
Value SNSession::valueForKey(const std::string& key) const {
    if (key == "state") return static_cast<int>(state());
    if (key == "isOpen") return isOpen();
    if (key == "accessToken") {
        auto token = accessToken();
        return token ? Value(*token) : Value();
    }
    if (key == "accessTokenData") {
        auto token = accessTokenData();
        return token ? Value(token) : Value();
    }
    if (key == "expirationDate") {
        auto date = expirationDate();
        return date ? Value(*date) : Value();
    }
    return NSObject::valueForKey(key);
}

std::string SNSession::description() const {
    // The token and permissions are read through their own locked getters. The session lock then
    // guards the remaining fields while formatting.
    auto token = accessTokenData();
    auto date = [](const std::optional<NSDate>& d) { return d ? d->description() : std::string("(null)"); };
    std::string permissionsText = "(";
    if (auto list = permissions())
        for (std::size_t i = 0; i < list->size(); ++i) permissionsText += (i ? ", " : "") + (*list)[i];
    permissionsText += ")";
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return fmt::format(
        "<{}: {}, state: {}, loginHandler: {}, appID: {}, urlSchemeSuffix: {}, tokenCachingStrategy:{}, "
        "expirationDate: {}, refreshDate: {}, attemptedRefreshDate: {}, permissions:{}>",
        className(), static_cast<const void*>(this), SNSessionUtility::sessionStateDescription(state_),
        loginHandler_ ? static_cast<const void*>(&loginHandler_) : nullptr, appID_, urlSchemeSuffix_.value_or(""),
        tokenCachingStrategy_ ? tokenCachingStrategy_->description() : "(null)",
        date(token ? token->expirationDate() : std::nullopt), date(token ? token->refreshDate() : std::nullopt),
        attemptedRefreshDate_.description(), permissionsText);
}

// ---- Opening and closing ----

bool SNSession::initializeFromCachedToken(const std::shared_ptr<SNAccessTokenData>& cachedToken,
                                          const SNPermissions& requiredPermissions) {
    // Accepts a token only in Created, and only if it holds every required permission and expires
    // strictly after now. A token without an expiration date is refused.
    if (!cachedToken || state() != SNSessionStateCreated) return false;
    if (!SNSessionUtility::areRequiredPermissions(requiredPermissions, cachedToken->permissions())) return false;
    if (!cachedToken->expirationDate() || !(*cachedToken->expirationDate() > NSDate::now())) return false;
    // Loads the token without caching it. openFromAccessTokenData caches it afterwards itself.
    return transitionToState(SNSessionStateCreatedTokenLoaded, cachedToken, false);
}

void SNSession::openWithBehavior(int behavior, StateHandler handler) {
    // Only behaviors 0 to 3 pass. A negative value turns into a large unsigned number and is
    // refused too, with just a log entry.
    if (static_cast<unsigned>(behavior) > 3) {
        SNLogger::singleShotLogEntry(SNLoggingBehaviorDeveloperErrors,
                                     std::to_string(behavior) + " is not a valid SNSessionLoginBehavior. Ignoring open call.");
        return;
    }
    SNSessionState current = state();
    // Only Created and CreatedTokenLoaded may be opened. Any other state raises.
    if (current != SNSessionStateCreated && current != SNSessionStateCreatedTokenLoaded)
        NSException::raise(SNInvalidOperationException,
                           "SNSession: an attempt was made to open an already opened or closed session");
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        loginBehavior_ = behavior;
    }
    // A null handler keeps whatever handler is already set.
    if (handler) setStateChangeHandler(std::move(handler));

    // When restrictedTreatment() is 1, the login fails at once with a fixed error code and no
    // strategy is tried.
    if (SNSettings::restrictedTreatment() == 1) {
        transitionAndCallHandler(SNSessionStateClosedLoginFailed,
                                 errorLoginFailedWithReason(SNErrorLoginFailedReasonOtherError, "15", nullptr), nullptr,
                                 false);
    } else if (current == SNSessionStateCreated) {
        // A fresh session moves to Opening and starts a login attempt. The result arrives later
        // through one of the reply paths.
        transitionToState(SNSessionStateCreatedOpening, nullptr, false);
        authorizeWithPermissions(initializedPermissions_, behavior, defaultDefaultAudience_, false);
    } else {
        // A session holding a loaded token opens at once and calls its handler.
        transitionAndCallHandler(SNSessionStateOpen, nullptr, nullptr, false);
    }
}

void SNSession::close() {
    // Closing mid-login counts as a failed login. From Created or TokenLoaded the move to Closed
    // is refused, and only the handler runs, seeing the unchanged state.
    SNSessionState target = state() == SNSessionStateCreatedOpening ? SNSessionStateClosedLoginFailed : SNSessionStateClosed;
    transitionAndCallHandler(target, nullptr, nullptr, false);
}

void SNSession::closeAndClearTokenInformation(const std::shared_ptr<NSError>& error) {
    // The disk cache and cached token are cleared even for a session that is already closed. The
    // state changes only when it lacks the terminal bit.
    SNDataDiskCache::sharedCache()->removeDataForSession(this);
    tokenCachingStrategy_->clearToken();
    if ((state() & SNSessionStateTerminalBit) == 0) transitionAndCallHandler(SNSessionStateClosed, error, nullptr, false);
}

// A null handler is ignored. A second handler replaces the first, with one developer-error log
// entry.
void SNSession::setStateChangeHandler(StateHandler handler) {
    if (!handler) return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (loginHandler_)
        SNLogger::singleShotLogEntry(SNLoggingBehaviorDeveloperErrors,
                                     "An existing state change handler was assigned to the session and will be overwritten.");
    loginHandler_ = std::move(handler);
}

bool SNSession::openFromAccessTokenData(const std::shared_ptr<SNAccessTokenData>& accessTokenData, StateHandler handler,
                                        bool raiseExceptionIfInvalidState) {
    // Only a session still in Created accepts outside token data. raiseExceptionIfInvalidState
    // chooses between raising and returning false.
    if (!accessTokenData) return false;
    if (state() != SNSessionStateCreated) {
        if (raiseExceptionIfInvalidState)
            NSException::raise(SNInvalidOperationException,
                               "SNSession: cannot open a session from token data from its current state");
        return false;
    }
    // No permissions are required here, but the token must not have expired.
    if (!initializeFromCachedToken(accessTokenData, std::nullopt)) return false;
    // Opens straight from the loaded token, caches the stored token, and returns whether the
    // session ended up open.
    openWithBehavior(SNSessionLoginBehaviorWithNoFallbackToWebView, std::move(handler));
    if (auto token = this->accessTokenData()) tokenCachingStrategy_->cacheSNAccessTokenData(*token);
    return isOpen();
}

// ---- Login attempts ----

void SNSession::authorizeWithPermissions(const SNPermissions& permissions, int behavior, int defaultAudience,
                                         bool isReauthorize) {
    // Maps a behavior to switches. The system account is tried only for UseSystemAccountIfPresent.
    // App and browser are tried for every behavior except ForcingWebView. The web-view fallback is
    // tried for WithFallbackToWebView and ForcingWebView. Example: WithNoFallbackToWebView gives
    // app and browser, with no system account and no fallback.
    bool system = behavior == SNSessionLoginBehaviorUseSystemAccountIfPresent;
    bool app = behavior != SNSessionLoginBehaviorForcingWebView;
    bool fallback = behavior == SNSessionLoginBehaviorWithFallbackToWebView ||
                    behavior == SNSessionLoginBehaviorForcingWebView;
    authorizeWithSwitches(permissions, defaultAudience, system, app, app, fallback, isReauthorize, true);
}

void SNSession::authorizeWithSwitches(const SNPermissions& permissions, int defaultAudience, bool integratedAuth,
                                      bool appAuth, bool safariAuth, bool fallback, bool isReauthorize,
                                      bool canFetchAppSettings) {
    // Each attempt gets a fresh auth logger, whose ID becomes attemptID_. handleOpenURL later
    // accepts only replies that carry this ID back.
    auto logger = std::make_shared<SNSessionAuthLogger>(sharedFromThis<SNSession>());
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        authLogger_ = logger;
        attemptID_ = logger->ID();
    }
    logger->addExtrasForNextEvent(Value::dictionary({{"tryIntegratedAuth", integratedAuth},
                                                     {"tryFBAppAuth", appAuth},
                                                     {"trySafariAuth", safariAuth},
                                                     {"tryFallback", fallback},
                                                     {"isReauthorize", isReauthorize}}));
    logger->logStartAuth();
    retryableAuthorize(permissions, defaultAudience, integratedAuth, appAuth, safariAuth, fallback, isReauthorize,
                       canFetchAppSettings);
}

void SNSession::retryableAuthorize(const SNPermissions& permissions, int defaultAudience, bool integratedAuth,
                                   bool appAuth, bool safariAuth, bool fallback, bool isReauthorize,
                                   bool canFetchAppSettings) {
    SNSessionLoginStrategyParams params;
    params.tryIntegratedAuth = integratedAuth;
    params.tryFBAppAuth = appAuth;
    params.trySafariAuth = safariAuth;
    params.tryFallback = fallback;
    params.isReauthorize = isReauthorize;
    params.canFetchAppSettings = canFetchAppSettings;
    params.defaultAudience = defaultAudience;
    if (permissions) params.permissions = *permissions;
    // Parameters shared by the web-based strategies. Scope is the permissions joined with commas,
    // so {a, b} gives "a,b". Without permissions, no scope key is sent.
    params.webParams = Value::dictionary({{"client_id", appID_},
                                          {"response_type", "token"},
                                          {"redirect_uri", "fbconnect://success"},
                                          {"display", "touch"},
                                          {"sdk", "ios"},
                                          {"return_scopes", "true"}});
    if (permissions) {
        std::string scope;
        for (std::size_t i = 0; i < permissions->size(); ++i) scope += (i ? "," : "") + (*permissions)[i];
        params.webParams.set("scope", scope);
    }
    if (urlSchemeSuffix_) params.webParams.set("local_client_id", *urlSchemeSuffix_);
    SNUtility::deleteFacebookCookies();

    std::shared_ptr<SNSessionAuthLogger> logger;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // A reply read after a relaunch may retry without an attempt of its own.
        if (!authLogger_) {
            authLogger_ = std::make_shared<SNSessionAuthLogger>(sharedFromThis<SNSession>());
            attemptID_ = authLogger_->ID();
        }
        logger = authLogger_;
    }
    std::vector<std::shared_ptr<SNSessionLoginStrategy>> strategies;
    {
        std::lock_guard<std::recursive_mutex> lock(globals().mutex);
        // An empty strategy list is filled with the defaults on first use.
        if (globals().strategies.empty()) globals().strategies = defaultLoginStrategies();
        strategies = globals().strategies;
    }
    for (const auto& strategy : strategies) {
        // The first strategy that accepts owns the attempt. Its method is logged, and the reply
        // comes back later through a callback.
        if (strategy && strategy->tryPerformAuthorizeWithParams(params, *this, *logger)) {
            logger->logStartAuthMethod(strategy->methodName());
            return;
        }
    }

    // Reached when no strategy accepted. The attempt fails with the inline-not-cancelled reason.
    auto error = errorLoginFailedWithReason(SNErrorLoginFailedReasonInlineNotCancelledValue, std::nullopt, nullptr);
    if (isReauthorize) {
        // An open session cannot fail its login; the waiting reauthorization (or repair) must still hear the outcome.
        callReauthorizeHandlerAndClearState(error);
        return;
    }
    // A first login that no strategy accepted moves the session to ClosedLoginFailed.
    transitionAndCallHandler(SNSessionStateClosedLoginFailed, error, nullptr, false);
}

// Builds the client state sent with a login and echoed in its reply. The caller's dictionary
// cannot override 0_auth_logger_id, so the check in handleOpenURL always sees this attempt's ID.
// Returns "{}" when encoding fails.
std::string SNSession::jsonClientStateWithDictionary(const Value& dictionary) const {
    Value state = Value::dictionary({{"com.socialsdk.sdk_client_state", true},
                                     {"is_open_session", true},
                                     {"is_active_session", activeSessionIfExists().get() == this}});
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        state.set("0_auth_logger_id", attemptID_);
    }
    if (const auto* entries = dictionary.ifDictionary())
        for (const auto& [key, value] : *entries)
            if (key != "0_auth_logger_id") state.set(key, value);
    return SNUtility::simpleJSONEncode(state).value_or("{}");
}

std::shared_ptr<SNSessionAuthLogger> SNSession::authLogger() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return authLogger_;
}

void SNSession::endLoginMethod(const std::string& result, const std::shared_ptr<NSError>& error) {
    if (auto logger = authLogger()) logger->logEndAuthMethodWithResult(result, error);
}

bool SNSession::authorizeUsingFacebookApplication(Value params) {
    SNSessionUtility::addWebLoginStartTimeToParams(params);
    // Which URL scheme the app is asked through depends only on whether a URL scheme suffix is
    // set.
    std::string scheme = hasUrlSchemeSuffix() ? "fbauth2" : "fbauth";
    std::string url = SNRequest::serializeURL(scheme + "://authorize", params);
    // The pending login type is set before the URL is opened. A reply, or a return to the app
    // without one, can then tell which path was taken.
    setLoginTypeOfPendingOpenUrlCallback(SNSessionLoginTypeFacebookApplication);
    auto target = NSURL::URLWithString(url);
    return target && UIApplication::sharedApplication()->openURL(target);
}

bool SNSession::authorizeUsingSafari(Value params) {
    SNSessionUtility::addWebLoginStartTimeToParams(params);
    // The redirect points at the app's own base URL, so the browser hands the reply back to the
    // app.
    params.set("redirect_uri", appBaseUrl());
    std::string url = SNRequest::serializeURL(SNUtility::dialogBaseURL() + "oauth", params);
    setLoginTypeOfPendingOpenUrlCallback(SNSessionLoginTypeFacebookViaSafari);
    auto target = NSURL::URLWithString(url);
    return target && UIApplication::sharedApplication()->openURL(target);
}

bool SNSession::authorizeUsingLoginDialog(Value params) {
    SNSessionUtility::addWebLoginStartTimeToParams(params);
    auto dialog = SNLoginDialog::create(SNUtility::dialogBaseURL() + "oauth", std::move(params),
                                        sharedFromThis<SNSession>());
    {
        // The dialog holds the session weakly; the session keeps it until it answers.
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        loginDialog_ = dialog;
    }
    setLoginTypeOfPendingOpenUrlCallback(SNSessionLoginTypeWebView);
    dialog->show();
    // Always reports acceptance; the outcome arrives later.
    return true;
}

std::shared_ptr<SNLoginDialog> SNSession::loginDialog() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return loginDialog_;
}

std::shared_ptr<SNAppCall> SNSession::authorizeUsingFacebookNativeLoginWithPermissions(const SNPermissions& permissions,
                                                                                       int defaultAudience,
                                                                                       const Value& clientState) {
    auto params = std::make_shared<SNLoginDialogParams>();
    params->setPermissions(permissions.value_or(std::vector<std::string>{}));
    params->setWritePrivacy(defaultAudience);
    params->setSession(sharedFromThis<SNSession>());
    // The completion holds the session weakly, so an answer arriving after the session is freed is
    // dropped.
    std::weak_ptr<SNSession> weak = sharedFromThis<SNSession>();
    auto call = SNDialogs::presentLoginDialogWithParams(
        params, clientState, [weak](const std::shared_ptr<SNAppCall>& call, const Value&, const std::shared_ptr<NSError>&) {
            if (auto self = weak.lock()) self->handleDidCompleteNativeLoginForAppCall(call);
        });
    // The pending login type is set only when the dialog call was actually made.
    if (call) setLoginTypeOfPendingOpenUrlCallback(SNSessionLoginTypeFacebookApplication);
    return call;
}

void SNSession::handleDidCompleteNativeLoginForAppCall(const std::shared_ptr<SNAppCall>& call) {
    if (!call) return;
    if (call->error() && call->error()->code() == SNErrorAppActivatedWhilePendingAppCall) {
        // The user came back without answering the dialog.
        authorizeRequestWasImplicitlyCancelled();
        return;
    }
    // Results that are not a dictionary become an empty one. With no access_token key, the reply
    // is handled as a failure.
    Value params = call->dialogData() && call->dialogData()->results().isDictionary() ? call->dialogData()->results()
                                                                                       : Value::dictionary();
    // A native-app error travels along under inner_error_object, moved into the .login subdomain.
    if (auto inner = sdkSurfacedErrorForNativeLoginError(call->error())) params.set("inner_error_object", Value(inner));
    SNAppEvents::logImplicitEvent(
        "fb_dialogs_native_login_dialog_end", std::nullopt,
        Value::dictionary({{"fb_native_login_dialog_end_time", static_cast<double>(SNUtility::currentTimeInMilliseconds())},
                           {"action_id", call->ID()},
                           {"app_id", SNSettings::defaultAppID().value_or("")}}),
        nullptr);
    // The pending type is read and reset under one lock, so the same answer cannot be matched to
    // it twice.
    SNSessionLoginType loginType;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        loginType = loginTypeOfPendingOpenUrlCallback_;
        loginTypeOfPendingOpenUrlCallback_ = SNSessionLoginTypeNone;
    }
    handleAuthorizationCallbacks(textParam(params, "access_token"), params, loginType);
}

void SNSession::authorizeUsingSystemAccountStore(const SNPermissions& permissions, int defaultAudience,
                                                 bool isReauthorize) {
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Remembered so the fallback in handleSystemAccountAnswer retries with the same audience.
        lastRequestedSystemAudience_ = defaultAudience;
    }
    // Start time of the request. The elapsed time at the answer decides whether a dialog was
    // probably shown.
    const uint64_t requested = SNUtility::currentTimeInMilliseconds();
    std::weak_ptr<SNSession> weak = sharedFromThis<SNSession>();
    SNSystemAccountStoreAdapter::sharedInstance()->requestAccessToFacebookAccountStore(
        permissions, defaultAudience, isReauthorize, appID_, sharedFromThis<SNSession>(),
        [weak, permissions, isReauthorize, requested](const std::optional<std::string>& token,
                                                      const std::shared_ptr<NSError>& error) {
            if (auto self = weak.lock())
                self->handleSystemAccountAnswer(
                    token, error, permissions, isReauthorize,
                    static_cast<double>(SNUtility::currentTimeInMilliseconds() - requested));
        });
}

// The scheme is "fb" plus the app ID plus the suffix: app ID 123 with suffix "free" gives
// "fb123free". An unregistered scheme logs once and returns false.
bool SNSession::isURLSchemeRegistered() const {
    std::string scheme = "fb" + appID_ + urlSchemeSuffix_.value_or("");
    if (SNUtility::isRegisteredURLScheme(scheme)) return true;
    SNLogger::singleShotLogEntry(SNLoggingBehaviorDeveloperErrors,
                                 "Cannot use the Facebook app or Safari to authorize, " + scheme +
                                     " is not registered as a URL Scheme");
    return false;
}

void SNSession::handleSystemAccountAnswer(const std::optional<std::string>& accessToken,
                                          const std::shared_ptr<NSError>& error, const SNPermissions& permissions,
                                          bool isReauthorize, double elapsedMilliseconds) {
    // An empty token counts as no token. untosed holds only for a tokenless answer whose error
    // code is 6. More than 350 ms elapsed counts as a shown dialog. Both flags go into the next
    // auth log event.
    const bool hasToken = accessToken && !accessToken->empty();
    const bool untosed = !hasToken && error && error->code() == 6;
    const bool dialogShown = elapsedMilliseconds > 350;
    auto logger = authLogger();
    if (logger) logger->addExtrasForNextEvent(Value::dictionary({{"isUntosedDevice", untosed}, {"dialogShown", dialogShown}}));

    // For a reauthorization, a token merges the requested permissions into the current ones
    // without duplicates: current {a, b} and requested {b, c} give {a, b, c}. The expiry is set to
    // the distant future.
    if (isReauthorize) {
        if (hasToken) {
            if (dialogShown) logIntegratedAuthAppEvent("Reauthorization succeeded", permissions);
            std::vector<std::string> all = this->permissions().value_or(std::vector<std::string>());
            for (const auto& permission : permissions.value_or(std::vector<std::string>()))
                if (std::find(all.begin(), all.end(), permission) == all.end()) all.push_back(permission);
            completeReauthorizeWithAccessToken(*accessToken, NSDate::distantFuture(), all);
            return;
        }
        {
            // A failed reauthorization ends any repair before the handler is told.
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            isRepairing_ = false;
        }
        if (dialogShown) logIntegratedAuthAppEvent("Reauthorization cancelled", permissions);
        std::shared_ptr<NSError> reported = error;
        std::string result = SNSessionAuthLoggerResultError;
        // A missing error, or one outside SNErrorDomain, is wrapped as a login failure. An
        // account-store code-7 error with no text description counts as a user cancel.
        if (!error || error->domain() != SNErrorDomain) {
            bool cancelled = error && error->domain() == SNAccountStoreErrorDomain && error->code() == 7 &&
                             !error->userInfo()[NSLocalizedDescriptionKey].isText();
            reported = errorLoginFailedWithReason(cancelled ? SNErrorReauthorizeFailedReasonUserCancelledSystem
                                                            : SNErrorLoginFailedReasonSystemError,
                                                  std::nullopt, error);
            if (cancelled) result = SNSessionAuthLoggerResultCancelled;
        }
        endLoginMethod(result, reported);
        callReauthorizeHandlerAndClearState(reported);
        // When untosed holds, the session is also closed and its token cleared, after the
        // reauthorize handler has run.
        if (untosed) closeAndClearTokenInformation();
        return;
    }

    if (hasToken) {
        if (dialogShown) logIntegratedAuthAppEvent("Authorization succeeded", permissions);
        endLoginMethod(SNSessionAuthLoggerResultSuccess, nullptr);
        // A first login through the account store opens with login type SystemAccount, an expiry
        // in the distant future, and caching on.
        auto token = SNAccessTokenData::createTokenFromString(accessToken, permissions, NSDate::distantFuture(),
                                                              SNSessionLoginTypeSystemAccount, NSDate::now());
        transitionAndCallHandler(SNSessionStateOpen, nullptr, token, true);
        return;
    }
    if (untosed) {
        // No account on the device: try the other roads.
        endLoginMethod(SNSessionAuthLoggerResultSkipped, nullptr);
        // Retries as a fresh login with the system account off and app, browser and fallback on,
        // keeping the remembered audience.
        retryableAuthorize(permissions, lastRequestedSystemAudience_, false, true, true, true, false, true);
        return;
    }
    logIntegratedAuthAppEvent("Authorization cancelled", permissions);
    std::shared_ptr<NSError> reported = error;
    std::string result = SNSessionAuthLoggerResultError;
    // As above, but here a code-7 account-store error counts as a cancel unless its description,
    // lowercased, contains "invalid application".
    if (!error || error->domain() != SNErrorDomain) {
        const Value& description = error ? error->userInfo()[NSLocalizedDescriptionKey] : Value();
        std::string lowered = description.isText() ? *description.ifText() : std::string();
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
        bool cancelled = error && error->domain() == SNAccountStoreErrorDomain && error->code() == 7 &&
                         lowered.find("invalid application") == std::string::npos;
        reported = errorLoginFailedWithReason(
            cancelled ? SNErrorLoginFailedReasonUserCancelledSystemValue : SNErrorLoginFailedReasonSystemError,
            std::nullopt, error);
        if (cancelled) result = SNSessionAuthLoggerResultCancelled;
    }
    endLoginMethod(result, reported);
    transitionAndCallHandler(SNSessionStateClosedLoginFailed, reported, nullptr, false);
}

// Logs a launch event and a dismiss event for the integrated dialog. Permissions are sorted
// without regard to case and joined with commas, so {email, Birthday} gives "Birthday,email".
void SNSession::logIntegratedAuthAppEvent(const std::string& dialogOutcome, const SNPermissions& permissions) {
    std::string text = "<NoPermissionsSpecified>";
    if (permissions && !permissions->empty()) {
        std::vector<std::string> sorted = *permissions;
        auto lower = [](std::string value) {
            std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
            return value;
        };
        std::sort(sorted.begin(), sorted.end(),
                  [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
        text.clear();
        for (std::size_t i = 0; i < sorted.size(); ++i) text += (i ? "," : "") + sorted[i];
    }
    auto self = sharedFromThis<SNSession>();
    SNAppEvents::logImplicitEvent(
        "fb_permissions_ui_launch", std::nullopt,
        Value::dictionary({{"ui_dialog_type", "iOS integrated auth"}, {"permissions_requested", text}}), self);
    SNAppEvents::logImplicitEvent("fb_permissions_ui_dismiss", std::nullopt,
                                  Value::dictionary({{"ui_dialog_type", "iOS integrated auth"},
                                                     {"fb_dialog_outcome", dialogOutcome},
                                                     {"permissions_requested", text}}),
                                  self);
}

// ---- Login replies ----

bool SNSession::handleOpenURL(const NSURL& url) {
    // The first thread to handle a URL claims affinity if no thread holds it.
    checkThreadAffinity();
    auto params = SNSessionUtility::queryParamsFromLoginURL(url, appID_, urlSchemeSuffix_);
    if (!params) {
        // Not a login reply: it may be the app bridge's answer to a call of ours.
        if (!SNSettings::defaultAppID()) return false;
        bool fellBack = false;
        bool taken = SNAppBridge::sharedInstance()->handleOpenURL(
            NSURL::URLWithString(url.absoluteString()), std::string("com.facebook.Facebook"),
            sharedFromThis<SNSession>(), [&fellBack](const std::shared_ptr<SNAppCall>&) { fellBack = true; });
        // If the bridge's fallback callback ran, the URL counts as unhandled even though the
        // bridge took it.
        return taken && !fellBack;
    }
    // A reply must come back with the client state this attempt sent; anything
    // else was not asked for by this session and must not log it in.
    Value clientState = SNSessionUtility::clientStateFromQueryParams(*params);
    std::string expected;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        expected = attemptID_;
    }
    const auto* attempt = clientState["0_auth_logger_id"].ifText();
    // An empty attempt ID means no attempt is running, so every reply is refused then.
    if (expected.empty() || !attempt || *attempt != expected) {
        SNLogger::singleShotLogEntry(SNLoggingBehaviorDeveloperErrors,
                                     "SNSession: ignoring a login reply that does not carry this session's state");
        return false;
    }
    // The pending type is taken and reset together. A repeated reply to an open session then finds
    // None and returns false.
    SNSessionLoginType loginType;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        loginType = loginTypeOfPendingOpenUrlCallback_;
        loginTypeOfPendingOpenUrlCallback_ = SNSessionLoginTypeNone;
    }
    return handleAuthorizationCallbacks(textParam(*params, "access_token"), *params, loginType);
}

bool SNSession::handleAuthorizationCallbacks(const std::optional<std::string>& accessToken, const Value& params,
                                             SNSessionLoginType loginType) {
    // With no logger, as after a relaunch, one is rebuilt from the logger ID and method echoed in
    // the client state, if either came back.
    if (!authLogger()) {
        Value clientState = SNSessionUtility::clientStateFromQueryParams(params);
        const auto* loggerID = clientState["0_auth_logger_id"].ifText();
        const auto* method = clientState["3_method"].ifText();
        if (loggerID || method) {
            auto logger = std::make_shared<SNSessionAuthLogger>(
                sharedFromThis<SNSession>(), loggerID ? std::optional<std::string>(*loggerID) : std::nullopt,
                method ? std::optional<std::string>(*method) : std::nullopt);
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            authLogger_ = logger;
        }
    }
    SNSessionState current = state();
    // An open session treats the reply as a reauthorization only when a login type was pending.
    // Created or closed sessions ignore replies and return false.
    if (isOpenState(current)) {
        if (loginType == SNSessionLoginTypeNone) return false;
        return handleReauthorize(params, accessToken);
    }
    if (current == SNSessionStateCreatedOpening) {
        handleAuthorizationOpen(params, accessToken, loginType);
        return true;
    }
    return false;
}

void SNSession::handleAuthorizationOpen(const Value& params, const std::optional<std::string>& accessToken,
                                        SNSessionLoginType loginType) {
    // A token opens the session. Permissions come from the permissions param, otherwise from
    // granted_scopes split on commas ("email,user_likes" gives two entries), otherwise from the
    // creation permissions when both are empty.
    if (accessToken && !accessToken->empty()) {
        endLoginMethod(SNSessionAuthLoggerResultSuccess, nullptr);
        NSDate expiration = SNSessionUtility::expirationDateFromResponseParams(params);
        SNPermissions permissions = SNPermissionsFromValue(params["permissions"]);
        if (!permissions) {
            permissions = std::vector<std::string>();
            if (const auto* scopes = params["granted_scopes"].ifText(); scopes && !scopes->empty())
                permissions = split(*scopes, ',');
        }
        if (permissions->empty()) permissions = initializedPermissions_;
        auto token = SNAccessTokenData::createTokenFromString(accessToken, permissions, expiration, loginType,
                                                              NSDate::now());
        // The new token is cached, and its login type is the path the reply came back through.
        transitionAndCallHandler(SNSessionStateOpen, nullptr, token, true);
        return;
    }

    auto reason = textParam(params, "error");
    auto errorCode = textParam(params, "error_code");
    auto innerError = params["inner_error_object"].objectAs<NSError>();
    auto message = textParam(params, "error_message");
    std::shared_ptr<NSError> error;
    std::string result = SNSessionAuthLoggerResultError;
    // Error choice: an inner error wins, then a server message. With neither, the reply counts as
    // a user cancel, and any error reason is nested inside.
    if (innerError) {
        error = errorLoginFailedWithReason(SNErrorLoginFailedReasonOtherError, errorCode, innerError);
    } else if (message) {
        error = errorLoginFailedWithReason(SNErrorLoginFailedReasonOtherError, errorCode, nullptr, message);
    } else {
        auto inner = reason ? errorLoginFailedWithReason(reason, std::nullopt, nullptr) : nullptr;
        error = errorLoginFailedWithReason(SNErrorLoginFailedReasonUserCancelledValue, errorCode, inner);
        result = SNSessionAuthLoggerResultCancelled;
    }
    endLoginMethod(result, error);
    // Two reasons restart the attempt with fewer switches, and the session stays in Opening.
    // service_disabled_use_browser leaves only the browser on; service_disabled turns all four
    // off.
    if (reason == std::optional<std::string>("service_disabled_use_browser")) {
        retryableAuthorize(initializedPermissions_, defaultDefaultAudience_, false, false, true, false, false, true);
    } else if (reason == std::optional<std::string>("service_disabled")) {
        retryableAuthorize(initializedPermissions_, defaultDefaultAudience_, false, false, false, false, false, true);
    } else {
        transitionAndCallHandler(SNSessionStateClosedLoginFailed, error, nullptr, false);
    }
}

void SNSession::fbDialogLogin(const std::string& accessToken, const std::optional<NSDate>& expirationDate,
                              const Value& params) {
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // The dialog is released before its answer is handled.
        loginDialog_ = nullptr;
    }
    Value withExpiry = params.isDictionary() ? params : Value::dictionary();
    // When the reply lacks expires_in, the seconds until expirationDate are added. An expiry one
    // hour ahead adds about 3600.
    if (withExpiry["expires_in"].isNull() && expirationDate)
        withExpiry.set("expires_in", expirationDate->timeIntervalSinceDate(NSDate::now()));
    handleAuthorizationCallbacks(accessToken, withExpiry, SNSessionLoginTypeWebView);
}

void SNSession::fbDialogNotLogin(bool cancelled) {
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        loginDialog_ = nullptr;
    }
    // Recast as an error reply with no token and no message. handleAuthorizationOpen therefore
    // reports a user cancel with this inline reason nested inside.
    Value params = Value::dictionary({{"error", cancelled ? SNErrorLoginFailedReasonInlineCancelledValue
                                                          : SNErrorLoginFailedReasonInlineNotCancelledValue}});
    handleAuthorizationCallbacks(std::nullopt, params, SNSessionLoginTypeWebView);
}

void SNSession::handleDidBecomeActive() {
    // Returning to the app without a reply cancels a pending app or browser login. The bridge then
    // settles its own pending calls, if an app ID is set.
    authorizeRequestWasImplicitlyCancelled();
    if (SNSettings::defaultAppID()) SNAppBridge::sharedInstance()->handleDidBecomeActive();
}

std::shared_ptr<NSError> SNSession::sdkSurfacedErrorForNativeLoginError(const std::shared_ptr<NSError>& nativeError) {
    // Only native-app errors are moved into its .login subdomain, keeping their code and userInfo.
    // Other errors, and null, pass unchanged.
    if (nativeError && nativeError->domain() == SNNativeApplicationErrorDomain)
        return NSError::errorWithDomain(std::string(SNNativeApplicationErrorDomain) + ".login", nativeError->code(),
                                        nativeError->userInfo());
    return nativeError;
}

void SNSession::authorizeRequestWasImplicitlyCancelled() {
    SNSessionState current = state();
    SNSessionLoginType pending = loginTypeOfPendingOpenUrlCallback();
    // There is nothing to cancel in Created or a closed state, or when no login is pending, or
    // when the pending login is a web view.
    if (current == SNSessionStateCreated || current == SNSessionStateClosedLoginFailed ||
        current == SNSessionStateClosed)
        return;
    if (pending == SNSessionLoginTypeNone || pending == SNSessionLoginTypeWebView) return;
    if (current == SNSessionStateCreatedOpening) {
        // An opening session fails its login through close(). An open session fails only a waiting
        // reauthorization, as a user cancel.
        close();
    } else if (isOpenState(current)) {
        bool pendingReauthorize;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            pendingReauthorize = static_cast<bool>(reauthorizeHandler_);
        }
        if (pendingReauthorize)
            callReauthorizeHandlerAndClearState(
                errorLoginFailedWithReason(SNErrorReauthorizeFailedReasonUserCancelled, std::nullopt, nullptr));
    }
    setLoginTypeOfPendingOpenUrlCallback(SNSessionLoginTypeNone);
}

// ---- Token extension, permission refresh and repair ----

bool SNSession::shouldExtendAccessToken() {
    // True only for open sessions whose token came from the system account, app or browser. More
    // than an hour must have passed since the last attempt and more than a day since the last
    // refresh; a missing refresh date counts as long ago. A true result stamps the attempt time.
    // Example: refreshed 30 hours ago, last tried 2 hours ago, gives true.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!accessTokenData_ || !isOpenState(state_)) return false;
    SNSessionLoginType type = accessTokenData_->loginType();
    if (type != SNSessionLoginTypeSystemAccount && type != SNSessionLoginTypeFacebookApplication &&
        type != SNSessionLoginTypeFacebookViaSafari)
        return false;
    NSDate now = NSDate::now();
    if (!(now.timeIntervalSinceDate(attemptedRefreshDate_) > kTokenRetryExtendSeconds)) return false;
    NSDate refreshed = accessTokenData_->refreshDate().value_or(NSDate::distantPast());
    if (!(now.timeIntervalSinceDate(refreshed) > kTokenExtendThresholdSeconds)) return false;
    attemptedRefreshDate_ = now;
    return true;
}

void SNSession::refreshAccessToken(const std::optional<std::string>& token, const std::optional<NSDate>& expirationDate) {
    auto current = accessTokenData();
    if (!current) return;
    // A missing new token keeps the current string. Permissions and their refresh date carry over,
    // and type None lets transitionToState keep the old type. Without an expiration date the old
    // token stays and only the state moves.
    auto refreshed = SNAccessTokenData::createTokenFromString(token ? token : current->accessToken(),
                                                              current->permissions(), expirationDate,
                                                              SNSessionLoginTypeNone, NSDate::now(),
                                                              current->permissionsRefreshDate());
    transitionAndCallHandler(SNSessionStateOpenTokenExtended, nullptr, refreshed, true);
}

// Same checks as shouldExtendAccessToken, applied to the permissions refresh date, without the
// login-type filter.
bool SNSession::shouldRefreshPermissions() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!accessTokenData_ || !isOpenState(state_)) return false;
    NSDate now = NSDate::now();
    if (!(now.timeIntervalSinceDate(attemptedPermissionsRefreshDate_) > kTokenRetryExtendSeconds)) return false;
    NSDate refreshed = accessTokenData_->permissionsRefreshDate().value_or(NSDate::distantPast());
    if (!(now.timeIntervalSinceDate(refreshed) > kTokenExtendThresholdSeconds)) return false;
    attemptedPermissionsRefreshDate_ = now;
    return true;
}

void SNSession::refreshPermissions(const std::vector<std::string>& permissions) {
    std::shared_ptr<SNAccessTokenData> updated;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Swaps in a token with the new permissions and now as their refresh date. This bypasses
        // transitionToState, so no change notices are posted. The token is cached after the lock
        // is released.
        if (!accessTokenData_) return;
        NSDate now = NSDate::now();
        updated = std::make_shared<SNAccessTokenData>(accessTokenData_->accessToken(), permissions,
                                                      accessTokenData_->expirationDate(), accessTokenData_->loginType(),
                                                      accessTokenData_->refreshDate(), now);
        attemptedPermissionsRefreshDate_ = now;
        accessTokenData_ = updated;
    }
    tokenCachingStrategy_->cacheSNAccessTokenData(*updated);
}

void SNSession::repairWithHandler(ReauthorizeHandler handler) {
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    // A repair already running is answered at once with SNErrorSessionReconnectInProgress, after
    // the lock is released.
    if (isRepairing_) {
        lock.unlock();
        if (handler) handler(sharedFromThis<SNSession>(), SNMakeError(SNErrorSessionReconnectInProgress));
        return;
    }
    isRepairing_ = true;
    int behavior;
    // The repair path follows how the current token was obtained. A session without a token takes
    // the default.
    switch (accessTokenData_ ? accessTokenData_->loginType() : SNSessionLoginTypeNone) {
        case SNSessionLoginTypeSystemAccount: behavior = 3; break;
        case SNSessionLoginTypeFacebookApplication:
        case SNSessionLoginTypeFacebookViaSafari: behavior = 0; break;
        case SNSessionLoginTypeWebView: behavior = 2; break;
        default: behavior = 3; break;
    }
    if (reauthorizeHandler_)
        SNLogger::singleShotLogEntry(SNLoggingBehaviorDeveloperErrors,
                                     "Warning: a session is being reconnected while there might have been an existing "
                                     "reauthorization in progress. The pre-existing reauthorization will be ignored.");
    // A waiting reauthorization handler is replaced, and the earlier one is dropped.
    reauthorizeHandler_ = std::move(handler);
    lock.unlock();
    // Reauthorizes with no extra permissions and audience 0. The outcome reaches handler through
    // callReauthorizeHandlerAndClearState.
    authorizeWithPermissions(std::nullopt, behavior, 0, true);
}

// ---- Reauthorization ----

void SNSession::reauthorizeWithPermissions(const SNPermissions& permissions, bool isRead, int behavior,
                                           int defaultAudience, ReauthorizeHandler handler) {
    // Both preconditions raise when broken: the session must be open, and no reauthorization may
    // be waiting.
    if (!isOpen())
        NSException::raise(SNInvalidOperationException,
                           "SNSession: an attempt was made reauthorize permissions on an unopened session");
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (reauthorizeHandler_)
            NSException::raise(SNInvalidOperationException,
                               "SNSession: It is not valid to reauthorize while a previous reauthorize call has not yet "
                               "completed.");
    }
    SNSessionUtility::validateRequestForPermissions(permissions, defaultAudience,
                                                    behavior == SNSessionLoginBehaviorUseSystemAccountIfPresent, isRead);
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Stored before the attempt starts, so every outcome path, including no strategy
        // accepting, can report to it.
        reauthorizeHandler_ = std::move(handler);
    }
    authorizeWithPermissions(permissions, behavior, defaultAudience, true);
}

void SNSession::requestNewReadPermissions(const SNPermissions& permissions, ReauthorizeHandler handler) {
    // Reuses the behavior the session was opened with.
    reauthorizeWithPermissions(permissions, true, loginBehavior(), SNSessionDefaultAudienceNone, std::move(handler));
}

void SNSession::requestNewPublishPermissions(const SNPermissions& permissions, int defaultAudience,
                                             ReauthorizeHandler handler) {
    reauthorizeWithPermissions(permissions, false, loginBehavior(), defaultAudience, std::move(handler));
}

// Treated as publish permissions with audience None.
void SNSession::reauthorizeWithPermissions(const SNPermissions& permissions, int behavior, ReauthorizeHandler handler) {
    reauthorizeWithPermissions(permissions, false, behavior, SNSessionDefaultAudienceNone, std::move(handler));
}

void SNSession::reauthorizeWithReadPermissions(const SNPermissions& permissions, ReauthorizeHandler handler) {
    requestNewReadPermissions(permissions, std::move(handler));
}

void SNSession::reauthorizeWithPublishPermissions(const SNPermissions& permissions, int defaultAudience,
                                                  ReauthorizeHandler handler) {
    requestNewPublishPermissions(permissions, defaultAudience, std::move(handler));
}

bool SNSession::handleReauthorize(const Value& params, const std::optional<std::string>& accessToken) {
    // A token is validated before use. Without one, the same error choice as
    // handleAuthorizationOpen applies, except that a bare reply is a reauthorize cancel. Always
    // returns true.
    if (accessToken && !accessToken->empty()) {
        validateReauthorizedAccessToken(*accessToken, SNSessionUtility::expirationDateFromResponseParams(params));
        return true;
    }
    auto innerError = params["inner_error_object"].objectAs<NSError>();
    auto errorCode = textParam(params, "error_code");
    auto message = textParam(params, "error_message");
    std::shared_ptr<NSError> error;
    std::string result = SNSessionAuthLoggerResultError;
    if (innerError) {
        error = errorLoginFailedWithReason(SNErrorLoginFailedReasonOtherError, errorCode, innerError);
    } else if (message) {
        error = errorLoginFailedWithReason(SNErrorLoginFailedReasonOtherError, errorCode, nullptr, message);
    } else {
        error = errorLoginFailedWithReason(SNErrorReauthorizeFailedReasonUserCancelled, std::nullopt, nullptr);
        result = SNSessionAuthLoggerResultCancelled;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        isRepairing_ = false;
    }
    endLoginMethod(result, error);
    callReauthorizeHandlerAndClearState(error);
    return true;
}

void SNSession::validateReauthorizedAccessToken(const std::string& accessToken, const NSDate& expirationDate) {
    bool repairing;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        repairing = isRepairing_;
        isRepairing_ = false;
    }
    // A repair keeps the session's current permissions and skips the user check.
    if (repairing) {
        completeReauthorizeWithAccessToken(accessToken, expirationDate, permissions());
        return;
    }

    // The current token and the new one must both name the same user.
    struct Answers {
        std::vector<std::string> userIDs;
        Value permissionsData;
        int answered = 0;
    };
    // Three requests run on one connection and share these answers. finish acts on the third call,
    // in whatever order the answers arrive.
    auto answers = std::make_shared<Answers>();
    auto self = sharedFromThis<SNSession>();
    auto finish = [answers, self, accessToken, expirationDate] {
        if (++answers->answered < 3) return;
        // Both me replies must succeed with the same ID: 42 and 42 pass, while one failed reply
        // leaves a single ID and fails as a wrong user. Granted permissions are the keys of the
        // first me/permissions data entry, unset if that request failed.
        if (answers->userIDs.size() == 2 && answers->userIDs[0] == answers->userIDs[1]) {
            SNPermissions granted;
            if (const auto* entries = answers->permissionsData.ifArray(); entries && !entries->empty()) {
                if (const auto* first = (*entries)[0].ifDictionary()) granted = first->keys();
            }
            self->completeReauthorizeWithAccessToken(accessToken, expirationDate, granted);
            return;
        }
        auto error = self->errorLoginFailedWithReason(SNErrorReauthorizeFailedReasonWrongUser, std::nullopt, nullptr);
        self->endLoginMethod(SNSessionAuthLoggerResultError, error);
        self->callReauthorizeHandlerAndClearState(error);
    };
    auto recordUser = [answers, finish](const std::shared_ptr<SNRequestConnection>&, const Value& reply,
                                        const std::shared_ptr<NSError>& error) {
        // Graph objects are flattened to plain values before id is read.
        Value result = plainResult(reply);
        if (!error && result.isDictionary() && !result["id"].isNull())
            answers->userIDs.push_back(SNUtility::stringFBIDFromObject(result["id"]));
        finish();
    };
    auto connection = SNRequestConnection::create();
    connection->addRequest(SNRequest::create(self, std::string("me")), recordUser);
    // This request has no session and carries the new token as a parameter, so it answers for the
    // new token's user.
    connection->addRequest(SNRequest::create(nullptr, std::string("me"), Value::dictionary({{"access_token", accessToken}})),
                           recordUser);
    connection->addRequest(SNRequest::create(self, std::string("me/permissions")),
                           [answers, finish](const std::shared_ptr<SNRequestConnection>&, const Value& reply,
                                             const std::shared_ptr<NSError>& error) {
                               Value result = plainResult(reply);
                               if (!error && result.isDictionary()) answers->permissionsData = result["data"];
                               finish();
                           });
    connection->start();
}

void SNSession::completeReauthorizeWithAccessToken(const std::string& accessToken, const NSDate& expirationDate,
                                                   const SNPermissions& permissions) {
    // Stores the token with type None, which transitionToState swaps for the old type. Now is used
    // for both refresh dates, and the token is cached.
    endLoginMethod(SNSessionAuthLoggerResultSuccess, nullptr);
    NSDate now = NSDate::now();
    auto token = SNAccessTokenData::createTokenFromString(accessToken, permissions, expirationDate,
                                                          SNSessionLoginTypeNone, now, now);
    transitionAndCallHandler(SNSessionStateOpenTokenExtended, nullptr, token, true);
    // The state handler runs inside the transition, before the reauthorize handler.
    callReauthorizeHandlerAndClearState(nullptr);
}

void SNSession::callReauthorizeHandlerAndClearState(const std::shared_ptr<NSError>& error) {
    std::shared_ptr<SNSessionAuthLogger> logger;
    ReauthorizeHandler handler;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Logger, handler and repair flag are taken under one lock and used after it is released.
        // A handler that starts a new reauthorization therefore finds clean state.
        logger = std::move(authLogger_);
        authLogger_ = nullptr;
        handler = std::move(reauthorizeHandler_);
        reauthorizeHandler_ = nullptr;
        isRepairing_ = false;
    }
    if (logger) {
        std::string result = SNSessionAuthLoggerResultSuccess;
        // Only the user-cancel reason logs as cancelled. Any other error logs as an error.
        if (error)
            result = error->userInfo()[SNErrorLoginFailedReason] == Value(SNErrorReauthorizeFailedReasonUserCancelled)
                         ? SNSessionAuthLoggerResultCancelled
                         : SNSessionAuthLoggerResultError;
        logger->logEndAuthWithResult(result, error);
    }
    if (handler) handler(sharedFromThis<SNSession>(), error);
}

// ---- Transitions ----

bool SNSession::transitionToState(SNSessionState newState, const std::shared_ptr<SNAccessTokenData>& tokenData,
                                  bool shouldCache) {
    SNSessionState oldState;
    std::shared_ptr<SNAccessTokenData> oldToken;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        oldState = state_;
        oldToken = accessTokenData_;
    }
    // A refused move only logs and returns false. transitionAndCallHandler turns that into made.
    if (!isValidTransition(oldState, newState)) {
        SNLogger::singleShotLogEntry(SNLoggingBehaviorSessionStateTransitions,
                                     "SNSession **INVALID** transition from " +
                                         SNSessionUtility::sessionStateDescription(oldState) + " to " +
                                         SNSessionUtility::sessionStateDescription(newState));
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Starting a change while observers of another change are still running raises.
        if (isInStateTransition_)
            NSException::raise(SNInvalidOperationException,
                               "SNSession: An attempt to change an SNSession object was made while a change was in "
                               "flight; this is most likely due to a KVO observer calling a method on SNSession while "
                               "handling a NSKeyValueObservingOptionPrior notification");
    }
    std::string line = "SNSession transition from " + SNSessionUtility::sessionStateDescription(oldState) + " to " +
                       SNSessionUtility::sessionStateDescription(newState) + " ";
    SNLogger::singleShotLogEntry(SNLoggingBehaviorSessionStateTransitions, line);
    SNLogger::singleShotLogEntryWithTimestamp(SNLoggingBehaviorPerformanceCharacteristics,
                                              reinterpret_cast<uintptr_t>(this), line);
    SNLogger::registerCurrentTime(SNLoggingBehaviorPerformanceCharacteristics, reinterpret_cast<uintptr_t>(this));

    // A token is replaced only by data with a non-empty string and an expiry, and removed only
    // when leaving the open states. Open to Closed clears it; Open to OpenTokenExtended with no
    // data keeps it.
    bool changingTokenReplace = tokenData && !tokenData->accessToken().empty() && tokenData->expirationDate();
    bool changingTokenRemove = !changingTokenReplace && !isOpenState(newState) && isOpenState(oldState);
    bool changingToken = changingTokenReplace || changingTokenRemove;
    bool changingOpen = isOpenState(oldState) != isOpenState(newState);

    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        isInStateTransition_ = true;
    }
    // Ends the in-progress mark once the new state is stored, or when an observer throws.
    struct EndMark {
        explicit EndMark(SNSession* owner) : session(owner) {}
        EndMark(const EndMark&) = delete;
        EndMark& operator=(const EndMark&) = delete;
        ~EndMark() { end(); }
        void end() {
            if (!session) return;
            std::lock_guard<std::recursive_mutex> lock(session->mutex_);
            session->isInStateTransition_ = false;
            session = nullptr;
        }
        SNSession* session;
    } endMark(this);
    // Will-change notices go out before the store and did-change notices after it, so observers
    // see old values first.
    willChangeValueForKey("state");
    if (changingOpen) willChangeValueForKey("isOpen");

    if (changingToken) {
        willChangeValueForKey("accessToken");
        willChangeValueForKey("accessTokenData");
        willChangeValueForKey("expirationDate");
        std::shared_ptr<SNAccessTokenData> stored;
        if (changingTokenReplace) {
            // The reply's type is kept only when entering TokenLoaded or Open with a type other
            // than None. Otherwise the old token's type stays: a reauthorization to
            // OpenTokenExtended keeps SystemAccount.
            SNSessionLoginType type = (tokenData->loginType() != SNSessionLoginTypeNone &&
                                       (newState == SNSessionStateCreatedTokenLoaded || newState == SNSessionStateOpen))
                                          ? tokenData->loginType()
                                          : (oldToken ? oldToken->loginType() : SNSessionLoginTypeNone);
            // Crossing the open bit resets the permissions refresh date to the distant past, so
            // permissions count as stale right after login.
            std::optional<NSDate> permissionsRefresh =
                changingOpen ? std::optional<NSDate>(NSDate::distantPast()) : tokenData->permissionsRefreshDate();
            stored = std::make_shared<SNAccessTokenData>(tokenData->accessToken(), tokenData->permissions(),
                                                         tokenData->expirationDate(), type, tokenData->refreshDate(),
                                                         permissionsRefresh);
        }
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            accessTokenData_ = stored;
            state_ = newState;
        }
        // The in-transition mark ends before caching and the did-change notices, so did-change
        // observers may start a new transition.
        endMark.end();
        if (shouldCache && stored) tokenCachingStrategy_->cacheSNAccessTokenData(*stored);
        didChangeValueForKey("expirationDate");
        didChangeValueForKey("accessToken");
        didChangeValueForKey("accessTokenData");
    } else {
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            state_ = newState;
        }
        endMark.end();
    }
    if (changingOpen) didChangeValueForKey("isOpen");
    didChangeValueForKey("state");

    // Only the active session posts the became-open and became-closed notices.
    if (changingOpen && activeSessionIfExists().get() == this) {
        NSNotificationCenter::defaultCenter()->postNotificationName(
            isOpenState(newState) ? SNSessionDidBecomeOpenActiveSessionNotification
                                  : SNSessionDidBecomeClosedActiveSessionNotification,
            sharedFromThis<SNSession>());
    }
    return true;
}

void SNSession::transitionAndCallHandler(SNSessionState newState, const std::shared_ptr<NSError>& error,
                                         const std::shared_ptr<SNAccessTokenData>& tokenData, bool shouldCache) {
    // The auth logger is ended even when the move was refused.
    bool made = transitionToState(newState, tokenData, shouldCache);
    std::shared_ptr<SNSessionAuthLogger> logger;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        logger = std::move(authLogger_);
        authLogger_ = nullptr;
    }
    if (logger) {
        // Default result: cancelled for ClosedLoginFailed, success otherwise. An error overrides
        // it, counting as cancelled only for the user-cancel reason.
        std::string result = newState == SNSessionStateClosedLoginFailed ? SNSessionAuthLoggerResultCancelled
                                                                         : SNSessionAuthLoggerResultSuccess;
        if (error)
            result = error->userInfo()[SNErrorLoginFailedReason] == Value(SNErrorLoginFailedReasonUserCancelledValue)
                         ? SNSessionAuthLoggerResultCancelled
                         : SNSessionAuthLoggerResultError;
        logger->logEndAuthWithResult(result, error);
    }
    StateHandler handler;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        handler = loginHandler_;
        // After a terminal state the handler is dropped, so it runs this one last time.
        if (made && (state_ & SNSessionStateTerminalBit)) loginHandler_ = nullptr;
    }
    // Reaching a terminal state first fails any waiting reauthorization with SessionClosed.
    if (made && (newState & SNSessionStateTerminalBit)) {
        bool pendingReauthorize;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            pendingReauthorize = static_cast<bool>(reauthorizeHandler_);
        }
        if (pendingReauthorize)
            callReauthorizeHandlerAndClearState(
                errorLoginFailedWithReason(SNErrorReauthorizeFailedReasonSessionClosed, std::nullopt, nullptr));
    }
    // The handler sees the current state. It gets the error only when the move was made; a refused
    // move reports no error.
    if (handler) handler(sharedFromThis<SNSession>(), state(), made ? error : nullptr);
}

std::shared_ptr<NSError> SNSession::errorLoginFailedWithReason(const std::optional<std::string>& reason,
                                                               const std::optional<std::string>& errorCode,
                                                               const std::shared_ptr<NSError>& innerError,
                                                               const std::optional<std::string>& localizedDescription) {
    // Builds SNErrorLoginFailedOrCancelled with only the keys supplied, plus this session when a
    // shared_ptr to it is available.
    Value userInfo = Value::dictionary();
    if (reason) userInfo.set(SNErrorLoginFailedReason, *reason);
    if (errorCode) userInfo.set(SNErrorLoginFailedOriginalErrorCode, *errorCode);
    if (innerError) userInfo.set(SNErrorInnerErrorKey, Value(innerError));
    if (localizedDescription) userInfo.set(NSLocalizedDescriptionKey, *localizedDescription);
    if (auto self = sharedFromThis<SNSession>()) userInfo.set(SNErrorSessionKey, Value(self));
    return SNMakeError(SNErrorLoginFailedOrCancelled, userInfo);
}
