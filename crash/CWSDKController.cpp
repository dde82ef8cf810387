/*
 * Carries crash records from the crash folder through "processing" into "prepared" or "invalid",
 * then into "sendable", and uploads them one at a time through the client. It keeps the service's
 * settings cached on disk, and those settings decide whether to configure the app, collect reports
 * or prompt the user. State shared by these methods (settings_, retryInterval_, retrying_, the
 * alert indices) is read and written on queue_, and every delay goes through scheduler_. setup()
 * must create the folders before beginStartupFlowAfterDelay starts the chain: load settings,
 * configure or collect, process records, then prompt or submit.
 */
#include "crash/CWSDKController.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>

#include "crash/CWCrashFile.h"
#include "crash/CWCrashHelpers.h"
#include "crash/CWLog.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSString.h"

namespace {

// Gives "(null)" when no error object came back, so the log line still reads as a whole.
std::string errorText(const std::shared_ptr<NSError>& error) { return error ? error->description() : "(null)"; }

// Swaps only the last extension. For example, ".../processing/a.clsrecord" with "cls" becomes
// ".../processing/a.cls".
std::string withExtension(const std::string& path, const std::string& extension) {
    return NSString::stringByDeletingPathExtension(path) + "." + extension;
}

}  // namespace

// Passkey is private, so this is the only way to build a controller, and make_shared gives it the
// shared owner that shared_from_this and weak_from_this need.
std::shared_ptr<CWSDKController> CWSDKController::create() { return std::make_shared<CWSDKController>(Passkey{}); }

CWSDKController::CWSDKController(Passkey)
    : scheduler_([](double seconds, const dispatch_queue_t& queue, dispatch_block_t block) {
          // The default scheduler turns seconds into nanoseconds for dispatch_time. For example,
          // 2.5 becomes 2500000000.
          dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(seconds * 1e9)), queue,
                         std::move(block));
      }),
      cachePath_(CWCrashFileDirectory()),
      queue_(dispatch_queue_create("com.crashwatch.submission")) {}

void CWSDKController::setClient(std::shared_ptr<CWClient> client) {
    // The setters assign on the queue, in turn with queued work. Do not call them from the queue
    // itself, where dispatch_sync would wait on its own queue.
    dispatch_sync(queue_, [&] { client_ = std::move(client); });
}

void CWSDKController::setAlertPresenter(std::shared_ptr<CWAlertPresenter> presenter) {
    dispatch_sync(queue_, [&] { presenter_ = std::move(presenter); });
}

void CWSDKController::setScheduler(CWScheduler scheduler) {
    dispatch_sync(queue_, [&] { scheduler_ = std::move(scheduler); });
}

// Hands back a copy of the shared pointer taken on the queue, so the caller keeps the settings
// alive even if a reload replaces settings_.
std::shared_ptr<CWSettings> CWSDKController::settings() const {
    std::shared_ptr<CWSettings> settings;
    dispatch_sync(queue_, [&] { settings = settings_; });
    return settings;
}

uint64_t CWSDKController::retryInterval() const {
    uint64_t interval = 0;
    dispatch_sync(queue_, [&] { interval = retryInterval_; });
    return interval;
}

bool CWSDKController::isRetrying() const {
    bool retrying = false;
    dispatch_sync(queue_, [&] { retrying = retrying_; });
    return retrying;
}

// On the queue, which guards the scheduler.
void CWSDKController::after(double seconds, dispatch_block_t block) { scheduler_(seconds, queue_, std::move(block)); }

