/*
 * Builds and sends the telemetry events of one login attempt. Every public log call starts from a
 * fresh seven-entry parameter dictionary stamped with the current time and method. The
 * result-and-error overload fills the result and error fields and pushes inner-error details into
 * the pending extras. The two-argument logEvent then attaches those extras as JSON, empties them
 * and hands the event to the app-event logger as implicit. The method persists from the start of a
 * method to its end, and extras accumulate over addExtrasForNextEvent calls until the next event
 * goes out.
 */
#include "social/SNSessionAuthLogger.h"

#include <cmath>

#include "platform/foundation/NSDate.h"
#include "social/SNAppEvents.h"
#include "social/SNErrors.h"
#include "social/SNSession.h"
#include "social/SNUtility.h"

namespace {

constexpr const char* kLoggerIDKey = "0_auth_logger_id";
constexpr const char* kTimestampKey = "1_timestamp_ms";
constexpr const char* kResultKey = "2_result";
constexpr const char* kMethodKey = "3_method";
constexpr const char* kErrorCodeKey = "4_error_code";
constexpr const char* kErrorMessageKey = "5_error_message";
constexpr const char* kExtrasKey = "6_extras";

// A user-info entry as text, when it is one (numbers in their text form).
std::optional<std::string> textEntry(const Value& userInfo, const char* key) {
    const Value& value = userInfo[key];
    if (const auto* text = value.ifText()) return *text;
    if (value.isNumber()) return value.stringValue();
    return std::nullopt;
}

// The message and code the client's own errors carry for a failed login.
std::optional<std::string> errorMessageOf(const NSError& error) {
    // The "error_message" entry is preferred; the login-failed reason is used only when that entry
    // is absent or not text or number.
    if (auto message = textEntry(error.userInfo(), "error_message")) return message;
    return textEntry(error.userInfo(), SNErrorLoginFailedReason);
}

std::string errorCodeOf(const NSError& error) {
    // The original error code entry wins; otherwise the error's own code is used as text, e.g.
    // code 5 gives "5".
    if (auto code = textEntry(error.userInfo(), SNErrorLoginFailedOriginalErrorCode)) return *code;
    return std::to_string(error.code());
}

}  // namespace

SNSessionAuthLogger::SNSessionAuthLogger(const std::shared_ptr<SNSession>& session, std::optional<std::string> ID,
                                         std::optional<std::string> authMethod)
    : session_(session), ID_(ID ? std::move(*ID) : SNUtility::newUUIDString()), authMethod_(std::move(authMethod)) {}

void SNSessionAuthLogger::addExtrasForNextEvent(const Value& extras) {
    // Anything but a dictionary is ignored, and a key added twice keeps the later value.
    if (const auto* entries = extras.ifDictionary())
        for (const auto& [key, value] : *entries) extras_.set(key, value);
}

void SNSessionAuthLogger::logStartAuth() { logEvent(SNSessionAuthLoggerEventNameStartAuth, newEventParameters()); }

void SNSessionAuthLogger::logStartAuthMethod(const std::string& authMethod) {
    // Every event logged until the method ends carries this method, including any other start
    // events.
    authMethod_ = authMethod;
    logEvent(SNSessionAuthLoggerEventNameStartMethod, newEventParameters());
}

void SNSessionAuthLogger::logEndAuthMethodWithResult(const std::string& result, const std::shared_ptr<NSError>& error) {
    logEvent(SNSessionAuthLoggerEventNameEndMethod, result, error);
    // The reset comes after logging so the end event still names the method; later events carry
    // "".
    authMethod_.reset();
}

void SNSessionAuthLogger::logEndAuthWithResult(const std::string& result, const std::shared_ptr<NSError>& error) {
    logEvent(SNSessionAuthLoggerEventNameEndAuth, result, error);
}

Value SNSessionAuthLogger::newEventParameters() const {
    // Seconds since 1970 are scaled and rounded to whole milliseconds, e.g. 1.5005 s gives 1500.5,
    // which rounds to 1501.
    auto milliseconds = static_cast<long long>(std::llround(NSDate::now().timeIntervalSince1970() * 1000.0));
    return Value::dictionary({{kLoggerIDKey, ID_},
                              {kTimestampKey, milliseconds},
                              {kResultKey, ""},
                              {kMethodKey, authMethod_.value_or("")},
                              {kErrorCodeKey, ""},
                              {kErrorMessageKey, ""},
                              {kExtrasKey, ""}});
}

void SNSessionAuthLogger::logEvent(const std::string& eventName, Value params) {
    auto session = session_.lock();
    // An empty ID also suppresses the event.
    if (!session || ID_.empty()) return;
    // When encoding yields nothing, the extras entry stays "", yet the extras are still emptied
    // below.
    if (auto json = SNUtility::simpleJSONEncode(extras_)) params.set(kExtrasKey, *json);
    extras_ = Value::dictionary();
    SNAppEvents::logImplicitEvent(eventName, std::nullopt, params, session);
}

void SNSessionAuthLogger::logEvent(const std::string& eventName, const std::string& result,
                                   const std::shared_ptr<NSError>& error) {
    Value params = newEventParameters();
    params.set(kResultKey, result);
    // Only errors of the client's own domain get a message, a textual code and inner-error extras.
    if (error && error->domain() == SNErrorDomain) {
        if (auto message = errorMessageOf(*error)) params.set(kErrorMessageKey, *message);
        params.set(kErrorCodeKey, errorCodeOf(*error));
        // An error without an inner error still reports an inner code of 0.
        auto inner = error->userInfo()[SNErrorInnerErrorKey].objectAs<NSError>();
        if (inner) {
            if (auto message = errorMessageOf(*inner)) extras_.set("inner_error_message", *message);
            extras_.set("inner_error_code", errorCodeOf(*inner));
        } else {
            extras_.set("inner_error_code", "0");
        }
    } else if (error) {
        // Errors of other domains report just their numeric code, with the message left "", so the
        // code entry may be a number or text.
        params.set(kErrorCodeKey, static_cast<long long>(error->code()));
    }
    logEvent(eventName, std::move(params));
}
