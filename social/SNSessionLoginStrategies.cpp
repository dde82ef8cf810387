/*
 * Implements the login strategies. Each checks its switch in the attempt parameters and its
 * platform conditions, and records diagnostic extras on the auth logger. It then either declines
 * by returning false or starts one kind of login on the session and returns true. The web-based
 * strategies put a client state naming their method and the logger ID into the request's "state"
 * parameter, so the reply can be tied to this attempt. The app-switching strategy runs the native,
 * application-web and browser strategies in order over the same params and logger, and keeps the
 * name of the first one that starts.
 */
#include "social/SNSessionLoginStrategies.h"

#include "social/SNAppCall.h"
#include "social/SNFetchedAppSettings.h"
#include "social/SNLogger.h"
#include "social/SNSession.h"
#include "social/SNSessionAuthLogger.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"

namespace {

// The client state a web login sends and its reply must carry back.
std::string clientStateFor(const SNSession& session, const SNSessionLoginStrategy& strategy,
                           const SNSessionAuthLogger& logger) {
    // The keys match the auth logger's own method and logger-ID parameter names, so the reply's
    // state carries the same fields its events use.
    return session.jsonClientStateWithDictionary(
        Value::dictionary({{"3_method", strategy.methodName()}, {"0_auth_logger_id", logger.ID()}}));
}

}  // namespace

bool SNSessionSystemLoginStategy::tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params,
                                                                SNSession& session, SNSessionAuthLogger& logger) {
    // Availability is recorded before any switch is checked, so even a declined attempt reports
    // it.
    bool available = SNUtility::isSystemAccountStoreAvailable();
    logger.addExtrasForNextEvent(Value::dictionary({{"systemAccountStoreAvailable", available}}));
    if (!params.tryIntegratedAuth) return false;
    // A reauthorization goes through the system account only for a token it gave.
    if (params.isReauthorize && session.loginType() != SNSessionLoginTypeSystemAccount) return false;
    if (!available) return false;
    session.authorizeUsingSystemAccountStore(params.permissions, params.defaultAudience, params.isReauthorize);
    return true;
}

bool SNSessionFacebookAppNativeLoginStategy::tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params,
                                                                           SNSession& session, SNSessionAuthLogger& logger) {
    if (!params.tryFBAppAuth) return false;
    auto settings = SNUtility::fetchedAppSettings();
    const auto displayName = SNSettings::defaultDisplayName();
    logger.addExtrasForNextEvent(Value::dictionary(
        {{"hasFetchedAppSettings", settings ? 1 : 0}, {"pListFacebookDisplayName", displayName.value_or("<missing>")}}));
    // A missing default app ID compares as "", so the native path needs both a display name and a
    // matching configured app ID; the extras above are recorded either way.
    if (!displayName || session.appID() != SNSettings::defaultAppID().value_or("")) return false;
    if (!settings) {
        if (!params.canFetchAppSettings) return false;
        // Whatever the settings say, the whole attempt is offered again once they are in.
        std::weak_ptr<SNSession> weak = session.sharedFromThis<SNSession>();
        // The params are copied because the caller's params are passed by reference and may change
        // before the fetch answers.
        const SNSessionLoginStrategyParams retry = params;
        SNUtility::fetchAppSettings(session.appID(), [weak, retry](const std::shared_ptr<SNFetchedAppSettings>&,
                                                                   const std::shared_ptr<NSError>&) {
            if (auto self = weak.lock())
                self->retryableAuthorize(retry.permissions, retry.defaultAudience, retry.tryIntegratedAuth,
                                         retry.tryFBAppAuth, retry.trySafariAuth, retry.tryFallback, retry.isReauthorize,
                                         false);
        });
        // Returning true here ends this attempt's strategy chain without any login having started;
        // the login begins only through the retry.
        return true;
    }
    logger.addExtrasForNextEvent(Value::dictionary({{"suppressNativeGdp", settings->suppressNativeGdp() ? 1 : 0},
                                                    {"serverAppName", settings->serverAppName().value_or("<missing>")}}));
    if (settings->suppressNativeGdp()) return false;
    // A name mismatch is logged and recorded but does not decline; the native login is still
    // attempted.
    if (displayName != settings->serverAppName()) {
        SNLogger::singleShotLogEntry(SNLoggingBehaviorDeveloperErrors,
                                     "PLIST entry for FacebookDisplayName does not match Facebook app name.");
        logger.addExtrasForNextEvent(Value::dictionary({{"nameMismatch", true}}));
    }
    // This strategy passes the state as a dictionary, whereas the web strategies pass the
    // session's JSON client state.
    Value clientState = Value::dictionary({{"3_method", methodName()}, {"0_auth_logger_id", logger.ID()}});
    // Without the network's application (the usual case here) no call is made and the next strategy is tried.
    auto call = session.authorizeUsingFacebookNativeLoginWithPermissions(params.permissions, params.defaultAudience,
                                                                         clientState);
    if (!call) return false;
    logger.addExtrasForNextEvent(Value::dictionary({{"native_auth_appcall_id", call->ID()}}));
    return true;
}

