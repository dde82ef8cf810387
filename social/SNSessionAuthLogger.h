#pragma once
// SNSessionAuthLogger: the telemetry of one login or reauthorization attempt
// of a session. It reports the start and end of the attempt and of each login
// method tried as implicit app events sharing one attempt ID, each with a
// timestamp, the method, the result, error details and the extras collected
// since the previous event.
//
// The session is held weakly: once it is gone nothing more is logged (and the
// extras are kept). Used on the main thread, like the session's login flow.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

class SNSession;

inline constexpr const char* SNSessionAuthLoggerEventNameStartAuth = "fb_mobile_login_start";
inline constexpr const char* SNSessionAuthLoggerEventNameEndAuth = "fb_mobile_login_complete";
inline constexpr const char* SNSessionAuthLoggerEventNameStartMethod = "fb_mobile_login_method_start";
inline constexpr const char* SNSessionAuthLoggerEventNameEndMethod = "fb_mobile_login_method_complete";

inline constexpr const char* SNSessionAuthLoggerResultSuccess = "success";
inline constexpr const char* SNSessionAuthLoggerResultError = "error";
inline constexpr const char* SNSessionAuthLoggerResultCancelled = "cancelled";
inline constexpr const char* SNSessionAuthLoggerResultSkipped = "skipped";

class SNSessionAuthLogger final {
public:
    // A new attempt ID unless one is given (a login reply after a relaunch carries its own).
    explicit SNSessionAuthLogger(const std::shared_ptr<SNSession>& session, std::optional<std::string> ID = std::nullopt,
                                 std::optional<std::string> authMethod = std::nullopt);

    const std::string& ID() const { return ID_; }
    const std::optional<std::string>& authMethod() const { return authMethod_; }
    const Value& extras() const { return extras_; }

    // Merged into the extras that travel with the next event only.
    void addExtrasForNextEvent(const Value& extras);
    void logStartAuth();
    void logStartAuthMethod(const std::string& authMethod);
    void logEndAuthMethodWithResult(const std::string& result, const std::shared_ptr<NSError>& error);
    void logEndAuthWithResult(const std::string& result, const std::shared_ptr<NSError>& error);

    // All seven parameters, empty texts where nothing is known yet.
    Value newEventParameters() const;
    void logEvent(const std::string& eventName, Value params);
    void logEvent(const std::string& eventName, const std::string& result, const std::shared_ptr<NSError>& error);

private:
    std::weak_ptr<SNSession> session_;
    std::string ID_;
    std::optional<std::string> authMethod_;
    Value extras_ = Value::dictionary();
};
