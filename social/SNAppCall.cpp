/*
 * Builds app calls and routes the URLs that open this application. handleOpenURL first offers a
 * URL to the bridge, wrapping the caller's handler so that a returned "auth3" dialog opens a
 * session from its token. If the bridge declines, it logs a web-login switchback, lets the session
 * try the URL, and then falls back to a token or app-link data parsed from the URL. appCallFromURL
 * parses app-link URLs in two formats, and openDeferredAppLink posts a one-time activity and opens
 * the link it gets back. The bridge is reached only through sharedBridge, which returns nothing
 * while no application ID is set.
 */
#include "social/SNAppCall.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/ui/UIApplication.h"
#include "social/SNAccessTokenData.h"
#include "social/SNAppBridge.h"
#include "social/SNAppEvents.h"
#include "social/SNAppLinkData.h"
#include "social/SNDialogsData.h"
#include "social/SNErrors.h"
#include "social/SNGraphObject.h"
#include "social/SNLogger.h"
#include "social/SNRequest.h"
#include "social/SNSession.h"
#include "social/SNSessionUtility.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"

namespace {

// Only text values count: a number or dictionary under the key gives nullopt, not its string form.
std::optional<std::string> textParam(const Value& params, const char* key) {
    if (const auto* text = params[key].ifText()) return *text;
    return std::nullopt;
}

std::string deferredAppLinkKey(const std::string& appID) {
    // The format constant must take exactly one argument, the application ID. fmt::runtime moves
    // the format check to run time, where a mismatch throws.
    return fmt::format(fmt::runtime(SNAppCallDeferredAppLinkKeyFormat), appID);
}

// The bridge, or nullptr when no application ID is known (then no call can be pending).
std::shared_ptr<SNAppBridge> sharedBridge() {
    // Checked first because the bridge constructor raises when no application ID is known.
    if (!SNSettings::defaultAppID()) return nullptr;
    return SNAppBridge::sharedInstance();
}

}  // namespace

std::shared_ptr<SNAppCall> SNAppCall::initWithID(std::optional<std::string> ID, bool enforceScheme,
                                                 std::optional<std::string> appID,
                                                 std::optional<std::string> urlSchemeSuffix) {
    // With enforceScheme, the call is refused (nullptr plus a developer-error log) unless the URL
    // scheme built from appID and the suffix is registered.
    if (enforceScheme) {
        std::string scheme = SNSettings::defaultURLSchemeWithAppID(appID, urlSchemeSuffix);
        if (!SNUtility::isRegisteredURLScheme(scheme)) {
            SNLogger::singleShotLogEntry(
                SNLoggingBehaviorDeveloperErrors,
                fmt::format("Invalid use of SNAppCall, {} is not registered as a URL Scheme. Did you set '{}' in your plist?",
                            scheme, "FacebookUrlSchemeSuffix"));
            return nullptr;
        }
    }
    // Without an ID a fresh UUID is made, so the ID that isValid, isEqual and hash depend on is
    // filled in.
    return std::make_shared<SNAppCall>(Passkey{}, ID ? std::move(*ID) : SNUtility::newUUIDString());
}

bool SNAppCall::isValid() const {
    // Absent dialog or app-link data is accepted; data that is present must itself be valid.
    return !ID_.empty() && (!dialogData_ || dialogData_->isValid()) && (!appLinkData_ || appLinkData_->isValid());
}

bool SNAppCall::isEqual(const NSObject& other) const {
    const auto* call = dynamic_cast<const SNAppCall*>(&other);
    // Identity is the ID alone, matching hash, so two calls with the same ID compare equal
    // whatever data they carry.
    return call && call->ID_ == ID_;
}

std::size_t SNAppCall::hash() const { return std::hash<std::string>()(ID_); }

