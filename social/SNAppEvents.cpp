/*
 * Records named app events per session, batches them, and posts each batch as a file to the
 * session's application. Every class operation funnels into one lazily created instance, whose
 * start() wires two repeating timers and three application-state observers through weak pointers.
 * instanceLogEvent checks names and parameters, picks a target session and appends the event to
 * that session's appEventsState. Flushes always hop to the main queue, fetch app settings once per
 * attribution recheck period, move accumulated events into the in-flight batch and POST it; the
 * completion keeps or clears the batch. Pending events are written to a JSON file when the
 * application leaves the active state, and read back when it becomes active or at the next logged
 * event.
 */
#include "social/SNAppEvents.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSFileWriting.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSTimer.h"
#include "platform/ui/UIApplication.h"
#include "social/SNErrors.h"
#include "social/SNFetchedAppSettings.h"
#include "social/SNLogger.h"
#include "social/SNRequest.h"
#include "social/SNSession.h"
#include "social/SNSessionAppEventsState.h"
#include "social/SNSessionTokenCachingStrategy.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"

namespace {

// The first character must be a letter, digit or underscore, and spaces and hyphens may follow it.
// So "level 2-done" and "_x" match, while " start" and "-x" do not.
constexpr const char* kIdentifierPattern = "^[0-9a-zA-Z_]+[0-9a-zA-Z _-]*$";
// An application token lasts ten years: it is the application's, not a user's.
constexpr double kAppAuthTokenLifetimeSeconds = 315360000.0;

// This mutex guards only the instance slot. Each instance's own fields are guarded by its
// recursive mutex_.
struct Shared {
    std::mutex mutex;
    std::shared_ptr<SNAppEvents> instance;
};

Shared& shared() {
    // The slot is allocated and never deleted, so it stays usable even while statics are being
    // destroyed.
    static auto* slot = new Shared();
    return *slot;
}

// This only logs. The caller carries on whatever thread it is on.
void ensureOnMainThread() {
    if (!NSThread::isMainThread())
        NSLog(fmt::format("SNConditionalLog: {}", "*** This method expected to be called on the main thread."));
}

// These are the result codes of handleActivitiesPostCompletion: 0 for no error, 1 for HTTP status
// 400, and 2 for any other error.
std::string flushResultToString(int result) {
    switch (result) {
        case 0: return "Success";
        case 1: return "Server Error";
        case 2: return "No Connectivity";
        default: return "<unknown>";
    }
}

// The description a log line shows for a value: JSON where it can be, else the value's own text.
std::string jsonText(const Value& value, bool pretty = false) {
    // When no data comes back, for instance because the value has no JSON form, the value's own
    // description is used instead.
    auto data = NSJSONSerialization::dataWithJSONObject(value, pretty ? NSJSONWritingPrettyPrinted : 0);
    if (!data) return value.description();
    return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
}

}  // namespace

SNAppEvents::SNAppEvents(Passkey) {}

SNAppEvents::~SNAppEvents() { stop(); }

// The instance is created and stored under the slot lock, but start() runs after the lock is
// released. Because start() calls sharedFromThis, the object must already be owned by a
// shared_ptr, which make_shared provides. A second caller that arrives during creation gets the
// stored instance straight away.
std::shared_ptr<SNAppEvents> SNAppEvents::singleton() {
    std::shared_ptr<SNAppEvents> made;
    {
        std::lock_guard<std::mutex> lock(shared().mutex);
        if (shared().instance) return shared().instance;
        made = std::make_shared<SNAppEvents>(Passkey{});
        shared().instance = made;
    }
    made->start();
    return made;
}

// The instance is detached under the lock and stopped outside it. Callers that still hold it keep
// a live object with no timers or observers, and the next singleton() builds and starts a fresh
// one.
void SNAppEvents::resetForTesting() {
    std::shared_ptr<SNAppEvents> old;
    {
        std::lock_guard<std::mutex> lock(shared().mutex);
        old = std::move(shared().instance);
    }
    if (old) old->stop();
}

