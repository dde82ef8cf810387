/*
 * Implements MTTrackerImpl. Each send goes through track, or through sendTransaction's own copy of
 * its steps. Under the recursive lock, a send checks that a dispatcher remains and spends a
 * throttle credit. It then writes its fields into the shared MTTrackerState, builds parameters
 * with MTHitBuilder and, when the state reports the hit as sampled, queues it on the dispatcher.
 * Property accessors forward to the state under the same lock. Application activity notifications
 * decide session starts. close drops the dispatcher, and every later call treats that as closed.
 */
#include "analytics/MTTrackerImpl.h"

#include <fmt/format.h>

#include <random>

#include "analytics/MTExceptionParser.h"
#include "analytics/MTHitBuilder.h"
#include "analytics/MTHitFormat.h"
#include "analytics/MTLog.h"
#include "analytics/MTMetrics.h"
#include "platform/runtime/RuntimeClassRegistry.h"

namespace {

// A full bucket allows a burst of 60 sends; at 0.5 credits per second, an empty bucket refills one
// credit every 2 s and is full again after 120 s.
constexpr double kMaximumCredits = 60.0;
constexpr double kCreditsPerSecond = 0.5;
constexpr std::size_t kExceptionDescriptionLength = 150;
// The ad component's request class: when the process has it, hits carry an ad hit id.
constexpr const char* kAdSdkClassName = "ADSRequest";

// Seconds since the reference date; the throttle and session logic only ever use differences of
// these values.
double now() { return NSDate::now().timeIntervalSinceReferenceDate(); }

}  // namespace

using Guard = std::lock_guard<std::recursive_mutex>;

std::shared_ptr<MTTrackerImpl> MTTrackerImpl::trackerWithDispatcher(const std::shared_ptr<MTDispatcher>& dispatcher,
                                                                    const std::string& trackingId,
                                                                    const std::string& appName,
                                                                    const std::optional<std::string>& appVersion) {
    if (!dispatcher) {
        MT_LOG_ERROR("initialization failed: dispatcher is required.");
        return nullptr;
    }
    // The client id comes from the dispatcher; a null state from MTTrackerState aborts creation.
    auto state = MTTrackerState::trackerStateWithTrackingId(trackingId, dispatcher->clientId(), appName, appVersion);
    if (!state) {
        MT_LOG_ERROR("initialization failed: tracker state not initialized.");
        return nullptr;
    }
    auto tracker = std::make_shared<MTTrackerImpl>(dispatcher, state);
    // The observers capture only a weak pointer, so the notification center does not keep the
    // tracker alive, and a notification that arrives after destruction does nothing.
    std::weak_ptr<MTTrackerImpl> weak = tracker;
    auto center = NSNotificationCenter::defaultCenter();
    tracker->becomeActiveObserver_ = center->addObserverForName(
        kMTApplicationDidBecomeActiveNotification, nullptr, nullptr, [weak](const NSNotification&) {
            if (auto self = weak.lock()) self->becameActive();
        });
    tracker->resignActiveObserver_ = center->addObserverForName(
        kMTApplicationWillResignActiveNotification, nullptr, nullptr, [weak](const NSNotification&) {
            if (auto self = weak.lock()) self->willResignActive();
        });
    return tracker;
}

MTTrackerImpl::MTTrackerImpl(std::shared_ptr<MTDispatcher> dispatcher, std::shared_ptr<MTTrackerState> state)
    : dispatcher_(std::move(dispatcher)), state_(std::move(state)) {
    // Cached once, so clientId() can answer without taking the lock.
    clientId_ = state_->clientId().value_or("");
    // Marks the session start, so the first hit after creation opens a session.
    state_->setSessionControl(std::string(kMTSessionControlStart));
    // Looked up once here; a class that appears later does not change adSdkPresent_.
    adSdkPresent_ = NSClassFromString(kAdSdkClassName) != nullptr;
}

MTTrackerImpl::~MTTrackerImpl() = default;

// ---------------------------------------------------------------- sending