std::string SNAppCall::description() const {
    std::string text = fmt::format("<SNAppCall: {}, ID: {}", static_cast<const void*>(this), ID_);
    if (accessTokenData_) text += "\n accesstoken: " + accessTokenData_->description();
    if (appLinkData_) text += "\n appLinkData: " + appLinkData_->description();
    if (dialogData_) text += "\n dialogData: " + dialogData_->description();
    return text + "\n>\n";
}

// ---- App links ----

std::shared_ptr<SNAppCall> SNAppCall::appCallFromURL(const std::shared_ptr<NSURL>& url) {
    if (!url) return nullptr;
    Value params = SNUtility::queryParamsDictionaryFromFBURL(*url);
    // The al_applink_data format is checked first. If that parameter is present but is not a JSON
    // dictionary, the URL is rejected without trying fb_applink_args.
    if (auto text = textParam(params, "al_applink_data")) {
        auto data = SNUtility::simpleJSONDecode(*text);
        if (!data || !data->isDictionary()) return nullptr;
        return appCallFromApplinkData(url, *data, params);
    }
    if (auto text = textParam(params, "fb_applink_args")) {
        auto args = SNUtility::simpleJSONDecode(*text);
        // Only version 2 with the bridge method "applink" is accepted; version 1, or method
        // "share", returns nullptr.
        if (args && (*args)["version"].isNumber() && (*args)["version"].integerValue() == 2 &&
            (*args)["bridge_args"]["method"].stringValue() == "applink")
            return appCallFromApplinkArgs_v2(url, *args, textParam(params, "fb_click_time_utc"), params);
    }
    return nullptr;
}

std::shared_ptr<SNAppCall> SNAppCall::appCallFromApplinkData(const std::shared_ptr<NSURL>& url, const Value& applinkData,
                                                             const Value& originalQueryParameters) {
    auto call = init(false);
    auto target = textParam(applinkData, "target_url");
    call->setAppLinkData(SNAppLinkData::initWithURL(url, target ? NSURL::URLWithString(*target) : nullptr,
                                                    textParam(applinkData, "ref"), textParam(applinkData, "user_agent"),
                                                    applinkData["referer_data"], originalQueryParameters));
    return call;
}

std::shared_ptr<SNAppCall> SNAppCall::appCallFromApplinkArgs_v2(const std::shared_ptr<NSURL>& url,
                                                                const Value& applinkArgs,
                                                                const std::optional<std::string>& createTimeUTC,
                                                                const Value& originalQueryParameters) {
    // A missing or non-dictionary method_args starts from an empty dictionary. The URL's click
    // time is added as text, so fb_click_time_utc=123 gives tap_time_utc "123".
    Value arguments = applinkArgs["method_args"].isDictionary() ? applinkArgs["method_args"] : Value::dictionary();
    if (createTimeUTC) arguments.set("tap_time_utc", *createTimeUTC);
    auto call = init(false);
    auto target = textParam(arguments, "target_url");
    call->setAppLinkData(SNAppLinkData::initWithURL(url, target ? NSURL::URLWithString(*target) : nullptr,
                                                    originalQueryParameters, arguments));
    return call;
}

// ---- Opening URLs ----

