#include "social/SNSessionLoginStrategies.h"

#include "social/SNFetchedAppSettings.h"
#include "social/SNSession.h"
#include "social/SNSessionAuthLogger.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"

namespace {

// The client state a web login sends and its reply must carry back.
std::string clientStateFor(const SNSession& session, const SNSessionLoginStrategy& strategy,
                           const SNSessionAuthLogger& logger) {
    return session.jsonClientStateWithDictionary(
        Value::dictionary({{"3_method", strategy.methodName()}, {"0_auth_logger_id", logger.ID()}}));
}

}  // namespace

bool SNSessionSystemLoginStategy::tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params,
                                                                SNSession& session, SNSessionAuthLogger& logger) {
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
                                                                           SNSession&, SNSessionAuthLogger& logger) {
    if (!params.tryFBAppAuth) return false;
    logger.addExtrasForNextEvent(
        Value::dictionary({{"hasFetchedAppSettings", SNUtility::fetchedAppSettings() ? 1 : 0},
                           {"pListFacebookDisplayName", SNSettings::defaultDisplayName().value_or("<missing>")}}));
    // The network's own application, which shows the native login dialog,
    // does not run on this platform.
    return false;
}

bool SNSessionFacebookAppWebLoginStategy::tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params,
                                                                        SNSession& session, SNSessionAuthLogger& logger) {
    if (!params.tryFBAppAuth) return false;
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

    SNSessionFacebookAppNativeLoginStategy native;
    SNSessionFacebookAppWebLoginStategy appWeb;
    SNSessionSafariLoginStategy browser;
    for (SNSessionLoginStrategy* inner : {static_cast<SNSessionLoginStrategy*>(&native),
                                          static_cast<SNSessionLoginStrategy*>(&appWeb),
                                          static_cast<SNSessionLoginStrategy*>(&browser)}) {
        if (inner->tryPerformAuthorizeWithParams(params, session, logger)) {
            std::lock_guard<std::mutex> lock(mutex_);
            methodName_ = inner->methodName();
            return true;
        }
    }
    session.setLoginTypeOfPendingOpenUrlCallback(SNSessionLoginTypeNone);
    return false;
}

std::string SNSessionAppSwitchingLoginStategy::methodName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return methodName_;
}

bool SNSessionInlineWebViewLoginStategy::tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params,
                                                                       SNSession& session, SNSessionAuthLogger& logger) {
    if (!params.tryFallback) return false;
    params.webParams.set("state", clientStateFor(session, *this, logger));
    return session.authorizeUsingLoginDialog(params.webParams);
}