bool MTTrackerImpl::throttled() {
    double current = now();
    // The bucket refills only once a previous call has set lastTrackTime_, only below the cap and
    // only when the clock has moved forward. Example: 0.2 credits and 10 s since the last call
    // give 0.2 + 5 = 5.2, and spending one leaves 4.2.
    if (lastTrackTime_ != 0 && trackingCredits_ < kMaximumCredits && current - lastTrackTime_ > 0)
        trackingCredits_ = std::min(kMaximumCredits, trackingCredits_ + (current - lastTrackTime_) * kCreditsPerSecond);
    // Set even when the call is refused or the clock went back, so elapsed time is always measured
    // from the previous attempt.
    lastTrackTime_ = current;
    // A whole credit is needed; with 0.7 left, the call is throttled.
    if (trackingCredits_ >= 1.0) {
        trackingCredits_ -= 1.0;
        return false;
    }
    return true;
}

void MTTrackerImpl::queue(const MTHitParameters& hit) {
    // The dispatch URL is read from the state when the hit is queued, so a URL change affects only
    // hits queued after it.
    dispatcher_->queueDispatch(hit, state_->dispatchUrl());
    // Counts queued hits only; setAppName and setAppVersion refuse once this is nonzero.
    ++hitCount_;
}

void MTTrackerImpl::adStep() {
    if (!adSdkPresent_) return;
    std::random_device device;
    std::uniform_int_distribution<uint32_t> anyId;
    // Any value in the full uint32 range, drawn from a fresh random_device on each call.
    state_->setAdHitId(std::to_string(anyId(device)));
    MTMetrics::sharedInstance()->updateAdsParameters(*state_);
}

bool MTTrackerImpl::track(const std::string& hitType, const std::function<void(MTTrackerState&)>& writeFields,
                          bool withAdStep, bool needsScreen) {
    // The lock is recursive because sendView(screen) already holds it when it calls into here.
    Guard guard(lock_);
    // Counted before any check, so closed, throttled and failed attempts are included.
    ++trackCount_;
    if (!dispatcher_) {
        MT_LOG_ERROR("tracker is closed.");
        return false;
    }
    if (needsScreen && !state_->appScreen()) {
        MT_LOG_ERROR("appScreen must not be nil.");
        return false;
    }
    // The throttle runs before any field is written, so a throttled call leaves the state
    // untouched; a credit is spent even when building then fails.
    if (throttled()) {
        MT_LOG_DEBUG("Excessive tracking detected and throttled.");
        return false;
    }
    writeFields(*state_);
    auto hit = MTHitBuilder::hitWithType(hitType, state_->model());
    if (!hit) return false;
    // An unsampled hit still answers true but is not queued or counted in hitCount_.
    if (state_->sampled()) {
        // The ad step runs after the build, so the new ad hit id sits in the state for the next
        // hit.
        if (withAdStep) adStep();
        queue(*hit);
    }
    return true;
}

// Views need a screen name already set, and they take the ad step.
bool MTTrackerImpl::sendView() { return track(kMTHitTypeAppView, [](MTTrackerState&) {}, true, true); }

bool MTTrackerImpl::sendView(const MTValue& screen) {
    if (!screen) {
        MT_LOG_ERROR("screen parameter must not be nil.");
        return false;
    }
    // The lock is held across setting the screen and sending, so no other call can run in between;
    // the screen stays set even if the send is then refused.
    Guard guard(lock_);
    state_->setAppScreen(screen);
    return sendView();
}

bool MTTrackerImpl::sendEventWithCategory(const MTValue& category, const MTValue& action, const MTValue& label,
                                          const Value& value) {
    // Capturing by reference holds because track runs the lambda before it returns; events also
    // take the ad step.
    return track(kMTHitTypeEvent, [&](MTTrackerState& state) { state.setEventParameters(category, action, label, value); },
                 true);
}

