#pragma once
// SNSession: one sign-in session of the social-network client: an
// application ID, the permissions asked for, an optional access token and a
// state that moves only along the transition table below. One session at a
// time is the process-wide active session; the application hands every URL
// it is opened with to it (handleOpenURL).
//
// Transitions (anything else is refused and logged):
//   Created -> CreatedTokenLoaded | CreatedOpening
//   Created | CreatedTokenLoaded | CreatedOpening -> ClosedLoginFailed
//   CreatedTokenLoaded | CreatedOpening -> Open
//   Open | OpenTokenExtended -> OpenTokenExtended | Closed
// Each transition announces "state", "isOpen", "accessToken",
// "accessTokenData" and "expirationDate" to key-value observers (these keys
// only through transitions), and posts the active-session notifications.
// Changing the session from an observer while a transition is announced
// raises SNInvalidOperationException.
//
// Logging in (openWithBehavior) offers each attempt to the login strategies
// in order (system account, the network's own application or the browser, an
// embedded web dialog); the reply comes back through handleOpenURL, or from
// the embedded login dialog, which the session keeps until it answers. An open
// session can ask for more permissions (reauthorization), be repaired, and
// have its token extended or its permissions refreshed by the request
// connection. Each attempt is reported through its SNSessionAuthLogger.
//
// Sessions are used from the main thread; each stored property is read and
// written under the session's lock, so reads from other threads see whole values.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSObject.h"
#include "social/SNAccessTokenData.h"
#include "social/SNLoginDialog.h"
#include "social/SNSessionLoginStrategy.h"
#include "social/SNSessionState.h"

class NSURL;
class SNAppCall;
class SNSessionAppEventsState;
class SNSessionAuthLogger;
class SNSessionTokenCachingStrategy;

inline constexpr const char* SNSessionDidSetActiveSessionNotification =
    "com.socialsdk.sdk:SNSessionDidSetActiveSessionNotification";
inline constexpr const char* SNSessionDidUnsetActiveSessionNotification =
    "com.socialsdk.sdk:SNSessionDidUnsetActiveSessionNotification";
inline constexpr const char* SNSessionDidBecomeOpenActiveSessionNotification =
    "com.socialsdk.sdk:SNSessionDidBecomeOpenActiveSessionNotification";
inline constexpr const char* SNSessionDidBecomeClosedActiveSessionNotification =
    "com.socialsdk.sdk:SNSessionDidBecomeClosedActiveSessionNotification";
inline constexpr const char* SNSessionDidSetActiveSessionNotificationUserInfoIsOpening =
    "com.socialsdk.sdk:SNSessionDidSetActiveSessionNotificationUserInfoIsOpening";

class SNSession : public NSObject, public SNLoginDialogDelegate {
protected:
    struct Passkey {};

public:
    using StateHandler =
        std::function<void(const std::shared_ptr<SNSession>& session, SNSessionState state, const std::shared_ptr<NSError>& error)>;
    using ReauthorizeHandler = std::function<void(const std::shared_ptr<SNSession>& session, const std::shared_ptr<NSError>& error)>;

    // Missing values come from SNSettings and the default caching strategy;
    // raises SNInvalidOperationException when no application ID is known.
    // Loads a usable cached token (state CreatedTokenLoaded) and clears one
    // that is expired or lacks a permission asked for.
    static std::shared_ptr<SNSession> create(std::optional<std::string> appID = std::nullopt,
                                             SNPermissions permissions = std::nullopt, int defaultAudience = 0,
                                             std::optional<std::string> urlSchemeSuffix = std::nullopt,
                                             std::shared_ptr<SNSessionTokenCachingStrategy> tokenCachingStrategy = nullptr);
    explicit SNSession(Passkey);
    ~SNSession() override;

    // ---- Active session ----
    static std::shared_ptr<SNSession> activeSession();
    static void setActiveSession(const std::shared_ptr<SNSession>& session, Value userInfo = Value());
    static std::shared_ptr<SNSession> activeSessionIfExists();
    static std::shared_ptr<SNSession> activeSessionIfOpen();