// Every timer and observer holds only a weak pointer, so none of them keeps the instance alive.
// Once the instance is gone, a late tick or notification does nothing.
void SNAppEvents::start() {
    std::weak_ptr<SNAppEvents> weak = sharedFromThis<SNAppEvents>();
    flushTimer_ = NSTimer::scheduledTimerWithTimeInterval(kFlushIntervalSeconds, true, [weak](const auto&) {
        if (auto self = weak.lock()) self->flushTimerFired();
    });
    attributionIDRecheckTimer_ =
        NSTimer::scheduledTimerWithTimeInterval(kAttributionRecheckSeconds, true, [weak](const auto&) {
            if (auto self = weak.lock()) self->attributionIDRecheckTimerFired();
        });
    auto center = NSNotificationCenter::defaultCenter();
    resignActiveObservation_ = center->addObserverForName(UIApplicationWillResignActiveNotification, nullptr, nullptr,
                                                          [weak](const NSNotification&) {
                                                              if (auto self = weak.lock()) self->applicationMovingFromActiveState();
                                                          });
    terminateObservation_ = center->addObserverForName(UIApplicationWillTerminateNotification, nullptr, nullptr,
                                                       [weak](const NSNotification&) {
                                                           if (auto self = weak.lock()) self->applicationTerminating();
                                                       });
    becomeActiveObservation_ = center->addObserverForName(UIApplicationDidBecomeActiveNotification, nullptr, nullptr,
                                                          [weak](const NSNotification&) {
                                                              if (auto self = weak.lock()) self->applicationDidBecomeActive();
                                                          });
}

// This runs from both the destructor and resetForTesting, so it can run twice on the same
// instance.
void SNAppEvents::stop() {
    if (flushTimer_) flushTimer_->invalidate();
    if (attributionIDRecheckTimer_) attributionIDRecheckTimer_->invalidate();
    resignActiveObservation_.invalidate();
    terminateObservation_.invalidate();
    becomeActiveObservation_.invalidate();
}

std::shared_ptr<SNSession> SNAppEvents::lastSessionLoggedTo() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return lastSessionLoggedTo_;
}

// ---- Class operations ----

void SNAppEvents::logEvent(const std::string& eventName) { logEvent(eventName, Value()); }

void SNAppEvents::logEvent(const std::string& eventName, double valueToSum) { logEvent(eventName, valueToSum, Value()); }

void SNAppEvents::logEvent(const std::string& eventName, const Value& parameters) {
    logEvent(eventName, std::nullopt, parameters, nullptr);
}

void SNAppEvents::logEvent(const std::string& eventName, double valueToSum, const Value& parameters) {
    logEvent(eventName, std::optional<double>(valueToSum), parameters, nullptr);
}

void SNAppEvents::logEvent(const std::string& eventName, std::optional<double> valueToSum, const Value& parameters,
                           const std::shared_ptr<SNSession>& session) {
    singleton()->instanceLogEvent(eventName, valueToSum, parameters, false, session);
}

void SNAppEvents::logImplicitEvent(const std::string& eventName, std::optional<double> valueToSum,
                                   const Value& parameters, const std::shared_ptr<SNSession>& session) {
    singleton()->instanceLogEvent(eventName, valueToSum, parameters, true, session);
}

// Parameters that are not a dictionary are replaced by an empty one. The currency argument
// overwrites any currency entry the caller passed. Purchases are flushed eagerly unless the
// behavior is ExplicitOnly.
void SNAppEvents::logPurchase(double purchaseAmount, const std::optional<std::string>& currency,
                              const Value& parameters, const std::shared_ptr<SNSession>& session) {
    Value withCurrency = parameters.isDictionary() ? parameters : Value::dictionary();
    if (currency) withCurrency.set(SNAppEventParameterNameCurrency, *currency);
    logEvent(SNAppEventNamePurchased, purchaseAmount, withCurrency, session);
    if (flushBehavior() != SNAppEventsFlushBehaviorExplicitOnly)
        singleton()->instanceFlush(SNAppEventsFlushReasonEagerlyFlushingEvent);
}

void SNAppEvents::logConversionPixel(const std::optional<std::string>& pixelID, double value,
                                     const std::shared_ptr<SNSession>& session) {
    // A missing pixel ID is reported through logAndNotify, and no event is recorded for it.
    if (!pixelID) {
        logAndNotify("Conversion Pixel ID cannot be nil");
        return;
    }
    // The same value is used both as the amount to sum and as a parameter next to the pixel ID.
    logEvent(SNAppEventNameLogConversionPixel, value,
             Value::dictionary({{SNAppEventParameterConversionPixelID, *pixelID},
                                {SNAppEventParameterConversionPixelValue, value}}),
             session);
    if (flushBehavior() != SNAppEventsFlushBehaviorExplicitOnly)
        singleton()->instanceFlush(SNAppEventsFlushReasonEagerlyFlushingEvent);
}

