/*
 * Process-wide facade that owns the dispatcher, the trackers by tracking id, the default tracker
 * and the ads info, all under one recursive mutex. Most calls first run ensureDispatcher, which
 * creates the dispatcher lazily from the data-store path and reuses it afterwards. When that fails
 * they log and answer false, "" or 0, or do nothing. Trackers come from the configurable factory
 * and get a close handler that removes them again; the first one becomes the default while no live
 * default exists. The mutex is recursive because locked methods call ensureDispatcher, which locks
 * again.
 */
#include "analytics/MTMetrics.h"


#include "analytics/MTLog.h"
#include "analytics/MTStringUtil.h"
#include "analytics/MTTrackerImpl.h"
#include "analytics/MTUncaughtExceptionHandler.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSPathUtilities.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

std::mutex providerMutex;
std::function<Value()>& bundleInfoProvider() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static auto* provider = new std::function<Value()>;
    return *provider;
}

// An installed provider takes the place of the main bundle's info dictionary.
Value bundleInfo() {
    std::lock_guard<std::mutex> lock(providerMutex);
    if (bundleInfoProvider()) return bundleInfoProvider()();
    return NSBundle::mainBundle()->infoDictionary();
}

// Gives the error text for log lines, or "(null)" when no error was given.
std::string describe(const std::shared_ptr<NSError>& error) { return error ? error->description() : "(null)"; }

}  // namespace

std::shared_ptr<MTMetrics> MTMetrics::sharedInstance() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static std::once_flag once;
    static std::shared_ptr<MTMetrics>* instance = nullptr;
    // The first caller builds the instance and tries to create a dispatcher, while concurrent
    // callers wait. A failed attempt is only logged, and later calls try again through
    // ensureDispatcher.
    std::call_once(once, [] {
        instance = new std::shared_ptr<MTMetrics>(std::make_shared<MTMetrics>());
        std::shared_ptr<NSError> error;
        if (!(*instance)->ensureDispatcher(&error))
            MT_LOG_ERROR("Dispatcher initialization failed: {}", describe(error));
    });
    return *instance;
}

void MTMetrics::setBundleInfoProvider(std::function<Value()> provider) {
    std::lock_guard<std::mutex> lock(providerMutex);
    bundleInfoProvider() = std::move(provider);
}

std::optional<std::string> MTMetrics::dataStorePath() {
    auto folders = NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true);
    if (folders.empty() || folders.front().empty()) return std::nullopt;
    return folders.front() + "/" + kMTDataStoreFileName;
}

bool MTMetrics::ensureDispatcher(std::shared_ptr<NSError>* error) {
    Guard guard(lock_);
    // Once a dispatcher is set it is kept, and later calls do no work.
    if (dispatcher_) return true;
    auto path = dataStorePath();
    // Without a library folder no dispatcher is made, and the caller gets an error of the Cocoa
    // domain.
    if (!path) {
        if (error) *error = NSError::errorWithDomain(NSCocoaErrorDomain, 4);
        return false;
    }
    dispatcher_ = MTDispatcher::dispatcherWithDatastorePath(path, kMTDefaultDispatchInterval, error);
    // A null result leaves dispatcher_ empty, so the next call tries again.
    return dispatcher_ != nullptr;
}

MTTrackerFactory MTMetrics::defaultTrackerFactory() {
    // Builds an MTTrackerImpl through trackerWithDispatcher and upcasts it to MTTracker.
    return [](const std::shared_ptr<MTDispatcher>& dispatcher, const std::string& trackingId,
              const std::string& appName, const std::optional<std::string>& appVersion) {
        return std::static_pointer_cast<MTTracker>(
            MTTrackerImpl::trackerWithDispatcher(dispatcher, trackingId, appName, appVersion));
    };
}

std::shared_ptr<MTDispatcher> MTMetrics::dispatcher() {
    Guard guard(lock_);
    return dispatcher_;
}

void MTMetrics::setDispatcher(std::shared_ptr<MTDispatcher> dispatcher) {
    Guard guard(lock_);
    dispatcher_ = std::move(dispatcher);
}

