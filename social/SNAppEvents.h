#pragma once
// SNAppEvents: named application events (with optional parameters and a value
// to sum) for the social network's analytics. Events are buffered in the
// app-events state of the session they are logged to and sent in batches as a
// POST to the application's "activities" edge: every 60 s, once more than 100
// have gathered, when events go to another session than the last ones, after a
// purchase or conversion-pixel event, when events kept by an earlier run are
// found, and on an explicit flush. Events not yet sent are written to a file
// in the Documents folder when the application resigns active or terminates,
// and read back when it becomes active again.
//
// Threads: logging may happen on any thread (the logger's lock covers the
// shared state; the session state's own lock is taken inside it). Every
// flush, POST completion, timer and application notification is handled on
// the main thread: a flush is always handed to the main queue, also when
// asked for on it. The timers run on the run loop of the thread that first
// used the logger. Nothing is raised: invalid events are reported through
// logAndNotify and dropped.
//
// One shared instance (singleton) lives for the whole run; the class
// operations forward to it.

#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSTimer;
class SNRequest;
class SNSession;
class SNSessionAppEventsState;

inline constexpr const char* SNAppEventsLoggingResultNotification = "com.socialsdk.sdk:SNAppEventsLoggingResultNotification";
inline constexpr const char* SNAppEventNameActivatedApp = "fb_mobile_activate_app";
inline constexpr const char* SNAppEventNamePurchased = "fb_mobile_purchase";
inline constexpr const char* SNAppEventParameterNameCurrency = "fb_currency";
inline constexpr const char* SNAppEventNameLogConversionPixel = "fb_log_offsite_pixel";
inline constexpr const char* SNAppEventParameterConversionPixelID = "fb_offsite_pixel_id";
inline constexpr const char* SNAppEventParameterConversionPixelValue = "fb_offsite_pixel_value";
inline constexpr const char* SNAppEventsPersistedEventsFileName = "com-facebook-sdk-AppEventsPersistedEvents.json";

enum SNAppEventsFlushBehavior : int32_t {
    SNAppEventsFlushBehaviorAuto = 0,
    SNAppEventsFlushBehaviorExplicitOnly = 1,
};

enum SNAppEventsFlushReason : int {
    SNAppEventsFlushReasonExplicit = 0,
    SNAppEventsFlushReasonTimer = 1,
    SNAppEventsFlushReasonSessionChange = 2,
    SNAppEventsFlushReasonPersistedEvents = 3,
    SNAppEventsFlushReasonEventThreshold = 4,
    SNAppEventsFlushReasonEagerlyFlushingEvent = 5,
};

class SNAppEvents final : public NSObject {
    struct Passkey {};

public:
    static constexpr std::size_t kNumEventsThreshold = 100;
    static constexpr double kFlushIntervalSeconds = 60.0;
    static constexpr double kAttributionRecheckSeconds = 86400.0;
    static constexpr std::size_t kMaxIdentifierLength = 40;

    explicit SNAppEvents(Passkey);
    ~SNAppEvents() override;

    static std::shared_ptr<SNAppEvents> singleton();

    // ---- Logging ----
    static void logEvent(const std::string& eventName);
    static void logEvent(const std::string& eventName, double valueToSum);
    static void logEvent(const std::string& eventName, const Value& parameters);
    static void logEvent(const std::string& eventName, double valueToSum, const Value& parameters);
    static void logEvent(const std::string& eventName, std::optional<double> valueToSum, const Value& parameters,
                         const std::shared_ptr<SNSession>& session);
    // The library's own components log their use this way.
    static void logImplicitEvent(const std::string& eventName, std::optional<double> valueToSum,
                                 const Value& parameters, const std::shared_ptr<SNSession>& session);
    static void logPurchase(double purchaseAmount, const std::optional<std::string>& currency,
                            const Value& parameters = Value(), const std::shared_ptr<SNSession>& session = nullptr);
    static void logConversionPixel(const std::optional<std::string>& pixelID, double value,
                                   const std::shared_ptr<SNSession>& session = nullptr);
    static void activateApp();