void SNAppEvents::activateApp() {
    SNSettings::publishInstall(std::nullopt);
    logEvent(SNAppEventNameActivatedApp);
}

bool SNAppEvents::limitEventUsage() { return SNSettings::limitEventAndDataUsage(); }

void SNAppEvents::setLimitEventUsage(bool limit) { SNSettings::setLimitEventAndDataUsage(limit); }

// Reading or setting the behavior goes through singleton(), so either call can create and start
// the instance.
SNAppEventsFlushBehavior SNAppEvents::flushBehavior() {
    auto instance = singleton();
    std::lock_guard<std::recursive_mutex> lock(instance->mutex_);
    return instance->flushBehavior_;
}

void SNAppEvents::setFlushBehavior(SNAppEventsFlushBehavior behavior) {
    auto instance = singleton();
    std::lock_guard<std::recursive_mutex> lock(instance->mutex_);
    instance->flushBehavior_ = behavior;
}

void SNAppEvents::flush() { singleton()->instanceFlush(SNAppEventsFlushReasonExplicit); }

std::shared_ptr<SNRequest> SNAppEvents::customAudienceThirdPartyIDRequest(const std::shared_ptr<SNSession>& session) {
    return singleton()->instanceCustomAudienceThirdPartyIDRequest(session);
}

// The message goes under the developer-errors behavior only when the caller allows it and that
// behavior is enabled; otherwise it goes under app-events. The notification carrying the message
// is posted in every case.
void SNAppEvents::logAndNotify(const std::string& message, bool allowLogAsDeveloperError) {
    bool asDeveloperError = allowLogAsDeveloperError && SNLogger::isBehaviorEnabled(SNLoggingBehaviorDeveloperErrors);
    SNLogger::singleShotLogEntry(asDeveloperError ? SNLoggingBehaviorDeveloperErrors : SNLoggingBehaviorAppEvents, message);
    auto error = SNMakeError(SNErrorAppEventsIssue, Value::dictionary({{SNErrorAppEventsReasonKey, message}}));
    NSNotificationCenter::defaultCenter()->postNotificationName(SNAppEventsLoggingResultNotification, error);
}

int32_t SNAppEvents::unixTimeNow() {
    // The current time is rounded to the nearest whole second and narrowed to 32 bits. For
    // example, 1.6 seconds past a boundary rounds up to the next second.
    return static_cast<int32_t>(std::llround(NSDate::now().timeIntervalSince1970()));
}

std::string SNAppEvents::flushReasonToString(int reason) {
    switch (reason) {
        case SNAppEventsFlushReasonExplicit: return "Explicit";
        case SNAppEventsFlushReasonTimer: return "Timer";
        case SNAppEventsFlushReasonSessionChange: return "SessionChange";
        case SNAppEventsFlushReasonPersistedEvents: return "PersistedEvents";
        case SNAppEventsFlushReasonEventThreshold: return "EventCountThreshold";
        case SNAppEventsFlushReasonEagerlyFlushingEvent: return "EagerlyFlushingEvent";
        default: return "Unknown";
    }
}

std::shared_ptr<SNSession> SNAppEvents::unaffinitizedSessionFromToken(
    const std::shared_ptr<SNSessionTokenCachingStrategy>& cachingStrategy, const std::string& appID) {
    // Sessions built here are cached per application ID by sessionToSendRequestTo.
    // doesSessionHaveUserToken recognises them by that cache.
    auto session = SNSession::create(appID, std::nullopt, 0, std::nullopt, cachingStrategy);
    session->clearAffinitizedThread();
    return session;
}

// ---- Logging one event ----

bool SNAppEvents::validateIdentifier(const std::string& identifier) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Only accepted identifiers are cached. A rejected name is checked and reported again on every
    // use.
    if (validatedIdentifiers_.count(identifier)) return true;
    bool valid = !identifier.empty() && identifier.size() <= kMaxIdentifierLength;
    if (valid) {
        // The regex is compiled once, on first need. The length check runs first, so empty or
        // over-long names never reach the regex.
        if (!eventNameRegex_) eventNameRegex_.emplace(kIdentifierPattern);
        valid = std::regex_match(identifier, *eventNameRegex_);
    }
    if (!valid) {
        logAndNotify(fmt::format("Invalid identifier: '{}'.  Must be between 1 and {} characters, and must be contain "
                                 "only alphanumerics, _, - or spaces, starting with alphanumeric or _.",
                                 identifier, kMaxIdentifierLength));
        return false;
    }
    validatedIdentifiers_.insert(identifier);
    return true;
}