MTTrackerDictionary MTMetrics::trackers() {
    Guard guard(lock_);
    return trackers_;
}

void MTMetrics::setTrackers(MTTrackerDictionary trackers) {
    Guard guard(lock_);
    trackers_ = std::move(trackers);
}

MTTrackerFactory MTMetrics::trackerImplClass() {
    Guard guard(lock_);
    return trackerImplClass_;
}

void MTMetrics::setTrackerImplClass(MTTrackerFactory factory) {
    Guard guard(lock_);
    trackerImplClass_ = std::move(factory);
}

std::shared_ptr<MTTracker> MTMetrics::trackerWithTrackingId(const std::string& trackingId) {
    // Ids are trimmed first, so " abc " and "abc" share one tracker.
    std::string trimmed = MTStringUtil::trim(trackingId);
    if (trimmed.empty()) {
        MT_LOG_ERROR("Null or empty application tracking id supplied. Cannot create tracker.");
        return nullptr;
    }
    Guard guard(lock_);
    std::shared_ptr<NSError> error;
    if (!ensureDispatcher(&error)) {
        MT_LOG_ERROR("Cannot create tracker: dispatcher initialization failed: {}", describe(error));
        return nullptr;
    }
    // An id that is already registered returns its tracker without reading the bundle info again.
    if (auto found = trackers_.find(trimmed); found != trackers_.end()) return found->second;
    Value info = bundleInfo();
    // The name is CFBundleName, falling back to CFBundleIdentifier; without
    // CFBundleShortVersionString the version stays nullopt.
    std::string name = info["CFBundleName"].isText() ? info["CFBundleName"].stringValue() : "";
    if (name.empty() && info["CFBundleIdentifier"].isText()) name = info["CFBundleIdentifier"].stringValue();
    if (name.empty()) {
        MT_LOG_ERROR("Cannot create tracker: could not load application name or identifier.");
        return nullptr;
    }
    std::optional<std::string> version;
    if (info["CFBundleShortVersionString"].isText()) version = info["CFBundleShortVersionString"].stringValue();
    // With no factory, or a factory that answers null, nothing is registered and the caller gets
    // nullptr.
    auto tracker = trackerImplClass_ ? trackerImplClass_(dispatcher_, trimmed, name, version) : nullptr;
    if (!tracker) return nullptr;
    if (auto impl = std::dynamic_pointer_cast<MTTrackerImpl>(tracker)) {
        // sharedFromThis needs the facade to be owned by a shared_ptr, as sharedInstance makes it.
        // The weak pointer keeps the handler from holding the facade alive, and closing after the
        // facade is gone does nothing.
        std::weak_ptr<MTMetrics> weak = sharedFromThis<MTMetrics>();
        impl->setCloseHandler([weak](MTTrackerImpl& closed) {
            if (auto self = weak.lock()) self->removeTracker(closed);
        });
    }
    trackers_[trimmed] = tracker;
    // The new tracker becomes the default only while no default is alive, so a default whose
    // tracker has expired gets replaced.
    if (!defaultTracker_.lock()) defaultTracker_ = tracker;
    return tracker;
}

std::shared_ptr<MTTracker> MTMetrics::defaultTracker() {
    Guard guard(lock_);
    return defaultTracker_.lock();
}

void MTMetrics::setDefaultTracker(const std::shared_ptr<MTTracker>& tracker) {
    Guard guard(lock_);
    defaultTracker_ = tracker;
}

void MTMetrics::removeTracker(MTTracker& tracker) {
    // Read before taking the facade's lock: a tracker holds its own lock while
    // it calls the facade (updateAdsParameters), so the facade must never wait
    // for a tracker's lock while holding its own.
    std::string trackingId = tracker.trackingId();
    Guard guard(lock_);
    // The entry is erased only if it is this very object, so closing an older tracker does not
    // remove a newer one registered under the same id.
    if (auto found = trackers_.find(trackingId); found != trackers_.end() && found->second.get() == &tracker)
        trackers_.erase(found);
    if (defaultTracker_.lock().get() == &tracker) defaultTracker_.reset();
}