    // ---- Opening a new active session ----
    // Makes a session, makes it active and opens it; without login UI only a
    // cached token may open it (the session is then not made active). False
    // when it is not open at once. A missing application ID fails the handler
    // (no session, state ClosedLoginFailed) instead of raising.
    static bool openActiveSessionWithPermissionsAllowLoginUI(const SNPermissions& permissions, bool allowLoginUI,
                                                              int behavior, bool isRead, int defaultAudience,
                                                              StateHandler handler);
    static bool openActiveSessionWithAllowLoginUI(bool allowLoginUI);
    static bool openActiveSessionWithReadPermissions(const SNPermissions& permissions, bool allowLoginUI,
                                                     StateHandler handler);
    static bool openActiveSessionWithPublishPermissions(const SNPermissions& permissions, int defaultAudience,
                                                        bool allowLoginUI, StateHandler handler);
    static bool openActiveSessionWithPermissions(const SNPermissions& permissions, bool allowLoginUI,
                                                 StateHandler handler);
    static bool openActiveSessionWithPermissions(const SNPermissions& permissions, bool allowLoginUI,
                                                 int defaultAudience, StateHandler handler);
    static bool openActiveSessionWithPermissionsAllowSystemAccount(const SNPermissions& permissions, bool allowLoginUI,
                                                                   bool allowSystemAccount, bool isRead,
                                                                   int defaultAudience, StateHandler handler);
    static bool openActiveSessionWithPermissionsLoginBehavior(const SNPermissions& permissions, int behavior,
                                                              bool isRead, int defaultAudience, StateHandler handler);
    static void renewSystemCredentials(std::function<void(long result, const std::shared_ptr<NSError>& error)> handler);

    // ---- The login strategies offered each attempt ----
    // By default: system account, application switching (its native dialog,
    // the application's web login, the browser), embedded web dialog.
    static std::vector<std::shared_ptr<SNSessionLoginStrategy>> defaultLoginStrategies();
    // Replaces the list (tests); an empty list restores the default one.
    static void setLoginStrategies(std::vector<std::shared_ptr<SNSessionLoginStrategy>> strategies);

    // ---- Properties ----
    SNSessionState state() const;
    bool isOpen() const;
    const std::string& appID() const { return appID_; }
    std::string urlSchemeSuffix() const { return urlSchemeSuffix_.value_or(""); }
    bool hasUrlSchemeSuffix() const { return urlSchemeSuffix_.has_value(); }
    std::shared_ptr<SNAccessTokenData> accessTokenData() const;
    std::optional<std::string> accessToken() const;
    std::optional<NSDate> expirationDate() const;
    std::optional<NSDate> refreshDate() const;
    SNPermissions permissions() const;
    const SNPermissions& initializedPermissions() const { return initializedPermissions_; }
    SNSessionLoginType loginType() const;
    std::string appBaseUrl() const;
    const std::shared_ptr<SNSessionTokenCachingStrategy>& tokenCachingStrategy() const { return tokenCachingStrategy_; }
    const std::shared_ptr<SNSessionAppEventsState>& appEventsState() const { return appEventsState_; }
    int loginBehavior() const;
    SNSessionLoginType loginTypeOfPendingOpenUrlCallback() const;
    void setLoginTypeOfPendingOpenUrlCallback(SNSessionLoginType type);
    bool isRepairing() const;
    std::optional<std::thread::id> affinitizedThread() const;
    void checkThreadAffinity();
    void clearAffinitizedThread();

    // ---- Opening and closing ----
    void openWithCompletionHandler(StateHandler handler) { openWithBehavior(0, std::move(handler)); }
    void openWithBehavior(int behavior, StateHandler handler);
    void close();
    void closeAndClearTokenInformation(const std::shared_ptr<NSError>& error = nullptr);
    void setStateChangeHandler(StateHandler handler);
    bool openFromAccessTokenData(const std::shared_ptr<SNAccessTokenData>& accessTokenData, StateHandler handler,
                                 bool raiseExceptionIfInvalidState = true);
    bool initializeFromCachedToken(const std::shared_ptr<SNAccessTokenData>& cachedToken,
                                   const SNPermissions& requiredPermissions);

