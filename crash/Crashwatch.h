#pragma once
// Crashwatch: the one object through which the application uses crash
// reporting. The application starts it once at launch with its API key: that
// prepares the crash context and installs the catchers (signals, uncaught
// exceptions), so that a crash from then on leaves a crash record and a
// crash marker in the crash file directory. The login state hands it the
// user's name so that later crash records say whose device crashed.
//
// At start it also makes the report controller (CWSDKController) and the
// service client (CWClient), answers both as their delegate, tells its own
// delegate on the main queue when the previous run crashed, and feeds device
// state (orientation, background) into the crash context while the process
// runs. "CrashReporting=0" in the environment turns capture off,
// "CrashSubmission=0" turns the upload flow off.
//
// Until the reporter has been started, identity calls are dropped without a
// message (there is nowhere to write them yet). Once started, each value is
// percent-escaped (UTF-8) and swapped into the crash context's slot with one
// atomic exchange, so the crash-time writer, which takes no lock, sees
// either the old or the new text, never a torn one. Every member is safe
// from any thread. The shared instance lives for the whole process.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crash/CWAlertPresenter.h"
#include "crash/CWAppIconController.h"
#include "crash/CWBuildEnvironment.h"
#include "crash/CWClient.h"
#include "crash/CWSDKController.h"
#include "crash/CWStackFrame.h"
#include "crash/CrashwatchDelegate.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSTimer;

class Crashwatch final : public NSObject, public CWSDKControllerDelegate, public CWClientDelegate {
public:
    static constexpr double kDefaultStartDelay = 1.0;
    static constexpr const char* kVersion = "2.1.6";
    // How often other processes are sampled while the controller asks for them.
    static constexpr double kProcessSampleInterval = 30.0;

    // The one reporter, made on the first call.
    static std::shared_ptr<Crashwatch> sharedInstance();

    // Starts crash reporting. An empty key raises "CrashwatchException"; a
    // second start is logged and ignored. With the environment variable
    // "CrashReporting" set to "0" nothing is captured.
    static void startWithAPIKey(const std::string& apiKey);
    static void startWithAPIKey(const std::string& apiKey, const CWBuildEnvironment& environment);
    static void startWithAPIKey(const std::string& apiKey, double delay);
    static void startWithAPIKey(const std::string& apiKey, std::shared_ptr<CrashwatchDelegate> delegate,
                                double delay = kDefaultStartDelay,
                                const CWBuildEnvironment& environment = CWBuildEnvironment{});

    // How the permission question reaches the screen: an alert view unless
    // the application sets another way (before start).
    static void setAlertPresenter(std::shared_ptr<CWAlertPresenter> presenter);

    std::shared_ptr<CrashwatchDelegate> delegate() const;
    void setDelegate(std::weak_ptr<CrashwatchDelegate> delegate);
    static std::string version() { return kVersion; }
    static bool debugMode();
    static void setDebugMode(bool on);

    // Identity and custom keys for later crash records; dropped before start.
    void setUserIdentifier(const Value& identifier);
    void setUserEmail(const Value& email);
    void setObjectValue(const Value& value, const std::string& key);
    void setIntValue(int value, const std::string& key);
    void setBoolValue(bool value, const std::string& key);
    void setFloatValue(float value, const std::string& key);
    // Records an exception of the application's own (reason escaped once);
    // a later crash record carries it. Dropped before start.
    static void recordExceptionName(const std::string& name, const std::string& reason,
                                    const std::vector<std::shared_ptr<CWStackFrame>>& frames);
    // Checks the handlers, then ends the process with a trap instruction, so
    // the capture path can be tried for real.
    [[noreturn]] void crash();
    // Checks the handlers, then asks an empty array for its first element and
    // lets the range exception go uncaught, so the exception capture can be
    // tried for real: the record names the exception and its reason.
    [[noreturn]] void raiseObjCException();
    static void setDevelopmentPlatformName(const std::string& name);
    static void setDevelopmentPlatformVersion(const std::string& version);

    // True when this start found the previous run's crash marker.
    bool lastSessionWasCrash() const { return lastSessionWasCrash_.load(); }
    // The exception kinds the delegate wants delivered as plain signals.
    uint32_t machExceptionMask();
    const std::shared_ptr<CWSDKController>& controller() const { return controller_; }
    const std::shared_ptr<CWClient>& client() const { return client_; }

    // CWSDKControllerDelegate.
    void controllerWillProcessFile(CWSDKController& controller, const std::shared_ptr<CWCrashFile>& file) override;
    // On true: samples the other processes into the crash context at once,
    // then every 30 s on the main run loop while collection stays on.
    void controllerCollectProcesses(CWSDKController& controller, bool collect) override;
    bool collectsProcesses() const { return collectProcesses_.load(); }

    // CWClientDelegate.
    std::string APIKeyForClient(CWClient&) override { return apiKey(); }
    std::optional<std::string> bundleIdForClient(CWClient&) override;
    std::optional<std::string> applicationNameForClient(CWClient&) override;
    std::optional<std::string> bundleVersionForClient(CWClient&) override;
    std::optional<std::string> shortBundleVersionForClient(CWClient&) override;
    std::optional<std::map<std::string, std::string>> executableSlicesForClient(CWClient&) override;
    std::optional<std::string> minimumSDKVersionForClient(CWClient&) override;
    std::optional<std::string> builtSDKVersionForClient(CWClient&) override;
    std::map<std::string, std::string> identificationDictionaryForClient(CWClient&) override;
    uint32_t deviceStateForClient(CWClient&) override;
    std::shared_ptr<CWIcon> iconForClient(CWClient&) override;
    Value eventArrayForClient(CWClient&) override;
    void removeInstallEventKeyForClient(CWClient&) override;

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
    void start(const std::string& apiKey, double delay, const CWBuildEnvironment& environment);
    void setUpCrashHandling(const std::string& sessionIdentifier, const CWBuildEnvironment& environment);
    void observeDeviceState();
    void checkForCrashMarker();
    bool conversionTracking() const;
    void startThirtySecondIntervalIfNeeded();

    std::weak_ptr<CrashwatchDelegate> delegate_;
    std::shared_ptr<CWSDKController> controller_;
    std::shared_ptr<CWClient> client_;
    std::mutex iconMutex_;
    std::unique_ptr<CWAppIconController> appIconController_;
    dispatch_queue_t queue_;
    std::atomic<bool> lastSessionWasCrash_{false};
    std::atomic<bool> collectProcesses_{false};
    std::vector<NSNotificationToken> observers_;
    std::shared_ptr<NSTimer> thirtySecondTimer_;  // guarded by mutex_; made on the main queue

    std::atomic<bool> started_{false};
    mutable std::mutex mutex_;
    std::string apiKey_;
    std::string sessionIdentifier_;
    std::string crashFileDirectory_;
};