bool MTMetrics::optOut() {
    Guard guard(lock_);
    std::shared_ptr<NSError> error;
    if (!ensureDispatcher(&error)) {
        MT_LOG_ERROR("Cannot get optOpt - dispatcher initialization failed: {}", describe(error));
        return false;
    }
    return dispatcher_->optOut();
}

void MTMetrics::setOptOut(bool optOut) {
    Guard guard(lock_);
    std::shared_ptr<NSError> error;
    if (!ensureDispatcher(&error)) {
        MT_LOG_ERROR("Cannot set optOpt - dispatcher initialization failed: {}", describe(error));
        return;
    }
    dispatcher_->setOptOut(optOut);
}

std::string MTMetrics::clientId() {
    Guard guard(lock_);
    std::shared_ptr<NSError> error;
    if (!ensureDispatcher(&error)) {
        MT_LOG_ERROR("Cannot get clientId - dispatcher initialization failed: {}", describe(error));
        return "";
    }
    return dispatcher_->clientId();
}

double MTMetrics::dispatchInterval() {
    Guard guard(lock_);
    std::shared_ptr<NSError> error;
    if (!ensureDispatcher(&error)) {
        MT_LOG_ERROR("Cannot get dispatchInterval - dispatcher initialization failed: {}", describe(error));
        return 0;
    }
    return dispatcher_->dispatchInterval();
}

void MTMetrics::setDispatchInterval(double interval) {
    Guard guard(lock_);
    std::shared_ptr<NSError> error;
    if (!ensureDispatcher(&error)) {
        MT_LOG_ERROR("Cannot set dispatchInterval - dispatcher initialization failed: {}", describe(error));
        return;
    }
    dispatcher_->setDispatchInterval(interval);
}

void MTMetrics::dispatch() {
    Guard guard(lock_);
    std::shared_ptr<NSError> error;
    if (!ensureDispatcher(&error)) {
        MT_LOG_ERROR("Cannot dispatch - dispatcher initialization failed: {}", describe(error));
        return;
    }
    dispatcher_->dispatch();
}

bool MTMetrics::trackUncaughtExceptions() {
    Guard guard(lock_);
    return trackUncaughtExceptions_;
}

void MTMetrics::setTrackUncaughtExceptions(bool track) {
    Guard guard(lock_);
    // The handler is installed or restored before the flag is recorded.
    if (track) MTInstallUncaughtExceptionHandler();
    else MTRestoreUncaughtExceptionHandler();
    trackUncaughtExceptions_ = track;
}

bool MTMetrics::debug() { return MTDebugEnabled(); }
void MTMetrics::setDebug(bool debug) { MTSetDebugEnabled(debug); }

// Drops all trackers, waits for the dispatcher while still holding the lock, then releases it. The
// next call that needs a dispatcher makes a new one through ensureDispatcher.
void MTMetrics::reset() {
    Guard guard(lock_);
    trackers_.clear();
    defaultTracker_.reset();
    if (dispatcher_) dispatcher_->waitAndRelease();
    dispatcher_.reset();
    adMobInfo_ = Value();
}

// Only makes sure a dispatcher exists, logging on failure; the stored ads info is left unchanged.
void MTMetrics::updateAdsParameters(const MTTrackerState&) {
    Guard guard(lock_);
    std::shared_ptr<NSError> error;
    if (!ensureDispatcher(&error))
        MT_LOG_ERROR("Cannot update Ads parameters - dispatcher initialization failed: {}", describe(error));
}

Value MTMetrics::adMobParameters() {
    Guard guard(lock_);
    return adMobInfo_;  // a value: the caller's copy
}

// Answers the same stored value as adMobParameters.
Value MTMetrics::adMobInfo() {
    Guard guard(lock_);
    return adMobInfo_;
}

void MTMetrics::setAdsInfo(Value info) {
    Guard guard(lock_);
    adMobInfo_ = std::move(info);
}
