#pragma once
// The process-wide entry point of usage analytics: owns the one hit
// dispatcher (store "appmetrics-v2.sql" in the Library folder, dispatch
// every 120 s), keeps the trackers by tracking id, remembers the default
// tracker and carries the global switches (opt-out, dispatch interval,
// debug logging, uncaught-exception tracking).
//
// Made on first use; every operation takes the facade's lock and may be
// called from any thread, but the dispatcher can only be made on the main
// thread: until then, calls that need it log an ERROR line and answer
// nullptr, false or 0, and the next call tries again. Nothing raises.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "analytics/MTDispatcher.h"
#include "analytics/MTTracker.h"

class MTTrackerState;

inline constexpr const char* kMTDataStoreFileName = "appmetrics-v2.sql";
inline constexpr double kMTDefaultDispatchInterval = 120.0;

// What makes the facade's trackers: from the dispatcher, the trimmed tracking
// id, the application name and version, a new tracker or nullptr. By default
// MTTrackerImpl::trackerWithDispatcher.
using MTTrackerFactory = std::function<std::shared_ptr<MTTracker>(
    const std::shared_ptr<MTDispatcher>& dispatcher, const std::string& trackingId, const std::string& appName,
    const std::optional<std::string>& appVersion)>;
// Tracking id -> tracker.
using MTTrackerDictionary = std::map<std::string, std::shared_ptr<MTTracker>>;

class MTMetrics final : public NSObject {
public:
    static std::shared_ptr<MTMetrics> sharedInstance();

    // The tracker of the id (white space trimmed), made on first request;
    // the first one made becomes the default tracker.
    std::shared_ptr<MTTracker> trackerWithTrackingId(const std::string& trackingId);
    std::shared_ptr<MTTracker> defaultTracker();
    void setDefaultTracker(const std::shared_ptr<MTTracker>& tracker);
    void removeTracker(MTTracker& tracker);

    bool optOut();
    void setOptOut(bool optOut);
    std::string clientId();
    double dispatchInterval();
    void setDispatchInterval(double interval);
    void dispatch();

    bool trackUncaughtExceptions();
    void setTrackUncaughtExceptions(bool track);
    static bool debug();
    static void setDebug(bool debug);

    // Forgets every tracker, the dispatcher (its timer and request stop) and the ads information.
    void reset();
    std::shared_ptr<MTDispatcher> dispatcher();
    void setDispatcher(std::shared_ptr<MTDispatcher> dispatcher);

    // A tracker's ad step reports here. Only makes sure the dispatcher exists.
    void updateAdsParameters(const MTTrackerState& state);
    // A copy of adMobInfo.
    Value adMobParameters();
    Value adMobInfo();
    void setAdsInfo(Value info);

    MTTrackerDictionary trackers();
    void setTrackers(MTTrackerDictionary trackers);
    MTTrackerFactory trackerImplClass();
    // With a null factory no tracker is made.
    void setTrackerImplClass(MTTrackerFactory factory);

    // "appmetrics-v2.sql" in the user's Library folder.
    static std::optional<std::string> dataStorePath();
    // Where the application's name and version come from ("CFBundleName",
    // "CFBundleIdentifier", "CFBundleShortVersionString" of a dictionary);
    // by default the main bundle's information dictionary.
    static void setBundleInfoProvider(std::function<Value()> provider);

    MTMetrics() = default;

private:
    static MTTrackerFactory defaultTrackerFactory();
    bool ensureDispatcher(std::shared_ptr<NSError>* error);

    std::recursive_mutex lock_;
    std::shared_ptr<MTDispatcher> dispatcher_;
    MTTrackerDictionary trackers_;
    MTTrackerFactory trackerImplClass_ = defaultTrackerFactory();
    std::weak_ptr<MTTracker> defaultTracker_;
    Value adMobInfo_;
    bool trackUncaughtExceptions_ = false;
};

// The facade's short name.
using MT = MTMetrics;