void SNAppEvents::instanceLogEvent(const std::string& eventName, std::optional<double> valueToSum,
                                   const Value& parameters, bool isImplicitlyLogged,
                                   const std::shared_ptr<SNSession>& session) {
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Implicit events are dropped only once the settings fetch has said they are unsupported.
        // Before that fetch they are recorded, and the flush filters them by
        // appSupportsImplicitLogging_.
        if (isImplicitlyLogged && haveFetchedAppSettings_ && !appSupportsImplicitLogging_) return;
    }
    // Validation runs over the name and every parameter before failing, so one call reports all of
    // its problems.
    bool failed = !validateIdentifier(eventName);
    if (const auto* entries = parameters.ifDictionary()) {
        // Every parameter is checked, so that each problem is reported once.
        for (const auto& [key, value] : *entries) {
            if (!validateIdentifier(key)) failed = true;
            if (!value.isText() && !value.isNumber()) {
                logAndNotify(fmt::format("The values in the parameters dictionary must be NSStrings or NSNumbers, "
                                         "'{}' is not.",
                                         value.description()));
                failed = true;
            }
        }
    }
    if (failed) return;

    std::shared_ptr<SNSession> target;
    try {
        // Failures from choosing a session arrive as an NSException, whose reason is reported
        // before the event is dropped.
        target = sessionToSendRequestTo(session);
    } catch (const NSException& exception) {
        // Without an application ID there is nowhere to send events to.
        logAndNotify(exception.reason());
        return;
    }
    if (!target) return;

    // The reserved underscore keys are written after the caller's parameters. A parameter named,
    // for example, "_eventName" is therefore overwritten.
    Value event = parameters.isDictionary() ? parameters : Value::dictionary();
    event.set("_eventName", eventName);
    event.set("_logTime", unixTimeNow());
    if (valueToSum) event.set("_valueToSum", *valueToSum);
    if (isImplicitlyLogged) event.set("_implicitlyLogged", "1");

    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (auto version = SNSettings::appVersion()) event.set("_appVersion", *version);
    // The first event adopts its target as the last session logged to. A later event for a
    // different session queues a flush of the previous session's events, then switches to the new
    // one.
    if (!lastSessionLoggedTo_) lastSessionLoggedTo_ = target;
    if (lastSessionLoggedTo_ != target) {
        flush(SNAppEventsFlushReasonSessionChange, lastSessionLoggedTo_);
        lastSessionLoggedTo_ = target;
    }
    auto state = target->appEventsState();
    // The event is added under the instance lock, and the session's state is guarded by its own
    // lock.
    state->addEvent(event, isImplicitlyLogged);
    if (!isImplicitlyLogged)
        SNLogger::singleShotLogEntry(SNLoggingBehaviorAppEvents,
                                     fmt::format("SNAppEvents: Recording event @ {}: {}", static_cast<long>(unixTimeNow()),
                                                 jsonText(event)));
    bool loadedPersisted = false;
    // Persisted events waiting from a becoming-active that had no session yet are loaded into this
    // event's session, and only once.
    if (haveOutstandingPersistedData_) {
        loadedPersisted = updateAppEventsStateWithPersistedData(target);
        haveOutstandingPersistedData_ = false;
    }
    // When both apply, the event-count threshold takes priority over the persisted-events reason.
    // The count must strictly exceed kNumEventsThreshold. With ExplicitOnly, neither of them
    // flushes.
    if (flushBehavior_ != SNAppEventsFlushBehaviorExplicitOnly) {
        if (state->getAccumulatedEventCount() > kNumEventsThreshold)
            flush(SNAppEventsFlushReasonEventThreshold, target);
        else if (loadedPersisted)
            flush(SNAppEventsFlushReasonPersistedEvents, target);
    }
}