    // ---- Login attempts ----
    // Starts an attempt with the strategy switches of `behavior`.
    virtual void authorizeWithPermissions(const SNPermissions& permissions, int behavior, int defaultAudience,
                                          bool isReauthorize);
    // Starts an attempt (new telemetry) with explicit switches.
    void authorizeWithSwitches(const SNPermissions& permissions, int defaultAudience, bool integratedAuth, bool appAuth,
                               bool safariAuth, bool fallback, bool isReauthorize, bool canFetchAppSettings);
    // Offers the attempt to the strategies again (retries keep the telemetry).
    void retryableAuthorize(const SNPermissions& permissions, int defaultAudience, bool integratedAuth, bool appAuth,
                            bool safariAuth, bool fallback, bool isReauthorize, bool canFetchAppSettings);
    // The client state sent with a web login: marks the reply as this attempt's.
    std::string jsonClientStateWithDictionary(const Value& dictionary) const;
    // The telemetry of the attempt in flight, if any.
    std::shared_ptr<SNSessionAuthLogger> authLogger() const;

    // What the strategies start. Each sets the login type of the awaited reply.
    bool authorizeUsingFacebookApplication(Value params);
    // Sends the authorize URL of the network's web dialog to the desktop's browser.
    bool authorizeUsingSafari(Value params);
    // Shows the network's login page ("oauth") in an embedded dialog over the
    // application's window and keeps it until it answers; always true.
    bool authorizeUsingLoginDialog(Value params);
    // The embedded login dialog while it is up, else nullptr.
    std::shared_ptr<SNLoginDialog> loginDialog() const;
    // Asks the network's own application for its login dialog through the app
    // bridge; nullptr when it cannot be shown (no such application).
    std::shared_ptr<SNAppCall> authorizeUsingFacebookNativeLoginWithPermissions(const SNPermissions& permissions,
                                                                                int defaultAudience,
                                                                                const Value& clientState);
    // The native login dialog's answer (or its cancellation).
    void handleDidCompleteNativeLoginForAppCall(const std::shared_ptr<SNAppCall>& call);
    void authorizeUsingSystemAccountStore(const SNPermissions& permissions, int defaultAudience, bool isReauthorize);
    // Whether "fb<appID><suffix>" is a URL scheme of the application's bundle.
    bool isURLSchemeRegistered() const;
    // The system account's answer to a login or reauthorization request made
    // `elapsedMilliseconds` earlier.
    void handleSystemAccountAnswer(const std::optional<std::string>& accessToken, const std::shared_ptr<NSError>& error,
                                   const SNPermissions& permissions, bool isReauthorize, double elapsedMilliseconds);

    // ---- Login replies ----
    // True when the URL was this session's login reply and was consumed.
    bool handleOpenURL(const NSURL& url);
    bool handleAuthorizationCallbacks(const std::optional<std::string>& accessToken, const Value& params,
                                      SNSessionLoginType loginType);
    // The embedded login dialog's answers; each lets the dialog go.
    void fbDialogLogin(const std::string& accessToken, const std::optional<NSDate>& expirationDate,
                       const Value& params) override;
    void fbDialogNotLogin(bool cancelled) override;
    // The application became active: a login the user walked away from ends.
    void handleDidBecomeActive();
    // Errors of the network's application about a login, in the domain the login errors use.
    static std::shared_ptr<NSError> sdkSurfacedErrorForNativeLoginError(const std::shared_ptr<NSError>& nativeError);
    void authorizeRequestWasImplicitlyCancelled();

