#pragma once
// Crashwatch: the one object through which the application uses crash
// reporting. The application starts it once at launch with its API key: that
// prepares the crash context and installs the catchers (signals, uncaught
// exceptions), so that a crash from then on leaves a crash record and a
// crash marker in the crash file directory. The login state hands it the
// user's name so that later crash records say whose device crashed.
//
// Until the reporter has been started, identity calls are dropped without a
// message (there is nowhere to write them yet). Once started, each value is
// percent-escaped (UTF-8) and swapped into the crash context's slot with one
// atomic exchange, so the crash-time writer, which takes no lock, sees
// either the old or the new text, never a torn one. Every member is safe
// from any thread. The shared instance lives for the whole process.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "crash/CWBuildEnvironment.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class Crashwatch final : public NSObject {
public:
    // The one reporter, made on the first call.
    static std::shared_ptr<Crashwatch> sharedInstance();

    // Starts crash reporting. An empty key raises "CrashwatchException"; a
    // second start is logged and ignored. With the environment variable
    // "CrashReporting" set to "0" nothing is captured.
    static void startWithAPIKey(const std::string& apiKey);
    static void startWithAPIKey(const std::string& apiKey, const CWBuildEnvironment& environment);

    // The name written into every later crash record: a text as it is, any
    // other value by its description, null as "(null)". Dropped before start.
    void setUserName(const Value& userName);

    // True once startWithAPIKey has succeeded.
    bool isStarted() const { return started_.load(std::memory_order_acquire); }
    // The key given at start; empty before.
    std::string apiKey() const;
    // The escaped user name as a crash record would carry it; nullopt while
    // none has been stored.
    std::optional<std::string> userName() const;
    // The session identifier of this run; empty before start.
    std::string sessionIdentifier() const;
    // Where this run's crash record and marker are written.
    std::string crashRecordPath() const;
    std::string crashMarkerFilePath() const;

private:
    Crashwatch() = default;
    void start(const std::string& apiKey, const CWBuildEnvironment& environment);
    void setUpCrashHandling(const std::string& sessionIdentifier, const CWBuildEnvironment& environment);

    std::atomic<bool> started_{false};
    mutable std::mutex mutex_;
    std::string apiKey_;
    std::string sessionIdentifier_;
    std::string crashFileDirectory_;
};