// The explicit session wins over the active one. A session that has a token, or whose application
// ID is empty, is used as it is.
std::shared_ptr<SNSession> SNAppEvents::sessionToSendRequestTo(const std::shared_ptr<SNSession>& session) {
    auto chosen = session ? session : SNSession::activeSession();
    if (!chosen) return nullptr;
    auto token = chosen->accessTokenData();
    if (token) return chosen;

    auto clientToken = SNSettings::clientToken();
    const std::string& appID = chosen->appID();
    if (appID.empty()) return chosen;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // When a client token is set, one session per application ID carries the token
    // "<appID>|<clientToken>", for example "123|abc". Once it is cached, later client-token
    // changes do not affect it.
    if (clientToken) {
        if (const Value* existing = appAuthSessions_.find(appID)) return existing->objectAs<SNSession>();
        auto strategy = std::make_shared<SNSessionManualTokenCachingStrategy>();
        strategy->setAccessToken(appID + "|" + *clientToken);
        strategy->setExpirationDate(NSDate::dateWithTimeIntervalSinceNow(kAppAuthTokenLifetimeSeconds));
        auto made = unaffinitizedSessionFromToken(strategy, appID);
        appAuthSessions_.set(appID, Value(made));
        return made;
    }
    // When no client token is set, an anonymous session with a null token cache is made once per
    // application ID and then reused.
    if (const Value* existing = anonymousSessions_.find(appID)) return existing->objectAs<SNSession>();
    auto made = unaffinitizedSessionFromToken(SNSessionTokenCachingStrategy::nullCacheInstance(), appID);
    anonymousSessions_.set(appID, Value(made));
    return made;
}

// The result is false for a null session and for the sessions sessionToSendRequestTo builds. Any
// other session counts as having a user token.
bool SNAppEvents::doesSessionHaveUserToken(const std::shared_ptr<SNSession>& session) {
    if (!session) return false;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (const Value* appAuth = appAuthSessions_.find(session->appID());
        appAuth && appAuth->objectAs<SNSession>() == session)
        return false;
    for (const auto& [appID, anonymous] : anonymousSessions_)
        if (anonymous.objectAs<SNSession>() == session) return false;
    return true;
}

// ---- Flushing ----

void SNAppEvents::instanceFlush(SNAppEventsFlushReason reason) {
    auto session = lastSessionLoggedTo();
    // Nothing is flushed until some event has been logged, because until then there is no last
    // session.
    if (session) flush(reason, session);
}

void SNAppEvents::flush(SNAppEventsFlushReason reason, const std::shared_ptr<SNSession>& session) {
    if (!session) return;
    std::weak_ptr<SNAppEvents> weak = sharedFromThis<SNAppEvents>();
    // The flush is always deferred to the main queue, even from the main thread. The session is
    // held strongly and the instance weakly.
    dispatch_async(dispatch_get_main_queue(), [weak, reason, session] {
        if (auto self = weak.lock()) self->flushOnMainQueue(reason, session);
    });
}