// Repeats track's steps because one transaction builds several hits, yet it spends only one
// throttle credit.
bool MTTrackerImpl::sendTransaction(const MTTransaction& transaction) {
    Guard guard(lock_);
    ++trackCount_;
    if (!dispatcher_) {
        MT_LOG_ERROR("tracker is closed.");
        return false;
    }
    if (throttled()) {
        MT_LOG_DEBUG("Excessive tracking detected and throttled.");
        return false;
    }
    std::vector<MTHitParameters> itemHits;
    for (const auto& item : transaction.items()) {
        // Each item rewrites the item fields in the state before its hit is built.
        state_->setItemParameters(*item, transaction);
        auto hit = MTHitBuilder::hitWithType(kMTHitTypeItem, state_->model());
        // A failed item build returns before anything is queued, so no partial transaction is
        // sent.
        if (!hit) return false;
        itemHits.push_back(std::move(*hit));
    }
    state_->setTransactionParameters(transaction);
    auto transactionHit = MTHitBuilder::hitWithType(kMTHitTypeTransaction, state_->model());
    if (!transactionHit) return false;
    if (state_->sampled()) {
        // Item hits are queued first, and the ad step runs just before the transaction hit is
        // queued.
        for (const auto& hit : itemHits) queue(hit);
        adStep();
        queue(*transactionHit);
    }
    return true;
}

bool MTTrackerImpl::sendExceptionWithDescription(bool isFatal, const std::string& description) {
    return track(kMTHitTypeException,
                 [&](MTTrackerState& state) { state.setExceptionParameters(description, isFatal); }, false);
}

bool MTTrackerImpl::sendExceptionWithNSException(bool isFatal, const NSException& exception) {
    return sendExceptionWithDescription(
        isFatal, MTExceptionParser::exceptionDescription(exception.name(), {}, kExceptionDescriptionLength));
}

bool MTTrackerImpl::sendExceptionWithNSError(bool isFatal, const std::shared_ptr<NSError>& error) {
    // A null error still produces a description in the same "<domain> <code>: <text>" shape.
    std::string description = error ? fmt::format("{} {}: {}", error->domain(), error->code(), error->localizedDescription())
                                    : std::string("(null) 0: (null)");
    // The localized description is often a server's text: bound it like any exception description.
    return sendExceptionWithDescription(
        isFatal, MTExceptionParser::descriptionCutToLength(std::move(description), kExceptionDescriptionLength));
}

bool MTTrackerImpl::sendTimingWithCategory(const MTValue& category, double seconds, const MTValue& name,
                                           const MTValue& label) {
    return track(kMTHitTypeTiming,
                 [&](MTTrackerState& state) { state.setTimingParameters(name, seconds, category, label); }, false);
}

bool MTTrackerImpl::sendSocial(const MTValue& network, const MTValue& action, const MTValue& target) {
    // When both are missing, one combined message is logged instead of two.
    if (!network && !action) {
        MT_LOG_ERROR("Social network and action are both required.");
        return false;
    }
    if (!network) {
        MT_LOG_ERROR("Social network is required.");
        return false;
    }
    if (!action) {
        MT_LOG_ERROR("Social action is required.");
        return false;
    }
    return track(kMTHitTypeSocial, [&](MTTrackerState& state) { state.setSocialParameters(network, action, target); },
                 false);
}

bool MTTrackerImpl::send(const std::string& hitType, const ValueDictionary& parameters) {
    // Checked before the lock, since it needs no state.
    if (hitType.empty()) {
        MT_LOG_ERROR("Bad or missing track type.");
        return false;
    }
    return track(hitType, [&](MTTrackerState& state) { state.model().setFromDictionary(parameters, true); }, false);
}

// ---------------------------------------------------------------- values

bool MTTrackerImpl::set(const std::string& key, const Value& value) {
    Guard guard(lock_);
    if (!dispatcher_) {
        MT_LOG_ERROR("tracker is closed.");
        return false;
    }
    return state_->model().setValue(value, key);
}

MTValue MTTrackerImpl::get(const std::string& key) {
    Guard guard(lock_);
    if (!dispatcher_) {
        MT_LOG_ERROR("tracker is closed.");
        return std::nullopt;
    }
    return state_->model().get(key);
}