bool SNAppCall::handleOpenURL(const std::shared_ptr<NSURL>& url, const std::optional<std::string>& sourceApplication,
                              const std::shared_ptr<SNSession>& givenSession, Handler handler) {
    if (!url) return false;
    // The bridge receives only the session that was passed in. The active session stands in only
    // for the login wrapper and the local URL and token steps.
    auto session = givenSession ? givenSession : SNSession::activeSessionIfExists();

    // The wrapper intercepts "auth3" answers before the caller's handler sees them; every other
    // bridge call passes straight through.
    SNAppBridge::CompletionHandler bridgeHandler = [session, handler](const std::shared_ptr<SNAppCall>& call) {
        if (call && call->dialogData() && call->dialogData()->method() == std::optional<std::string>("auth3")) {
            // A login answered by the network's application.
            const Value& results = call->dialogData()->results();
            auto expires = SNUtility::expirationDateFromExpirationUnixTimeString(textParam(results, "expires"));
            SNPermissions permissions;
            if (const auto* list = results["permissions"].ifArray()) {
                permissions = std::vector<std::string>();
                for (const auto& item : *list)
                    if (item.isText()) permissions->push_back(*item.ifText());
            }
            auto token = SNAccessTokenData::createTokenFromString(textParam(results, "access_token"), permissions,
                                                                  expires, SNSessionLoginTypeFacebookApplication,
                                                                  std::nullopt);
            // A token that opens a session ends the path here. Otherwise the handler gets a call
            // that carries the token. Only when no token could be built does it get a login-failed
            // error that wraps the native error.
            if (tryOpenSession(session, token)) return;
            if (invokeHandler(handler, token, nullptr)) return;
            Value userInfo = Value::dictionary();
            if (auto inner = SNSession::sdkSurfacedErrorForNativeLoginError(call->error()))
                userInfo.set("inner_error_object", Value(inner));
            invokeHandler(handler, SNMakeError(SNErrorLoginFailedOrCancelled, userInfo));
            return;
        }
        if (handler) handler(call);
    };
    // URLs the bridge claims, whether consumed or refused, end here; none of the steps below runs
    // for them.
    if (auto bridge = sharedBridge(); bridge && bridge->handleOpenURL(url, sourceApplication, givenSession, bridgeHandler))
        return true;

    Value params = SNUtility::queryParamsDictionaryFromFBURL(*url);
    // The switchback time is the current time in milliseconds, rounded and logged as a double,
    // alongside the e2e value.
    if (auto e2e = textParam(params, "e2e")) {
        SNAppEvents::logImplicitEvent(
            "fb_dialogs_web_login_dialog_complete", std::nullopt,
            Value::dictionary({{"fb_web_login_e2e", *e2e},
                               {"fb_web_login_switchback_time",
                                Value(static_cast<double>(std::round(static_cast<double>(SNUtility::currentTimeInMilliseconds()))))},
                               {"app_id", SNSettings::defaultAppID().value_or("")}}),
            nullptr);
    }
    // The session gets the URL before any token is parsed from it; a URL it accepts goes no
    // further.
    if (session && session->handleOpenURL(*url)) return true;

    auto token =
        SNAccessTokenData::createTokenFromFacebookURL(*url, SNSettings::defaultAppID(), SNSettings::defaultUrlSchemeSuffix());
    // A token opens a session only for an open-session response URL. Otherwise, or if opening
    // fails, the token and any app-link data go to the handler. A false result means the URL held
    // neither.
    if (SNSessionUtility::isOpenSessionResponseURL(*url) && tryOpenSession(session, token)) return true;
    return invokeHandler(handler, token, SNAppLinkData::createFromURL(url));
}

void SNAppCall::handleDidBecomeActiveWithSession(const std::shared_ptr<SNSession>& session) {
    // Pending bridge calls end first, then the given session and the active one are notified. The
    // active session is skipped when it is the given one, so no session is notified twice.
    if (auto bridge = sharedBridge()) bridge->handleDidBecomeActive();
    if (session) session->handleDidBecomeActive();
    auto active = SNSession::activeSessionIfExists();
    if (active && active != session) active->handleDidBecomeActive();
}

bool SNAppCall::tryOpenSession(const std::shared_ptr<SNSession>& givenSession,
                               const std::shared_ptr<SNAccessTokenData>& accessToken) {
    if (!accessToken) return false;
    auto session = givenSession ? givenSession : SNSession::activeSession();
    if (!session) return false;
    // An active session that is closed, or whose login failed, is replaced by a new active session
    // before opening. A given session that is not the active one is opened as it is, whatever its
    // state.
    if (session == SNSession::activeSessionIfExists() &&
        (session->state() == SNSessionStateClosed || session->state() == SNSessionStateClosedLoginFailed)) {
        session = SNSession::create();
        SNSession::setActiveSession(session);
    }
    return session->openFromAccessTokenData(accessToken, nullptr, false);
}