void SNAppEvents::flushOnMainQueue(SNAppEventsFlushReason reason, const std::shared_ptr<SNSession>& session) {
    ensureOnMainThread();
    auto state = session->appEventsState();
    // Only one request per session is in flight at a time. A flush refused here is not retried by
    // this call; the timer or later events trigger it again.
    if (state->requestInFlight()) return;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Attribution status values: 0 means settings must be fetched, 1 means a fetch is pending,
        // 2 means attribution is supported, and 3 means it is not or the fetch failed. While the
        // status is 1, other flushes are dropped, and only the flush that started the fetch runs
        // again from the callback.
        if (appSupportsAttributionStatus_ == 1) return;
        if (appSupportsAttributionStatus_ == 0) {
            appSupportsAttributionStatus_ = 1;
            std::weak_ptr<SNAppEvents> weak = sharedFromThis<SNAppEvents>();
            SNUtility::fetchAppSettings(session->appID(), [weak, reason, session](
                                                              const std::shared_ptr<SNFetchedAppSettings>& settings,
                                                              const std::shared_ptr<NSError>& error) {
                auto self = weak.lock();
                if (!self) return;
                {
                    std::lock_guard<std::recursive_mutex> lock(self->mutex_);
                    self->appSupportsAttributionStatus_ = (!error && settings && settings->supportsAttribution()) ? 2 : 3;
                    // The implicit-logging flag is set even when the fetch fails. A null settings
                    // object leaves it false.
                    self->appSupportsImplicitLogging_ = settings && settings->supportsImplicitSdkLogging();
                    self->haveFetchedAppSettings_ = true;
                }
                self->flushOnMainQueue(reason, session);
            });
            return;
        }
    }

    std::optional<std::string> json;
    std::size_t eventCount = 0;
    int32_t skipped = 0;
    bool includeImplicit;
    int attributionStatus;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        includeImplicit = appSupportsImplicitLogging_;
        attributionStatus = appSupportsAttributionStatus_;
    }
    {
        std::lock_guard<std::recursive_mutex> stateLock(state->lock());
        // Accumulated events join whatever is already in flight, such as a batch kept after a
        // connectivity failure or events loaded from the file.
        for (const auto& entry : *state->accumulatedEvents().ifArray()) state->inFlightEvents().append(entry);
        state->accumulatedEvents() = Value::array();
        eventCount = state->inFlightEvents().count();
        if (eventCount == 0) return;
        // No text comes back when only implicit events remain and the settings exclude them.
        json = state->jsonEncodeInFlightEvents(includeImplicit);
        skipped = state->numSkippedEventsDueToFullBuffer();
    }
    if (!json) {
        SNLogger::singleShotLogEntry(SNLoggingBehaviorAppEvents,
                                     "SNAppEvents: Flushing skipped - no events after removing implicitly logged ones.\n");
        return;
    }

    Value params = Value::dictionary({{"event", "CUSTOM_APP_EVENTS"}});
    params.set("custom_events_file", NSData(std::vector<uint8_t>(json->begin(), json->end())));
    // The count of events skipped because the buffer was full is sent as text, and only when it is
    // nonzero.
    if (skipped != 0) params.set("num_skipped_events", std::to_string(skipped));
    // The attribution ID is added only after the settings fetch has reported support. The
    // advertiser ID is added whenever one is available.
    if (attributionStatus == 2)
        if (auto attribution = SNUtility::attributionID()) params.set("attribution", *attribution);
    if (auto advertiser = SNUtility::advertiserID()) params.set("advertiser_id", *advertiser);
    SNUtility::updateParametersWithEventUsageLimitsAndBundleInfo(params);

    std::optional<std::string> loggingEntry;
    // The log text is built only when app-events logging is on. It shows the parameters without
    // the raw file, and the events pretty-printed when they decode.
    if (SNLogger::isBehaviorEnabled(SNLoggingBehaviorAppEvents)) {
        Value shown = params;
        shown.remove("custom_events_file");
        auto events = SNUtility::simpleJSONDecode(json);
        loggingEntry = fmt::format("SNAppEvents: Flushed @ {}, {} events due to '{}' - {}\nEvents: {}",
                                   static_cast<long>(unixTimeNow()), eventCount, flushReasonToString(reason),
                                   jsonText(shown), events ? jsonText(*events, true) : *json);
    }

    // The batch is posted to "<appID>/activities" as the file parameter "custom_events_file".
    auto request = SNRequest::create(session, session->appID() + "/activities", params, std::string("POST"));
    request->setCanCloseSessionOnError(false);
    // The flag is raised before the request starts, so any flush that runs meanwhile returns
    // early. If the instance is gone by completion, the flag is still lowered so the session is
    // not blocked for good.
    state->setRequestInFlight(true);
    std::weak_ptr<SNAppEvents> weak = sharedFromThis<SNAppEvents>();
    request->startWithCompletionHandler(
        [weak, loggingEntry, session](const std::shared_ptr<SNRequestConnection>&, const Value&,
                                      const std::shared_ptr<NSError>& error) {
            if (auto self = weak.lock())
                self->handleActivitiesPostCompletion(error, loggingEntry, session);
            else
                session->appEventsState()->setRequestInFlight(false);
        });
}