// An empty value in the information file or the environment counts as absent and falls through to
// the next source.
std::string CWSDKController::APIEndpoint() {
    const Value fromInfo = NSBundle::mainBundle()->objectForInfoDictionaryKey("CrashwatchAPIEndpoint");
    if (const std::string* text = fromInfo.ifText(); text && !text->empty()) return *text;
    if (const char* fromEnvironment = std::getenv("CrashwatchAPIEndpoint"); fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    return kDefaultAPIEndpoint;
}

std::string CWSDKController::settingsCachePath() const {
    // The cache sits in a folder named by the SHA-1 of the endpoint, so changing the endpoint
    // never reads settings cached for another one.
    return cachePath_ + "/" + CWSHA1Text(APIEndpoint()) + "/settings.plist";
}

// ---- Files ---------------------------------------------------------------

bool CWSDKController::createDirectoryAtPath(const std::string& path) {
    // On success the folder's mode is set to 0755; a failed chmod does not change the result.
    std::shared_ptr<NSError> error;
    if (NSFileManager::defaultManager()->createDirectoryAtPath(path, true, &error)) {
        ::chmod(path.c_str(), 0755);
        return true;
    }
    CWDebugLog("[Crashwatch] Unable to create directory " + path + " " + errorText(error));
    return false;
}

// The file keeps its name in the target folder. For example, ".../processing/a.cls" moved to
// ".../invalid" lands at ".../invalid/a.cls".
bool CWSDKController::moveItemAtPath(const std::string& path, const std::string& directory) {
    if (path.empty() || directory.empty()) {
        CWDebugLog("[Crashwatch] Failed to move file, inputs invalid");
        return false;
    }
    // One rename within the crash folder: the file is in one folder or the
    // other at every instant.
    std::shared_ptr<NSError> error;
    const std::string target = directory + "/" + NSString::lastPathComponent(path);
    auto files = NSFileManager::defaultManager();
    // A file already at the target is deleted first, because the move fails when the destination
    // exists; a duplicate name replaces the older file.
    if (files->fileExistsAtPath(target)) files->removeItemAtPath(target);
    if (files->moveItemAtPath(path, target, &error)) return true;
    CWDebugLog("[Crashwatch] Failed to move file: " + errorText(error));
    return false;
}

bool CWSDKController::removeItemAtPath(const std::string& path) {
    std::shared_ptr<NSError> error;
    if (NSFileManager::defaultManager()->removeItemAtPath(path, &error)) return true;
    CWDebugLog("[Crashwatch] Failed to remove file '" + path + "' : " + errorText(error));
    return false;
}

// Stops at the first failed move and leaves the remaining files where they were. An empty folder
// gives true; an unreadable one gives false.
bool CWSDKController::moveItemsFromDirectory(const std::string& source, const std::string& destination) {
    auto names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(source);
    if (!names) return false;
    for (const std::string& name : *names)
        if (!moveItemAtPath(source + "/" + name, destination)) return false;
    return true;
}

// The block receives the full path and the entry's extension. An unreadable folder calls it zero
// times.
void CWSDKController::enumerateFilesInDirectory(
    const std::string& directory, const std::function<void(const std::string&, const std::string&)>& block) {
    auto names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(directory);
    if (!names) return;
    for (const std::string& name : *names) block(directory + "/" + name, NSString::pathExtension(name));
}

bool CWSDKController::ensureReasonableFileAtPath(const std::string& path) {
    std::shared_ptr<NSError> error;
    auto attributes = NSFileManager::defaultManager()->attributesOfItemAtPath(path, &error);
    if (!attributes) {
        CWDebugLog("[Crashwatch] Could not get file attributes for " + path + " " + errorText(error));
        return false;
    }
    // Only a size above kLargestReasonableFile (1048576 bytes) is replaced; a file of exactly that
    // size passes untouched. For example, 2000000 bytes become the marker "Original file size:
    // 2000000\n".
    const auto size = static_cast<uint64_t>((*attributes)["NSFileSize"].integerValue());
    if (size <= kLargestReasonableFile) return true;
    CWDebugLog("[Crashwatch] File too large to submit " + path);
    // The marker replaces the file in one atomic write, so a crash here never
    // leaves the folder without either.
    const std::string marker = fmt::format("Original file size: {}\n", size);
    if (!NSData(marker.data(), marker.size()).writeToFile(path, true, &error)) {
        CWDebugLog("[Crashwatch] Unable to write large file marker at " + path + " " + errorText(error));
        return false;
    }
    return true;
}

// True only for the client's own rejection code in its domain; a null error or any other failure
// counts as retryable.
bool CWSDKController::isARejectedError(const std::shared_ptr<NSError>& error) {
    return error && error->domain() == kCWClientErrorDomain && error->code() == kCWClientRejected;
}

// ---- Flow ------------------------------------------------------------------

bool CWSDKController::setup() {
    // The folders are created in this order, and a failure stops before the rest.
    for (const std::string& directory :
         {processingDirectory(), preparedDirectory(), invalidDirectory(), sendableDirectory()})
        if (!createDirectoryAtPath(directory)) return false;
    return true;
}

// Reads the cached settings from disk off the queue, then publishes them and the delay on the
// queue.
bool CWSDKController::beginStartupFlowAfterDelay(double delay) {
    std::shared_ptr<CWSettings> settings = CWSettings::initWithCachePath(settingsCachePath());
    dispatch_sync(queue_, [&] {
        // delay_ is kept for startReportCollection, which runs later, after a settings reload.
        delay_ = delay;
        settings_ = settings;
    });
    // Refreshes first when there is no cache, in debug mode, when the cache has expired, or when
    // the host cannot cache; otherwise it starts reporting at once with the cached settings.
    if (!settings || CWDebugMode() || settings->isOutdated() || !hostCanCacheSettings()) {
        auto weak = weak_from_this();
        // The completion holds the controller weakly and does nothing once the controller is gone.
        loadSettings([weak] {
            if (auto self = weak.lock()) self->onboardOrStartReportCollection();
        });
    } else {
        startReportingAfterDelay(delay);
    }
    return true;
}

// Runs on the queue. The completion only runs after fresh settings have been written and read
// back; a request made while a retry is pending, or made with no client set, is dropped without
// running it.
void CWSDKController::loadSettings(std::function<void()> completion) {
    auto self = shared_from_this();
    dispatch_async(queue_, [self, completion = std::move(completion)] {
        // One pending reload covers every request made meanwhile.
        if (self->retrying_ || !self->client_) return;
        CWDebugLog("[Crashwatch] Loading settings");
        // The client's callback thread is not assumed: each branch hops back to the queue before
        // touching state.
        self->client_->loadSettingsFromURL(nullptr, [self, completion](const Value& settings, const auto& error) {
            // A reply counts only when there is no error and it is a dictionary; anything else
            // takes the retry path.
            if (!error && settings.isDictionary()) {
                dispatch_async(self->queue_, [self, completion, settings] {
                    self->retrying_ = false;
                    const std::string path = self->settingsCachePath();
                    // The folder for this endpoint is created on demand; if that fails or the
                    // write fails, settings_ stays as it was and the completion is not run.
                    if (!self->createDirectoryAtPath(NSString::stringByDeletingLastPathComponent(path))) return;
                    if (!CWSettings::writeSettings(settings, path)) {
                        CWDebugLog("[Crashwatch] Could not cache settings to disk");
                        return;
                    }
                    // Reads back from disk so settings_ holds the stored form, including the
                    // valid_until stamp that writeSettings adds.
                    self->settings_ = CWSettings::initWithCachePath(path);
                    CWDebugLog("[Crashwatch] Settings loaded");
                    if (completion) completion();
                });
                return;
            }
            CWDebugLog("[Crashwatch] Failed to load settings");
            CWDebugLog(fmt::format("[Crashwatch] Settings load scheduled ({})", static_cast<long long>(kSettingsRetryDelay)));
            // retrying_ stays true until the timer fires, 600 seconds later, so loads asked for
            // meanwhile return at once; the timer clears it and loads again with the same
            // completion.
            dispatch_sync(self->queue_, [self, completion] {
                self->retrying_ = true;
                self->after(kSettingsRetryDelay, [self, completion] {
                    self->retrying_ = false;
                    self->loadSettings(completion);
                });
            });
        });
    });
}

// Runs on the queue. A new app is configured and collection does not start on this path. An app
// that needs an update is configured in the background while collection goes on.
void CWSDKController::onboardOrStartReportCollection() {
    if (settings_ && settings_->appNeedsOnboarding()) {
        CWDebugLog("[Crashwatch] Application not yet configured");
        configure(true);
        return;
    }
    if (settings_ && settings_->requiresUpdate()) configure(false);
    startReportCollection();
}

// Retries every kConfigureRetryDelay (60 s) for as long as the client reports errors. On success
// it only reloads settings, with no completion, so collection is not started from here.
void CWSDKController::configure(bool asNewApp) {
    auto self = shared_from_this();
    dispatch_async(queue_, [self, asNewApp] {
        CWDebugLog("[Crashwatch] Configuring application");
        if (!self->client_) return;
        // With no settings or no "url" entry, the client receives a null URL.
        auto URL = self->settings_ ? self->settings_->appURL() : nullptr;
        self->client_->configureApplicationUsingURL(URL, asNewApp, [self, URL, asNewApp](const auto& error) {
            if (error) {
                CWDebugLog("[Crashwatch] failed to configure " + (URL ? URL->absoluteString() : "(null)"));
                dispatch_async(self->queue_, [self, asNewApp] {
                    self->after(kConfigureRetryDelay, [self, asNewApp] { self->configure(asNewApp); });
                });
                return;
            }
            CWDebugLog("[Crashwatch] Configured application");
            dispatch_async(self->queue_, [self] { self->loadSettings(nullptr); });
        });
    });
}

// Runs with no settings as well; then it only logs that collection is disabled.
void CWSDKController::startReportCollection() {
    if (settings_ && settings_->shouldCollectCrashReports()) {
        startReportingAfterDelay(delay_);
    } else {
        CWDebugLog("[Crashwatch] Crash report collection disabled");
    }
}

void CWSDKController::startReportingAfterDelay(double delay) {
    CWDebugLog(fmt::format("[Crashwatch] Starting report processing in {:.1f} second(s)...", delay));
    auto self = shared_from_this();
    // Whole seconds: a start delay under one second processes at once.
    const auto seconds = static_cast<int64_t>(delay);
    dispatch_async(queue_, [self, seconds] {
        self->after(static_cast<double>(seconds), [self] { self->processExistingRecords(false); });
    });
}

// Runs on the queue. It first moves leftovers from an interrupted run out of processing, then
// pulls new .clsrecord and .clslog files in, converts each record, and finally prompts or uploads.
void CWSDKController::processExistingRecords(bool skipPrompt) {
    if (!moveItemsFromDirectory(processingDirectory(), invalidDirectory())) {
        CWDebugLog("[Crashwatch] Unable to move preexisting crashes, reporting cannot continue safely.");
        return;
    }
    bool success = true;
    enumerateFilesInDirectory(crashFileDirectory(), [&](const std::string& path, const std::string& extension) {
        // Once a move fails, success stays false and the remaining entries are skipped, although
        // the enumeration runs to its end.
        if (!success || (extension != "clsrecord" && extension != "clslog")) return;
        // Files whose names end in "session.clslog" are left in the crash folder.
        if (NSString::hasSuffix(path, "session.clslog")) return;
        success = moveItemAtPath(path, processingDirectory());
    });
    enumerateFilesInDirectory(processingDirectory(), [&](const std::string& path, const std::string& extension) {
        if (!success || extension != "clsrecord") return;
        if (auto report = processRecordFile(path)) {
            CWDebugLog("[Crashwatch] Processed file successfully");
            success = moveItemAtPath(*report, preparedDirectory());
        } else {
            success = moveItemAtPath(path, invalidDirectory());
            // The record's log shares its name. For example, "a.clsrecord" pairs with "a.clslog",
            // and the pair goes to invalid together.
            const std::string log = withExtension(path, "clslog");
            if (success && NSFileManager::defaultManager()->fileExistsAtPath(log))
                success = moveItemAtPath(log, invalidDirectory());
        }
    });
    // Starts uploading invalid files on its own chain; it does not wait, and its results do not
    // affect the steps below.
    submitInvalidFiles();

    auto prepared = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(preparedDirectory());
    if (!prepared || prepared->empty()) {
        // Reports whose upload failed wait in "sendable"; a retry must reach
        // them, or they would never leave the device.
        auto sendable = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(sendableDirectory());
        if (sendable && !sendable->empty()) return submitFiles();
        CWDebugLog("[Crashwatch] No prepared files found, submission process complete");
        return;
    }
    // With the prompt required and not skipped, the reports wait in prepared until the user
    // answers.
    if (settings_ && settings_->shouldRequestPermissionToSubmit() && !skipPrompt) {
        displayPermissionAlert();
        return;
    }
    // A failed move is only logged; submitFiles still uploads whatever sendable already holds.
    if (!moveItemsFromDirectory(preparedDirectory(), sendableDirectory()))
        CWDebugLog("[Crashwatch] Unable to move processed crashes to outbox");
    submitFiles();
}

// Gives the path of the written .cls report and deletes the record and its log. On failure it
// returns nullopt, and the record stays for the caller to move to invalid.
std::optional<std::string> CWSDKController::processRecordFile(const std::string& path) {
    if (!ensureReasonableFileAtPath(path)) {
        CWDebugLog("[Crashwatch] Unable to safely read file at " + path);
        return std::nullopt;
    }
    auto file = CWCrashFile::initWithPath(path);
    if (!file->isValid()) {
        CWDebugLog("[Crashwatch] Unable to process clsrecord file");
        return std::nullopt;
    }
    // The delegate is held weakly and is told on the queue, before the report is written.
    if (auto delegate = delegate_.lock()) delegate->controllerWillProcessFile(*this, file);
    const std::string report = withExtension(path, "cls");
    if (!file->writeCWFileToPath(report)) {
        CWDebugLog("[Crashwatch] Unable to write cls file");
        return std::nullopt;
    }
    const std::string log = withExtension(path, "clslog");
    // Removal results are ignored, because the report already exists at this point.
    if (NSFileManager::defaultManager()->fileExistsAtPath(log)) removeItemAtPath(log);
    removeItemAtPath(path);
    return report;
}

// ---- Permission ----------------------------------------------------------

void CWSDKController::displayPermissionAlert() {
    // Runs on the queue. Send is always the first extra button, and Always Send the second when
    // the settings enable it.
    if (!settings_) return;
    CWPermissionAlert alert;
    alert.title = settings_->interactivePromptTitle();
    alert.message = settings_->interactivePromptMessage();
    alert.cancelButtonTitle = settings_->interactivePromptCancelTitle();
    alert.otherButtonTitles.push_back(settings_->interactivePromptSendTitle());
    if (settings_->shouldIncludeInteractiveAlwaysSendOption())
        alert.otherButtonTitles.push_back(settings_->interactivePromptAlwaysSendTitle());
    CWDebugLog("[Crashwatch] Displaying permission alert");
    // Resets the indices so that values from an earlier alert can never match a click on this one.
    sendButtonIndex_ = kNoButton;
    alwaysSendButtonIndex_ = kNoButton;
    cancelButtonIndex_ = kNoButton;
    auto presenter = presenter_;
    if (!presenter) {
        // Nothing can ask the user: the reports wait in "prepared".
        CWDebugLog("[Crashwatch] No alert presenter; reports stay prepared");
        return;
    }
    auto self = shared_from_this();
    // The alert is presented on the main queue. The button indices it returns are copied to the
    // queue, and alertShowing_ is set only then, so alertClicked ignores any click that comes
    // before.
    dispatch_async(dispatch_get_main_queue(), [self, presenter, alert] {
        const std::weak_ptr<CWSDKController> weak = self;
        auto indices = presenter->presentAlert(
            alert,
            [weak](long index) {
                if (auto controller = weak.lock()) controller->alertViewClickedButtonAtIndex(index);
            },
            [weak] {
                if (auto controller = weak.lock()) controller->alertViewCancel();
            });
        dispatch_sync(self->queue_, [&] {
            self->cancelButtonIndex_ = indices.cancelButtonIndex;
            // The order of push_back above gives the send button at position 0 and the always-send
            // button at position 1.
            if (!indices.otherButtonIndices.empty()) self->sendButtonIndex_ = indices.otherButtonIndices[0];
            if (indices.otherButtonIndices.size() > 1) self->alwaysSendButtonIndex_ = indices.otherButtonIndices[1];
            self->alertShowing_ = true;
        });
    });
}

// Callable from any thread; the handling runs on the queue.
void CWSDKController::alertViewClickedButtonAtIndex(long index) {
    auto self = shared_from_this();
    dispatch_async(queue_, [self, index] { self->alertClicked(index); });
}

void CWSDKController::alertClicked(long index) {
    // Clearing alertShowing_ makes a second click on the same alert do nothing.
    if (!alertShowing_) return;
    alertShowing_ = false;
    // Any index other than cancel submits, and only the always-send index sets the flag. Without
    // that button its index stays kNoButton, so no click matches it.
    if (index == cancelButtonIndex_)
        ignoreReports();
    else
        submitReportsSettingAlwaysFlag(index == alwaysSendButtonIndex_);
}

void CWSDKController::submitReportsSettingAlwaysFlag(bool always) {
    // Stores the choice in user defaults; from then on shouldRequestPermissionToSubmit is false,
    // and later runs skip the prompt.
    if (always) CWSettings::setUserDesiresReportsAlwaysBeSent(true);
    if (!moveItemsFromDirectory(preparedDirectory(), sendableDirectory()))
        CWDebugLog("[Crashwatch] Unable to move processed crashes to outbox");
    submitFiles();
}

// Deletes the reports waiting in prepared and sendable and ignores failed removals; the invalid
// folder is left as it is.
void CWSDKController::ignoreReports() {
    CWDebugLog("[Crashwatch] Ignoring Reports");
    enumerateFilesInDirectory(preparedDirectory(), [&](const std::string& path, const std::string&) {
        removeItemAtPath(path);
    });
    enumerateFilesInDirectory(sendableDirectory(), [&](const std::string& path, const std::string&) {
        removeItemAtPath(path);
    });
}

// ---- Upload ----------------------------------------------------------------

void CWSDKController::submitFiles() {
    auto names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(sendableDirectory());
    if (!names) {
        CWDebugLog("[Crashwatch] Unable to get sendable files");
        return;
    }
    auto self = shared_from_this();
    if (names->empty()) {
        CWDebugLog("[Crashwatch] No sendable files, submission process complete");
        dispatch_async(dispatch_get_main_queue(), [self] {
            if (auto delegate = self->delegate_.lock()) delegate->controllerCompletedSubmissions(*self);
        });
        return;
    }
    CWDebugLog("[Crashwatch] Submitting files");
    const std::string path = sendableDirectory() + "/" + names->front();
    auto scheduleRetry = [self](dispatch_block_t then) {
        CWDebugLog(fmt::format("[Crashwatch] Submission retry scheduled ({})", self->retryInterval_));
        self->after(static_cast<double>(self->retryInterval_), [self, then] {
            // The interval doubles when the timer fires, up to kLongestRetryInterval. Successive
            // failures wait 10, 20, 40, 80, 160, then 300 seconds, and a success resets it to 10.
            self->retryInterval_ = std::min(self->retryInterval_ * 2, kLongestRetryInterval);
            then();
        });
    };
    // An oversized file is replaced by its marker and still uploaded. Only a file that cannot be
    // checked or replaced waits for a retry.
    if (!ensureReasonableFileAtPath(path)) {
        scheduleRetry([self] { self->submitFiles(); });
        return;
    }
    // With no client the chain stops, and the files stay in sendable.
    if (!client_) return;
    auto URL = settings_ ? settings_->reportsURL() : nullptr;
    client_->submitCWFileAtPath(path, URL, [self, path, scheduleRetry](const std::shared_ptr<NSError>& error) {
        dispatch_async(self->queue_, [self, path, error, scheduleRetry] {
            if (!error) {
                self->retryInterval_ = kInitialRetryInterval;
                CWDebugLog("[Crashwatch] Submitted file successfully");
                // The chain goes on only after a successful delete, since a file left in place
                // would be listed first and uploaded again.
                if (self->removeItemAtPath(path)) self->submitFiles();
            } else if (isARejectedError(error)) {
                CWDebugLog("[Crashwatch] Submission rejected");
                self->moveItemAtPath(path, self->invalidDirectory());
                self->submitFiles();
            } else {
                // After the wait, settings are reloaded and collection restarts, which runs
                // processExistingRecords and so reaches sendable again.
                scheduleRetry([self] {
                    const std::weak_ptr<CWSDKController> weak = self;
                    self->loadSettings([weak] {
                        if (auto controller = weak.lock()) controller->startReportCollection();
                    });
                });
            }
        });
    });
}

// Runs on the queue and uploads one file at a time, skipping names that start with ".". An
// unreadable folder counts as empty.
void CWSDKController::submitInvalidFiles() {
    auto names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(invalidDirectory());
    std::optional<std::string> first;
    if (names)
        for (const std::string& name : *names)
            if (!NSString::hasPrefix(name, ".")) {
                first = name;
                break;
            }
    if (!first) {
        CWDebugLog("[Crashwatch] Alternate file submission complete");
        return;
    }
    CWDebugLog("[Crashwatch] Submitting alternate files");
    auto self = shared_from_this();
    auto scheduleRetry = [self] {
        CWDebugLog(fmt::format("[Crashwatch] Alternate submission retry scheduled ({})",
                               static_cast<long long>(kInvalidRetryDelay)));
        self->after(kInvalidRetryDelay, [self] { self->submitInvalidFiles(); });
    };
    const std::string path = invalidDirectory() + "/" + *first;
    // Failures here wait a fixed kInvalidRetryDelay (300 s) with no backoff.
    if (!ensureReasonableFileAtPath(path)) return scheduleRetry();
    if (!client_) return;
    auto URL = settings_ ? settings_->reportsURL() : nullptr;
    client_->submitInvalidRecordAtPath(path, URL, [self, path, scheduleRetry](const std::shared_ptr<NSError>& error) {
        dispatch_async(self->queue_, [self, path, error, scheduleRetry] {
            // Only a rejection or a success deletes the file; any other error keeps it and retries
            // after the fixed delay.
            if (error && !isARejectedError(error)) return scheduleRetry();
            CWDebugLog(error ? "[Crashwatch] Alternate file rejected by server, giving up"
                             : "[Crashwatch] Submitted alternate file successfully");
            if (self->removeItemAtPath(path)) self->submitInvalidFiles();
        });
    });
}