    static bool limitEventUsage();
    static void setLimitEventUsage(bool limit);
    static SNAppEventsFlushBehavior flushBehavior();
    static void setFlushBehavior(SNAppEventsFlushBehavior behavior);
    static void flush();

    // An unstarted request for the custom-audience ID, or none when tracking is off.
    static std::shared_ptr<SNRequest> customAudienceThirdPartyIDRequest(const std::shared_ptr<SNSession>& session);

    // Reports a problem (log line, then the result notification with error code 8).
    static void logAndNotify(const std::string& message, bool allowLogAsDeveloperError = true);

    // ---- The persisted-events file ----
    static std::string persistenceFilePath();
    static void persistAppEventsData(const std::shared_ptr<SNSessionAppEventsState>& state);
    // The file's content, or null when there is none (a damaged file is dropped).
    static Value retrievePersistedAppEventData();
    static void clearPersistedAppEventData();

    static int32_t unixTimeNow();
    static std::string flushReasonToString(int reason);
    static std::shared_ptr<SNSession> unaffinitizedSessionFromToken(
        const std::shared_ptr<class SNSessionTokenCachingStrategy>& cachingStrategy, const std::string& appID);

    // ---- The shared instance ----
    void instanceLogEvent(const std::string& eventName, std::optional<double> valueToSum, const Value& parameters,
                          bool isImplicitlyLogged, const std::shared_ptr<SNSession>& session);
    void instanceFlush(SNAppEventsFlushReason reason);
    // Hands the flush of `session` to the main queue.
    void flush(SNAppEventsFlushReason reason, const std::shared_ptr<SNSession>& session);
    void flushOnMainQueue(SNAppEventsFlushReason reason, const std::shared_ptr<SNSession>& session);
    std::shared_ptr<SNSession> sessionToSendRequestTo(const std::shared_ptr<SNSession>& session);
    bool doesSessionHaveUserToken(const std::shared_ptr<SNSession>& session);
    bool validateIdentifier(const std::string& identifier);

    SNAppEventsFlushBehavior instanceFlushBehavior() const { return flushBehavior_; }
    std::shared_ptr<SNSession> lastSessionLoggedTo() const;
    bool haveOutstandingPersistedData() const { return haveOutstandingPersistedData_; }
    int appSupportsAttributionStatus() const { return appSupportsAttributionStatus_; }

    // The handlers of the timers and application notifications.
    void flushTimerFired();
    void attributionIDRecheckTimerFired();
    void applicationMovingFromActiveState();
    void applicationTerminating();
    void applicationDidBecomeActive();

    // Stops the shared instance's timers and observers; the next use makes a new one (tests).
    static void resetForTesting();

private:
    void start();
    void stop();
    std::shared_ptr<SNRequest> instanceCustomAudienceThirdPartyIDRequest(const std::shared_ptr<SNSession>& session);
    void persistDataIfNotInFlight();
    bool updateAppEventsStateWithPersistedData(const std::shared_ptr<SNSession>& session);
    void handleActivitiesPostCompletion(const std::shared_ptr<NSError>& error, const std::optional<std::string>& loggingEntry,
                                        const std::shared_ptr<SNSession>& session);

    mutable std::recursive_mutex mutex_;
    bool haveOutstandingPersistedData_ = true;
    bool appSupportsImplicitLogging_ = false;
    bool haveFetchedAppSettings_ = false;
    SNAppEventsFlushBehavior flushBehavior_ = SNAppEventsFlushBehaviorAuto;
    std::shared_ptr<SNSession> lastSessionLoggedTo_;
    std::shared_ptr<NSTimer> flushTimer_;
    std::shared_ptr<NSTimer> attributionIDRecheckTimer_;
    // 0 unknown, 1 app settings being fetched, 2 attribution supported, 3 not supported.
    int appSupportsAttributionStatus_ = 0;
    std::optional<std::regex> eventNameRegex_;
    std::set<std::string> validatedIdentifiers_;
    ValueDictionary appAuthSessions_;
    ValueDictionary anonymousSessions_;
    NSNotificationToken resignActiveObservation_;
    NSNotificationToken terminateObservation_;
    NSNotificationToken becomeActiveObservation_;
};