void SNAppEvents::handleActivitiesPostCompletion(const std::shared_ptr<NSError>& error,
                                                 const std::optional<std::string>& loggingEntry,
                                                 const std::shared_ptr<SNSession>& session) {
    ensureOnMainThread();
    int result = 0;
    // Only HTTP status 400 counts as a server error. Every other failure, whatever its cause, is
    // treated as no connectivity.
    if (error) result = error->userInfo()[SNErrorHTTPStatusCodeKey].integerValue() == 400 ? 1 : 2;

    auto state = session->appEventsState();
    bool allImplicit = true;
    {
        std::lock_guard<std::recursive_mutex> stateLock(state->lock());
        // Without connectivity the batch stays in flight and goes out with the next flush.
        if (result != 2) {
            for (const auto& entry : *state->inFlightEvents().ifArray())
                if (!entry["isImplicit"].boolValue()) allImplicit = false;
            state->clearInFlightAndStats();
        }
        state->setRequestInFlight(false);
    }
    std::string resultText;
    if (result == 1) {
        logAndNotify(error->description(), !allImplicit);
        resultText = "Server Error - " + error->description();
    } else {
        resultText = flushResultToString(result);
    }
    if (loggingEntry)
        SNLogger::singleShotLogEntry(SNLoggingBehaviorAppEvents,
                                     fmt::format("{}\nFlush Result : {}", *loggingEntry, resultText));
}

void SNAppEvents::flushTimerFired() {
    ensureOnMainThread();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (flushBehavior_ == SNAppEventsFlushBehaviorExplicitOnly || !lastSessionLoggedTo_) return;
    auto state = lastSessionLoggedTo_->appEventsState();
    bool hasEvents;
    {
        std::lock_guard<std::recursive_mutex> stateLock(state->lock());
        // In-flight events count as pending, so a batch kept after a connectivity failure is
        // retried at the next timer tick.
        hasEvents = state->inFlightEvents().count() > 0 || state->accumulatedEvents().count() > 0;
    }
    if (hasEvents) flush(SNAppEventsFlushReasonTimer, lastSessionLoggedTo_);
}

void SNAppEvents::attributionIDRecheckTimerFired() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Resetting the status to 0 makes the next flush fetch the app settings again. The attribution
    // and implicit-logging flags are therefore refreshed once per recheck interval.
    appSupportsAttributionStatus_ = 0;
}

// ---- Keeping events between runs ----

void SNAppEvents::applicationMovingFromActiveState() { persistDataIfNotInFlight(); }

void SNAppEvents::applicationTerminating() { persistDataIfNotInFlight(); }

void SNAppEvents::persistDataIfNotInFlight() {
    ensureOnMainThread();
    auto session = lastSessionLoggedTo();
    if (!session) return;
    auto state = session->appEventsState();
    // Nothing is written while a request is in flight, because that batch may still be cleared or
    // kept by its completion.
    if (!state->requestInFlight()) persistAppEventsData(state);
}

void SNAppEvents::applicationDidBecomeActive() {
    ensureOnMainThread();
    auto session = lastSessionLoggedTo();
    // Without a session, loading waits for the next logged event, which uses
    // haveOutstandingPersistedData_.
    if (!session) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        haveOutstandingPersistedData_ = true;
        return;
    }
    bool loaded = updateAppEventsStateWithPersistedData(session);
    // Events loaded from the file are flushed at once unless the behavior is ExplicitOnly.
    if (loaded && flushBehavior() != SNAppEventsFlushBehaviorExplicitOnly)
        flush(SNAppEventsFlushReasonPersistedEvents, session);
}

std::string SNAppEvents::persistenceFilePath() {
    auto folders = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    // The first documents directory is used. When none is found, the path is relative to the
    // current directory.
    std::string folder = folders.empty() ? std::string(".") : folders.front();
    return NSString::stringByAppendingPathComponent(folder, SNAppEventsPersistedEventsFileName);
}

void SNAppEvents::persistAppEventsData(const std::shared_ptr<SNSessionAppEventsState>& state) {
    if (!state) return;
    std::string text;
    {
        std::lock_guard<std::recursive_mutex> stateLock(state->lock());
        // Accumulated events are merged into the in-flight batch, so one file holds both. The
        // in-memory copies are cleared only after encoding succeeds, so events are not sent and
        // stored at the same time.
        for (const auto& entry : *state->accumulatedEvents().ifArray()) state->inFlightEvents().append(entry);
        state->accumulatedEvents() = Value::array();
        std::size_t count = state->inFlightEvents().count();
        SNLogger::singleShotLogEntry(SNLoggingBehaviorAppEvents,
                                     fmt::format("SNAppEvents Persist: Writing {} events", count));
        // With nothing pending, no file is written and any existing file is left as it is.
        if (count == 0) return;
        Value content = Value::dictionary(
            {{"numSkipped", state->numSkippedEventsDueToFullBuffer()}, {"events", state->inFlightEvents()}});
        auto encoded = SNUtility::simpleJSONEncode(content);
        if (!encoded) return;  // keeps the events in memory rather than losing them
        text = *encoded;
        state->clearInFlightAndStats();
    }
    // UTF-8 keeps every parameter value, whatever its characters.
    const std::string path = persistenceFilePath();
    std::error_code ignored;
    // Creation errors are ignored here. A missing directory then shows up as a failed write, which
    // is logged.
    std::filesystem::create_directories(NSString::stringByDeletingLastPathComponent(path), ignored);
    std::shared_ptr<NSError> error;
    if (!NSWriteFileContents(path, text.data(), text.size(), true, &error))
        NSLog(fmt::format("SNAppEvents Persist: cannot write {}: {}", path,
                          error ? error->localizedDescription() : std::string("unknown error")));
}

