#pragma once
// CWSDKController: the life of crash reports on disk, from the record a
// crash left to its upload. It lays out the report folders under the
// caches folder, loads and caches the service's settings, registers the
// application when the settings ask for it, turns records into reports
// (CWCrashFile), asks the user's permission when the settings require it and
// uploads the reports one at a time, retrying on a growing interval.
//
// Folders (under CWCrashFileDirectory()): "processing" (records being
// converted), "prepared" (reports awaiting permission), "sendable" (reports
// to upload) and "invalid" (records or reports the service is told are bad).
// Every move is one rename(2) within one file system, so a crash at any
// moment leaves each file in exactly one folder, and the next start carries
// on from the folders alone.
//
// Threading: all work runs on the serial queue "com.crashwatch.submission";
// the permission alert is made and shown on the main queue; delegate notices
// go to the main queue. Delays go through `scheduler`, so tests can drive
// them with a virtual clock or record them.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "crash/CWAlertPresenter.h"
#include "crash/CWClient.h"
#include "crash/CWSDKControllerDelegate.h"
#include "crash/CWSettings.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSError.h"

// Runs `block` on `queue` after `seconds`.
using CWScheduler = std::function<void(double seconds, const dispatch_queue_t& queue, dispatch_block_t block)>;

class CWSDKController final : public std::enable_shared_from_this<CWSDKController> {
    struct Passkey {};

public:
    static constexpr uint64_t kInitialRetryInterval = 10;
    static constexpr uint64_t kLongestRetryInterval = 300;
    static constexpr double kSettingsRetryDelay = 600;
    static constexpr double kConfigureRetryDelay = 60;
    static constexpr double kInvalidRetryDelay = 300;
    static constexpr uint64_t kLargestReasonableFile = 1048576;
    static constexpr int kNoButton = -1337;
    // Used when neither the information file nor the environment names an
    // endpoint. The crash service is the deployment's own, so the default is a
    // reserved name that never resolves: reports wait on disk until one is set.
    static constexpr const char* kDefaultAPIEndpoint = "https://crash-settings.example";

    static std::shared_ptr<CWSDKController> create();
    explicit CWSDKController(Passkey);

    std::shared_ptr<CWSDKControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CWSDKControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    void setClient(std::shared_ptr<CWClient> client);
    void setAlertPresenter(std::shared_ptr<CWAlertPresenter> presenter);
    // dispatch_after by default.
    void setScheduler(CWScheduler scheduler);
    const dispatch_queue_t& queue() const { return queue_; }

    // The information file's "CrashwatchAPIEndpoint", else the environment
    // variable of that name, else kDefaultAPIEndpoint.
    static std::string APIEndpoint();
    bool hostCanCacheSettings() const { return true; }

    const std::string& cachePath() const { return cachePath_; }
    const std::string& crashFileDirectory() const { return cachePath_; }
    std::string processingDirectory() const { return cachePath_ + "/processing"; }
    std::string invalidDirectory() const { return cachePath_ + "/invalid"; }
    std::string preparedDirectory() const { return cachePath_ + "/prepared"; }
    std::string sendableDirectory() const { return cachePath_ + "/sendable"; }
    std::string crashMarkerFilePath() const { return cachePath_ + "/crash_marker"; }
    std::string settingsCachePath() const;

    // Creates the four folders; false at the first failure.
    bool setup();
    bool beginStartupFlowAfterDelay(double delay);

    // Any thread. The completion runs on the queue.
    void loadSettings(std::function<void()> completion);
    void configure(bool asNewApp);
    void startReportingAfterDelay(double delay);
    // On the queue from here on.
    void startReportCollection();
    void processExistingRecords(bool skipPrompt);
    std::optional<std::string> processRecordFile(const std::string& path);
    void displayPermissionAlert();
    void submitReportsSettingAlwaysFlag(bool always);
    void ignoreReports();
    void submitFiles();
    void submitInvalidFiles();

    // The alert's answers (any thread; the work hops to the queue).
    void alertViewClickedButtonAtIndex(long index);
    void alertViewCancel() {}

    bool createDirectoryAtPath(const std::string& path);
    bool moveItemAtPath(const std::string& path, const std::string& directory);
    bool removeItemAtPath(const std::string& path);
    bool moveItemsFromDirectory(const std::string& source, const std::string& destination);
    void enumerateFilesInDirectory(const std::string& directory,
                                   const std::function<void(const std::string& path, const std::string& extension)>& block);
    // Replaces a file over 1 MiB by "Original file size: N\n"; false when
    // the file cannot be checked or replaced.
    bool ensureReasonableFileAtPath(const std::string& path);
    static bool isARejectedError(const std::shared_ptr<NSError>& error);

    // Not from the queue itself.
    std::shared_ptr<CWSettings> settings() const;
    uint64_t retryInterval() const;
    bool isRetrying() const;

private:
    // On the queue.
    void onboardOrStartReportCollection();
    void after(double seconds, dispatch_block_t block);
    void alertClicked(long index);

    std::weak_ptr<CWSDKControllerDelegate> delegate_;
    std::shared_ptr<CWClient> client_;
    std::shared_ptr<CWAlertPresenter> presenter_;
    CWScheduler scheduler_;
    std::shared_ptr<CWSettings> settings_;
    std::string cachePath_;
    uint64_t retryInterval_ = kInitialRetryInterval;
    bool retrying_ = false;
    long sendButtonIndex_ = kNoButton;
    long alwaysSendButtonIndex_ = kNoButton;
    long cancelButtonIndex_ = kNoButton;
    bool alertShowing_ = false;
    dispatch_queue_t queue_;
    double delay_ = 0;
};
