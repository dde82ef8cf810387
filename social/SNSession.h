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
#include "social/SNSessionLoginStrategy.h"
#include "social/SNSessionState.h"

class NSURL;
class SNSessionAppEventsState;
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

class SNSession final : public NSObject {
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
    SNSession(Passkey);
    ~SNSession() override;

    // ---- Active session ----
    static std::shared_ptr<SNSession> activeSession();
    static void setActiveSession(const std::shared_ptr<SNSession>& session, Value userInfo = Value());
    static std::shared_ptr<SNSession> activeSessionIfExists();
    static std::shared_ptr<SNSession> activeSessionIfOpen();

    // ---- The login strategies offered each attempt (the login flow registers them) ----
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
    void authorizeWithPermissions(const SNPermissions& permissions, int behavior, int defaultAudience, bool isReauthorize);
    void retryableAuthorize(const SNPermissions& permissions, int defaultAudience, bool integratedAuth, bool appAuth,
                            bool safariAuth, bool fallback, bool isReauthorize, bool canFetchAppSettings);
    // The client state sent with a web login: marks the reply as this attempt's.
    std::string jsonClientStateWithDictionary(const Value& dictionary) const;

    // ---- Login replies ----
    // True when the URL was this session's login reply and was consumed.
    bool handleOpenURL(const NSURL& url);
    bool handleAuthorizationCallbacks(const std::optional<std::string>& accessToken, const Value& params,
                                      SNSessionLoginType loginType);

    // ---- Token extension, permission refresh and repair ----
    bool shouldExtendAccessToken();
    void refreshAccessToken(const std::optional<std::string>& token, const std::optional<NSDate>& expirationDate);
    bool shouldRefreshPermissions();
    void refreshPermissions(const std::vector<std::string>& permissions);
    void repairWithHandler(ReauthorizeHandler handler);

    // ---- Transitions ----
    bool transitionToState(SNSessionState state, const std::shared_ptr<SNAccessTokenData>& tokenData, bool shouldCache);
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

private:
    void handleAuthorizationOpen(const Value& params, const std::optional<std::string>& accessToken,
                                 SNSessionLoginType loginType);
    void callReauthorizeHandlerAndClearState(const std::shared_ptr<NSError>& error);

    mutable std::recursive_mutex mutex_;
    SNSessionState state_ = SNSessionStateCreated;
    std::string appID_;
    std::optional<std::string> urlSchemeSuffix_;
    std::shared_ptr<SNAccessTokenData> accessTokenData_;
    SNPermissions initializedPermissions_;
    std::shared_ptr<SNSessionTokenCachingStrategy> tokenCachingStrategy_;
    int defaultDefaultAudience_ = 0;
    int loginBehavior_ = 3;
    SNSessionLoginType loginTypeOfPendingOpenUrlCallback_ = SNSessionLoginTypeNone;
    bool isInStateTransition_ = false;
    bool isRepairing_ = false;
    NSDate attemptedRefreshDate_ = NSDate::distantPast();
    NSDate attemptedPermissionsRefreshDate_ = NSDate::distantPast();
    StateHandler loginHandler_;
    ReauthorizeHandler reauthorizeHandler_;
    std::optional<std::thread::id> affinitizedThread_;
    std::shared_ptr<SNSessionAppEventsState> appEventsState_;
    // Identifies the login attempt in flight; its reply must carry it back.
    std::string attemptID_;
};