    // ---- Reauthorization ----
    // Raises unless the session is open and no reauthorization is pending.
    void reauthorizeWithPermissions(const SNPermissions& permissions, bool isRead, int behavior, int defaultAudience,
                                    ReauthorizeHandler handler);
    void requestNewReadPermissions(const SNPermissions& permissions, ReauthorizeHandler handler);
    void requestNewPublishPermissions(const SNPermissions& permissions, int defaultAudience, ReauthorizeHandler handler);
    // The older names: publish permissions with `behavior` and no audience, and the two requests above.
    void reauthorizeWithPermissions(const SNPermissions& permissions, int behavior, ReauthorizeHandler handler);
    void reauthorizeWithReadPermissions(const SNPermissions& permissions, ReauthorizeHandler handler);
    void reauthorizeWithPublishPermissions(const SNPermissions& permissions, int defaultAudience,
                                           ReauthorizeHandler handler);
    bool handleReauthorize(const Value& params, const std::optional<std::string>& accessToken);
    // Checks with the network that the new token belongs to the same user.
    void validateReauthorizedAccessToken(const std::string& accessToken, const NSDate& expirationDate);
    void completeReauthorizeWithAccessToken(const std::string& accessToken, const NSDate& expirationDate,
                                            const SNPermissions& permissions);
    void callReauthorizeHandlerAndClearState(const std::shared_ptr<NSError>& error);
    // Logs the system account dialog's outcome as two permission-dialog app events.
    void logIntegratedAuthAppEvent(const std::string& dialogOutcome, const SNPermissions& permissions);

    // ---- Token extension, permission refresh and repair ----
    virtual bool shouldExtendAccessToken();
    void refreshAccessToken(const std::optional<std::string>& token, const std::optional<NSDate>& expirationDate);
    bool shouldRefreshPermissions();
    void refreshPermissions(const std::vector<std::string>& permissions);
    void repairWithHandler(ReauthorizeHandler handler);

    // ---- Transitions ----
    virtual bool transitionToState(SNSessionState state, const std::shared_ptr<SNAccessTokenData>& tokenData,
                                   bool shouldCache);
    void transitionAndCallHandler(SNSessionState state, const std::shared_ptr<NSError>& error,
                                  const std::shared_ptr<SNAccessTokenData>& tokenData, bool shouldCache);

    std::shared_ptr<NSError> errorLoginFailedWithReason(const std::optional<std::string>& reason,
                                                        const std::optional<std::string>& errorCode,
                                                        const std::shared_ptr<NSError>& innerError,
                                                        const std::optional<std::string>& localizedDescription = std::nullopt);

    Value valueForKey(const std::string& key) const override;
    std::string description() const override;

    // Forgets the active session and the registered strategies (tests).
    static void resetForTesting();

protected:
    // The designated initialisation of a made session (see create).
    void initialize(std::optional<std::string> appID, SNPermissions permissions, int defaultAudience,
                    std::optional<std::string> urlSchemeSuffix,
                    std::shared_ptr<SNSessionTokenCachingStrategy> tokenCachingStrategy);

private:
    void handleAuthorizationOpen(const Value& params, const std::optional<std::string>& accessToken,
                                 SNSessionLoginType loginType);
    void endLoginMethod(const std::string& result, const std::shared_ptr<NSError>& error);

    mutable std::recursive_mutex mutex_;
    SNSessionState state_ = SNSessionStateCreated;
    std::string appID_;
    std::optional<std::string> urlSchemeSuffix_;
    std::shared_ptr<SNAccessTokenData> accessTokenData_;
    SNPermissions initializedPermissions_;
    std::shared_ptr<SNSessionTokenCachingStrategy> tokenCachingStrategy_;
    int defaultDefaultAudience_ = 0;
    int loginBehavior_ = 3;
    int lastRequestedSystemAudience_ = 0;
    SNSessionLoginType loginTypeOfPendingOpenUrlCallback_ = SNSessionLoginTypeNone;
    bool isInStateTransition_ = false;
    bool isRepairing_ = false;
    NSDate attemptedRefreshDate_ = NSDate::distantPast();
    NSDate attemptedPermissionsRefreshDate_ = NSDate::distantPast();
    StateHandler loginHandler_;
    ReauthorizeHandler reauthorizeHandler_;
    std::optional<std::thread::id> affinitizedThread_;
    std::shared_ptr<SNSessionAppEventsState> appEventsState_;
    std::shared_ptr<SNSessionAuthLogger> authLogger_;
    std::shared_ptr<SNLoginDialog> loginDialog_;
    // Identifies the login attempt in flight; its reply must carry it back.
    std::string attemptID_;
};