bool SNAppCall::invokeHandler(const Handler& handler, const std::shared_ptr<SNAccessTokenData>& accessToken,
                              const std::shared_ptr<SNAppLinkData>& appLinkData) {
    // Returns false only when there is nothing to deliver; with no handler the URL still counts as
    // handled.
    if (!accessToken && !appLinkData) return false;
    if (!handler) return true;
    auto call = init();
    // Without the login scheme there is no call to hand over; the URL was still ours.
    if (!call) return true;
    call->setAccessTokenData(accessToken);
    call->setAppLinkData(appLinkData);
    handler(call);
    return true;
}

void SNAppCall::invokeHandler(const Handler& handler, const std::shared_ptr<NSError>& error) {
    if (!handler) return;
    auto call = init();
    // When no call can be made the error is dropped, and the handler is not called.
    if (!call) return;
    call->setError(error);
    handler(call);
}

// ---- Deferred app link ----

void SNAppCall::openDeferredAppLink(DeferredAppLinkHandler handler) {
    auto appID = SNSettings::defaultAppID();
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Every outcome reaches the handler asynchronously on the main queue, even the immediate
    // failures below.
    auto callLater = [handler](std::shared_ptr<NSError> error) {
        if (!handler) return;
        dispatch_async(dispatch_get_main_queue(), [handler, error] { handler(error); });
    };
    if (!appID) {
        callLater(SNMakeError(SNErrorInvalid, Value::dictionary({{NSLocalizedDescriptionKey, "No application ID is set"}})));
        return;
    }
    const std::string key = deferredAppLinkKey(*appID);
    // A value is stored under the per-app key only after a successful request, so any stored value
    // ends the lookup with no error and no new request.
    if (!defaults->objectForKey(key).isNull()) {
        callLater(nullptr);
        return;
    }
    auto activity = SNGraphObject::graphObject();
    activity->setObject("DEFERRED_APP_LINK", "event");
    if (auto attribution = SNUtility::attributionID()) activity->setObject(*attribution, "attribution");
    if (auto advertiser = SNUtility::advertiserID()) activity->setObject(*advertiser, "advertiser_id");
    Value parameters = Value::dictionary();
    SNUtility::updateParametersWithEventUsageLimitsAndBundleInfo(parameters);
    // Usage limits and bundle info are copied as top-level fields of the activity.
    for (const auto& [name, value] : *parameters.ifDictionary()) activity->setObject(value, name);

    auto request = SNRequest::initForPost(nullptr, *appID + "/activities", activity);
    request->startWithCompletionHandler([key, callLater](const std::shared_ptr<SNRequestConnection>&, const Value& result,
                                                         const std::shared_ptr<NSError>& error) {
        if (!error) {
            auto defaults = NSUserDefaults::standardUserDefaults();
            // The marker is written before the link is examined, so a response with no usable link
            // still stops later lookups.
            defaults->setObject(Value(NSDate::now()), key);
            defaults->synchronize();
            Value json = result;
            // The result may arrive wrapped as a graph object; its JSON is read either way.
            if (auto object = result.objectAs<SNGraphObject>()) json = object->jsonValue();
            if (const auto* link = json["applink_url"].ifText()) {
                std::string text = *link;
                if (!json["click_time"].isNull()) {
                    auto probe = NSURL::URLWithString(text);
                    text += (probe && probe->query()) ? "&" : "?";
                    text += "fb_click_time_utc=" + SNUtility::stringByURLEncodingString(json["click_time"].stringValue());
                }
                auto url = NSURL::URLWithString(text);
                auto application = UIApplication::sharedApplication();
                if (url && application && application->canOpenURL(url)) {
                    // When the link is opened, the handler is not called on this path.
                    application->openURL(url);
                    return;
                }
            }
        }
        // Reached on a request error, or when the link is missing or cannot be opened. The last
        // two cases call the handler with no error.
        callLater(error);
    });
}
