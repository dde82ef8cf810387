/*
 * Reads login reply URLs and the parameters in them, and checks permission requests before a
 * session asks for them. queryParamsFromLoginURL decides whether a URL is a login reply and yields
 * its parameters. clientStateFromQueryParams and isOpenSessionResponseURL then look inside the
 * "state" parameter for the client's own JSON state. The remaining functions derive an expiry
 * date, compare permission lists and describe states. Nothing is shared between calls; the only
 * side effects are developer-error log lines and the exception raised by
 * validateRequestForPermissions.
 */
#include "social/SNSessionUtility.h"

#include <cmath>
#include <set>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSURL.h"
#include "social/SNErrors.h"
#include "social/SNLogger.h"
#include "social/SNSessionState.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"

std::optional<Value> SNSessionUtility::queryParamsFromLoginURL(const NSURL& url, const std::optional<std::string>& appID,
                                                               const std::optional<std::string>& urlSchemeSuffix) {
    if (appID) {
        std::string base = SNUtility::stringAppBaseUrlFromAppId(appID, urlSchemeSuffix);
        const std::string& text = url.absoluteString();
        // compare with a start and a length looks only at the first base.size() characters, so a
        // URL shorter than the base, or one that differs anywhere in them, is rejected.
        if (text.compare(0, base.size(), base) != 0) return std::nullopt;
        // The base must end there: "fb123://authorizeX" or "fb1234://..." belong to someone else.
        if (text.size() > base.size() && text[base.size()] != '/' && text[base.size()] != '?' &&
            text[base.size()] != '#')
            return std::nullopt;
    } else if (url.host() != std::optional<std::string>("authorize")) {
        return std::nullopt;
    }
    return SNUtility::queryParamsDictionaryFromFBURL(url);
}

Value SNSessionUtility::clientStateFromQueryParams(const Value& params) {
    const auto* text = params["state"].ifText();
    if (!text) return Value();
    auto decoded = SNUtility::simpleJSONDecode(*text);
    // The state belongs to this client only when it decodes to a dictionary whose
    // "com.socialsdk.sdk_client_state" entry is true; a missing or non-text state, undecodable
    // JSON, a non-dictionary or a false flag each give a null Value.
    if (!decoded || !decoded->isDictionary() || !(*decoded)["com.socialsdk.sdk_client_state"].boolValue()) return Value();
    return *decoded;
}

bool SNSessionUtility::isOpenSessionResponseURL(const NSURL& url) {
    // No application ID is passed, so only the "authorize" host is checked before the client state
    // is read for "is_open_session".
    auto params = queryParamsFromLoginURL(url, std::nullopt, std::nullopt);
    if (!params) return false;
    return clientStateFromQueryParams(*params)["is_open_session"].boolValue();
}

void SNSessionUtility::addWebLoginStartTimeToParams(Value& params) {
    Value e2e = Value::dictionary({{"init", static_cast<int64_t>(SNUtility::currentTimeInMilliseconds())}});
    // The start time goes in as JSON text of the form {"init":<milliseconds>}; if encoding fails,
    // params is left unchanged.
    if (auto json = SNUtility::simpleJSONEncode(e2e)) params.set("e2e", *json);
}

NSDate SNSessionUtility::expirationDateFromResponseParams(const Value& params) {
    auto text = [&](const char* key) -> std::optional<std::string> {
        Value value = params[key];
        // Numbers are turned into text so both keys go through the same string parsers; any other
        // kind counts as absent.
        if (value.isText()) return *value.ifText();
        if (value.isNumber()) return value.stringValue();
        return std::nullopt;
    };
    std::optional<NSDate> date;
    // "expires_in" takes priority: when both keys are present, "expires" is ignored.
    if (auto expiresIn = text("expires_in"))
        date = SNUtility::expirationDateFromExpirationTimeIntervalString(expiresIn);
    else if (auto expires = text("expires"))
        date = SNUtility::expirationDateFromExpirationUnixTimeString(expires);
    return date.value_or(NSDate::distantFuture());
}

bool SNSessionUtility::areRequiredPermissions(const SNPermissions& required, const SNPermissions& permissions) {
    std::set<std::string> have;
    // A null list counts as holding nothing, and a null required list is always satisfied; for
    // example, required {a, b} against {a} fails at b.
    if (permissions) have.insert(permissions->begin(), permissions->end());
    if (required)
        for (const auto& permission : *required)
            if (!have.count(permission)) return false;
    return true;
}

void SNSessionUtility::validateRequestForPermissions(const SNPermissions& permissions, int defaultAudience,
                                                     bool allowSystemAccount, bool isRead) {
    // Null or empty lists are never checked.
    if (!permissions || permissions->empty()) return;
    // Both checks apply only when the system account may be used; a publish request must name one
    // of the three audience values, and any other number raises.
    if (allowSystemAccount && !isRead && defaultAudience != SNSessionDefaultAudienceOnlyMe &&
        defaultAudience != SNSessionDefaultAudienceFriends && defaultAudience != SNSessionDefaultAudienceEveryone)
        NSException::raise(SNInvalidOperationException,
                           "SNSession: Publish permissions were requested without specifying an audience; use "
                           "SNSessionDefaultAudienceJustMe, SNSessionDefaultAudienceFriends, or "
                           "SNSessionDefaultAudienceEveryone");
    // The helper logs a mismatch in either direction, but only a read request holding publish
    // permissions raises; a publish request with read permissions is just logged.
    if (allowSystemAccount && logIfFoundUnexpectedPermissions(*permissions, isRead) && isRead)
        NSException::raise(SNInvalidOperationException,
                           "SNSession: Publish or manage permissions are not permitted to to be requested with read "
                           "permissions.");
}

bool SNSessionUtility::logIfFoundUnexpectedPermissions(const std::vector<std::string>& permissions, bool isRead) {
    bool sawPublish = false, sawRead = false;
    for (const auto& permission : permissions) {
        // Anything that isn't a publish permission counts as read, so with isRead a list holding
        // one of each kind logs and returns true.
        if (SNUtility::isPublishPermission(permission))
            sawPublish = true;
        else
            sawRead = true;
        // Once both kinds are seen the answer can't change, so the scan stops.
        if (sawPublish && sawRead) break;
    }
    if (isRead && sawPublish) {
        SNLogger::singleShotLogEntry(SNLoggingBehaviorDeveloperErrors,
                                     "SNSession: a permission request for read permissions contains unexpected publish "
                                     "or manage permissions");
        return true;
    }
    if (!isRead && sawRead) {
        SNLogger::singleShotLogEntry(SNLoggingBehaviorDeveloperErrors,
                                     "SNSession: a permission request for publish or manage permissions contains "
                                     "unexpected read permissions");
        return true;
    }
    return false;
}

std::string SNSessionUtility::sessionStateDescription(int state) {
    switch (state) {
        case SNSessionStateCreated: return "SNSessionStateCreated";
        case SNSessionStateCreatedTokenLoaded: return "SNSessionStateCreatedTokenLoaded";
        case SNSessionStateCreatedOpening: return "SNSessionStateCreatedOpening";
        case SNSessionStateClosedLoginFailed: return "SNSessionStateClosedLoginFailed";
        case SNSessionStateClosed: return "SNSessionStateClosed";
        case SNSessionStateOpen: return "SNSessionStateOpen";
        case SNSessionStateOpenTokenExtended: return "SNSessionStateOpenTokenExtended";
        // Values outside the seven known states give "[Unknown]".
        default: return "[Unknown]";
    }
}