Value SNAppEvents::retrievePersistedAppEventData() {
    const std::string path = persistenceFilePath();
    auto data = NSData::dataWithContentsOfFile(path);
    Value content;
    if (data) {
        auto parsed = NSJSONSerialization::JSONObjectWithData(*data);
        // The file is accepted only as a dictionary holding an "events" array. Otherwise the
        // result stays a null Value.
        if (parsed && parsed->isDictionary() && (*parsed)["events"].isArray()) {
            content = *parsed;
        } else {
            // A damaged file would fail every later start too: drop it.
            NSLog(fmt::format("SNAppEvents Persist: dropping the unreadable file {}", path));
            clearPersistedAppEventData();
        }
    }
    SNLogger::singleShotLogEntry(SNLoggingBehaviorAppEvents,
                                 fmt::format("SNAppEvents Persist: Read {} events", content["events"].count()));
    return content;
}

void SNAppEvents::clearPersistedAppEventData() {
    SNLogger::singleShotLogEntry(SNLoggingBehaviorAppEvents, "SNAppEvents Persist: Clearing");
    std::error_code ignored;
    std::filesystem::remove(persistenceFilePath(), ignored);
}

bool SNAppEvents::updateAppEventsStateWithPersistedData(const std::shared_ptr<SNSession>& session) {
    Value content = retrievePersistedAppEventData();
    if (content.isNull()) return false;
    // The file is deleted as soon as it is read, so its events load into at most one session.
    clearPersistedAppEventData();
    auto state = session->appEventsState();
    const Value& events = content["events"];
    {
        std::lock_guard<std::recursive_mutex> stateLock(state->lock());
        // The stored skipped count is added to the session's own count, not substituted for it.
        state->setNumSkippedEventsDueToFullBuffer(state->numSkippedEventsDueToFullBuffer() +
                                                  content["numSkipped"].intValue());
        // Entries that are not dictionaries are skipped. The returned flag still counts every
        // array entry, so a file with only such entries returns true.
        for (const auto& entry : *events.ifArray())
            if (entry.isDictionary()) state->inFlightEvents().append(entry);
    }
    return events.count() > 0;
}

// ---- Custom audience ----

std::shared_ptr<SNRequest> SNAppEvents::instanceCustomAudienceThirdPartyIDRequest(const std::shared_ptr<SNSession>& session) {
    // No request is built when the tracking status is 1, when event usage is limited, or when
    // restrictedTreatment() returns 1.
    if (SNUtility::advertisingTrackingStatus() == 1 || SNSettings::limitEventAndDataUsage() ||
        SNSettings::restrictedTreatment() == 1)
        return nullptr;
    std::shared_ptr<SNSession> target;
    try {
        target = sessionToSendRequestTo(session);
    } catch (const NSException& exception) {
        logAndNotify(exception.reason());
        return nullptr;
    }
    if (!target) return nullptr;
    Value params = Value::dictionary();
    // A session built here carries no user token, so it must identify the device instead. The
    // advertiser ID is preferred over the attribution ID, and with neither there is no request.
    if (!doesSessionHaveUserToken(target)) {
        auto udid = SNUtility::advertiserID();
        if (!udid) udid = SNUtility::attributionID();
        if (!udid) return nullptr;
        params.set("udid", *udid);
    }
    auto request = SNRequest::create(target, target->appID() + "/custom_audience_third_party_id", params);
    // As with the activities post, an error from this request does not close the session.
    request->setCanCloseSessionOnError(false);
    return request;
}