bool MTTrackerImpl::setCustomDimension(int index, const Value& value) {
    // Index and type are checked before the lock because they need no state; a null value passes
    // and is stored under a key such as "&cd3" for index 3.
    if (index < 1) {
        MT_LOG_ERROR("bad dimension index given: {}. Index must be positive.", index);
        return false;
    }
    if (!value.isNull() && !value.isText()) {
        MT_LOG_ERROR("bad dimension value given (must be NSString).");
        return false;
    }
    Guard guard(lock_);
    if (!dispatcher_) {
        MT_LOG_ERROR("tracker is closed.");
        return false;
    }
    return state_->model().setValue(value, fmt::format("&cd{}", index), true);
}

bool MTTrackerImpl::setCustomMetric(int index, const Value& value) {
    if (index < 1) {
        MT_LOG_ERROR("bad metric index given: {}. Index must be positive.", index);
        return false;
    }
    if (!value.isNull() && !value.isNumber()) {
        MT_LOG_ERROR("bad metric value given (must be NSNumber).");
        return false;
    }
    Guard guard(lock_);
    if (!dispatcher_) {
        MT_LOG_ERROR("tracker is closed.");
        return false;
    }
    // A number is stored as the decimal text of its integerValue, while null stays null.
    Value text = value.isNull() ? Value() : Value(fmt::format("{}", value.integerValue()));
    return state_->model().setValue(text, fmt::format("&cm{}", index), true);
}

void MTTrackerImpl::close() {
    std::function<void(MTTrackerImpl&)> handler;
    {
        Guard guard(lock_);
        // A second close finds dispatcher_ already reset, so it invalidates nothing and does not
        // call the handler.
        if (!dispatcher_) {
            MT_LOG_DEBUG("tracker is already closed.");
            return;
        }
        // The null dispatcher_ is the closed mark that every send and value method checks.
        dispatcher_.reset();
        becomeActiveObserver_.invalidate();
        resignActiveObserver_.invalidate();
    }
    {
        std::lock_guard<std::mutex> guard(closeHandlerLock_);
        // The handler is taken under its own lock and called once both locks are released, so it
        // can take the facade's lock without a lock-order conflict with a tracker that holds its
        // lock while calling the facade.
        handler = std::move(closeHandler_);
    }
    if (handler) handler(*this);
}

void MTTrackerImpl::setCloseHandler(std::function<void(MTTrackerImpl&)> handler) {
    std::lock_guard<std::mutex> guard(closeHandlerLock_);
    closeHandler_ = std::move(handler);
}

uint64_t MTTrackerImpl::trackCount() {
    Guard guard(lock_);
    return trackCount_;
}

uint64_t MTTrackerImpl::hitCount() {
    Guard guard(lock_);
    return hitCount_;
}

// ---------------------------------------------------------------- sessions

void MTTrackerImpl::becameActive() {
    Guard guard(lock_);
    double current = now();
    // A timeout of 0 starts a session on every activation, and a negative one never does. With 30
    // s, resigning at 100 and activating at 140 gives 40 >= 30, so a session starts.
    if (sessionTimeout_ == 0 || (sessionTimeout_ > 0 && current - lastActiveTime_ >= sessionTimeout_))
        state_->setSessionControl(std::string(kMTSessionControlStart));
    lastActiveTime_ = current;
}

void MTTrackerImpl::willResignActive() {
    Guard guard(lock_);
    // Records when the application left, so becameActive can measure how long it was away.
    lastActiveTime_ = now();
}

// ---------------------------------------------------------------- properties

std::string MTTrackerImpl::trackingId() {
    Guard guard(lock_);
    return state_->trackingId().value_or("");
}

MTValue MTTrackerImpl::appName() {
    Guard guard(lock_);
    return state_->appName();
}

void MTTrackerImpl::setAppName(const MTValue& name) {
    Guard guard(lock_);
    // A missing or empty name is refused.
    if (!name || name->empty()) {
        MT_LOG_ERROR("Invalid application name supplied.");
        return;
    }
    if (hitCount_ > 0) {
        MT_LOG_ERROR("Cannot set application name after tracking calls.");
        return;
    }
    state_->setAppName(name);
}