bool SNSessionFacebookAppWebLoginStategy::tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params,
                                                                        SNSession& session, SNSessionAuthLogger& logger) {
    if (!params.tryFBAppAuth) return false;
    // This overwrites "state" in the shared params, so a later strategy in the chain replaces it
    // with its own method name.
    params.webParams.set("state", clientStateFor(session, *this, logger));
    return session.authorizeUsingFacebookApplication(params.webParams);
}

bool SNSessionSafariLoginStategy::tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params,
                                                                SNSession& session, SNSessionAuthLogger& logger) {
    if (!params.trySafariAuth) return false;
    params.webParams.set("state", clientStateFor(session, *this, logger));
    return session.authorizeUsingSafari(params.webParams);
}

bool SNSessionAppSwitchingLoginStategy::tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params,
                                                                      SNSession& session, SNSessionAuthLogger& logger) {
    bool multitasking = SNUtility::isMultitaskingSupported();
    bool registered = session.isURLSchemeRegistered();
    logger.addExtrasForNextEvent(
        Value::dictionary({{"isMultitaskingSupported", multitasking}, {"isURLSchemeRegistered", registered}}));
    if (!multitasking || !registered) return false;

    // Fresh inner strategies are built for each attempt; only the winner's name outlives the call.
    SNSessionFacebookAppNativeLoginStategy native;
    SNSessionFacebookAppWebLoginStategy appWeb;
    SNSessionSafariLoginStategy browser;
    for (SNSessionLoginStrategy* inner : {static_cast<SNSessionLoginStrategy*>(&native),
                                          static_cast<SNSessionLoginStrategy*>(&appWeb),
                                          static_cast<SNSessionLoginStrategy*>(&browser)}) {
        // The inner strategies share the same params and logger, so their extras and their "state"
        // writes pile up on the same objects.
        if (inner->tryPerformAuthorizeWithParams(params, session, logger)) {
            std::lock_guard<std::mutex> lock(mutex_);
            // The name changes only when an inner strategy starts, so before any success it
            // reports the native method.
            methodName_ = inner->methodName();
            return true;
        }
    }
    // When no inner strategy started, the pending open-URL callback is told to expect no login
    // type.
    session.setLoginTypeOfPendingOpenUrlCallback(SNSessionLoginTypeNone);
    return false;
}

std::string SNSessionAppSwitchingLoginStategy::methodName() const {
    // The read is taken under the same mutex as the write above.
    std::lock_guard<std::mutex> lock(mutex_);
    return methodName_;
}

bool SNSessionInlineWebViewLoginStategy::tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params,
                                                                       SNSession& session, SNSessionAuthLogger& logger) {
    // Only the fallback switch gates the embedded dialog; no platform check is made here.
    if (!params.tryFallback) return false;
    params.webParams.set("state", clientStateFor(session, *this, logger));
    return session.authorizeUsingLoginDialog(params.webParams);
}