MTValue MTTrackerImpl::appId() {
    Guard guard(lock_);
    return state_->appId();
}

void MTTrackerImpl::setAppId(const MTValue& appId) {
    Guard guard(lock_);
    state_->setAppId(appId);
}

MTValue MTTrackerImpl::appVersion() {
    Guard guard(lock_);
    return state_->appVersion();
}

void MTTrackerImpl::setAppVersion(const MTValue& version) {
    Guard guard(lock_);
    if (hitCount_ > 0) {
        MT_LOG_ERROR("Cannot set application version after tracking calls.");
        return;
    }
    state_->setAppVersion(version);
}

bool MTTrackerImpl::anonymize() {
    Guard guard(lock_);
    return state_->anonymize();
}

void MTTrackerImpl::setAnonymize(bool anonymize) {
    Guard guard(lock_);
    state_->setAnonymize(anonymize);
}

bool MTTrackerImpl::useHttps() {
    Guard guard(lock_);
    return state_->useHttps();
}

void MTTrackerImpl::setUseHttps(bool useHttps) {
    Guard guard(lock_);
    state_->setUseHttps(useHttps);
}

double MTTrackerImpl::sampleRate() {
    Guard guard(lock_);
    return state_->sampleRate();
}

void MTTrackerImpl::setSampleRate(double rate) {
    Guard guard(lock_);
    state_->setSampleRate(rate);
}

// No lock is needed: clientId_ is written only in the constructor.
std::string MTTrackerImpl::clientId() { return clientId_; }

MTValue MTTrackerImpl::appScreen() {
    Guard guard(lock_);
    return state_->appScreen();
}

void MTTrackerImpl::setAppScreen(const MTValue& screen) {
    Guard guard(lock_);
    if (!screen) {
        MT_LOG_ERROR("cannot set appScreen to nil.");
        return;
    }
    state_->setAppScreen(screen);
}

std::optional<std::string> MTTrackerImpl::referrerUrl() {
    Guard guard(lock_);
    return state_->referrerUrl();
}

void MTTrackerImpl::setReferrerUrl(const std::optional<std::string>& url) {
    Guard guard(lock_);
    state_->setReferrerUrl(url);
}

std::optional<std::string> MTTrackerImpl::campaignUrl() {
    Guard guard(lock_);
    return state_->campaignUrl();
}

void MTTrackerImpl::setCampaignUrl(const std::optional<std::string>& url) {
    Guard guard(lock_);
    state_->setCampaignUrl(url);
}

bool MTTrackerImpl::sessionStart() {
    Guard guard(lock_);
    // True only while the pending session control holds the start value.
    return state_->sessionControl() == MTValue(kMTSessionControlStart);
}

void MTTrackerImpl::setSessionStart(bool start) {
    Guard guard(lock_);
    // False clears the pending session control entirely.
    state_->setSessionControl(start ? MTValue(kMTSessionControlStart) : std::nullopt);
}

double MTTrackerImpl::sessionTimeout() {
    Guard guard(lock_);
    return sessionTimeout_;
}

void MTTrackerImpl::setSessionTimeout(double seconds) {
    Guard guard(lock_);
    // Kept in the tracker rather than the state and read only by becameActive; any value is
    // accepted, including 0 and negatives.
    sessionTimeout_ = seconds;
}

std::string MTTrackerImpl::httpDispatchUrl() {
    Guard guard(lock_);
    return state_->httpDispatchUrl();
}

void MTTrackerImpl::setHttpDispatchUrl(const std::string& url) {
    Guard guard(lock_);
    state_->setHttpDispatchUrl(url);
}

std::string MTTrackerImpl::httpsDispatchUrl() {
    Guard guard(lock_);
    return state_->httpsDispatchUrl();
}

void MTTrackerImpl::setHttpsDispatchUrl(const std::string& url) {
    Guard guard(lock_);
    state_->setHttpsDispatchUrl(url);
}
