/*
 * Tests CWSDKController's startup flow end to end against the loopback CrashService. It covers
 * converting records to reports, loading settings, uploading, retrying, moving reports to the
 * invalid folder, and holding reports behind a permission prompt. ControllerFixture builds each
 * controller in a fresh TemporaryHome and points the API endpoint variable at the service. It
 * wires in a key-only client, a presenter that keeps the alerts, and a scheduler that records
 * every delay. Tests then spin the main run loop until the service or the folders show the
 * outcome. Tests that wait on timers move a VirtualClock rather than sleeping.
 */
#include "crash/CWSDKController.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "crash/CWSettings.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSUserDefaults.h"
#include "tests/crash/CrashService.h"
#include "tests/crash/SampleRecord.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/VirtualClock.h"

namespace fs = std::filesystem;

namespace {

class KeyOnlyDelegate : public CWClientDelegate {
public:
    std::string APIKeyForClient(CWClient&) override { return "api-key"; }
};

class FakePresenter : public CWAlertPresenter {
public:
    // Button indices follow the title order: cancel is 0 and the other titles are 1 upward. In the
    // prompt test that makes 0 Don't Send, 1 Send and 2 Always Send. The third callback is
    // ignored.
    CWAlertButtonIndices presentAlert(const CWPermissionAlert& alert, std::function<void(long)> clicked,
                                      std::function<void()>) override {
        // The lock covers the alert list, which alertCount reads from the test's own thread.
        std::lock_guard lock(mutex);
        alerts.push_back(alert);
        this->clicked = std::move(clicked);
        CWAlertButtonIndices indices;
        indices.cancelButtonIndex = 0;
        for (std::size_t i = 0; i < alert.otherButtonTitles.size(); ++i)
            indices.otherButtonIndices.push_back(static_cast<long>(i + 1));
        return indices;
    }
    std::size_t alertCount() {
        std::lock_guard lock(mutex);
        return alerts.size();
    }
    std::mutex mutex;
    std::vector<CWPermissionAlert> alerts;
    std::function<void(long)> clicked;
};

// A controller in a fresh home, talking to the loopback service, with every
// delay it asks for recorded before it is scheduled.
class ControllerFixture : public ::testing::Test {
protected:
    void SetUp() override { startFresh(); }
    void TearDown() override {
        // The controller goes first, while the endpoint and defaults it was built with are still
        // in place.
        controller_.reset();
        ::unsetenv("CrashwatchAPIEndpoint");
        NSUserDefaults::resetStandardUserDefaults();
    }

    void startFresh() {
        // Each start gets a new home, defaults and bundle, so nothing from an earlier row or test
        // carries over.
        home_ = std::make_unique<TemporaryHome>();
        NSUserDefaults::resetStandardUserDefaults();
        NSBundle::resetMainBundleForTesting();
        ::setenv("CrashwatchAPIEndpoint", service_.baseURL().c_str(), 1);
        controller_ = CWSDKController::create();
        client_ = CWClient::initWithURL(NSURL::URLWithString(CWSDKController::APIEndpoint()));
        client_->setDelegate(clientDelegate_);
        controller_->setClient(client_);
        controller_->setAlertPresenter(presenter_);
        controller_->setScheduler([this](double seconds, const dispatch_queue_t& queue, dispatch_block_t block) {
            // Recorded only once scheduled: a test that sees the delay then moves
            // the virtual clock, and the deadline must be counted from before that.
            dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(seconds * 1e9)), queue,
                           std::move(block));
            std::lock_guard lock(mutex_);
            delays_.push_back(seconds);
        });
        // ASSERT in a helper only leaves startFresh, so tests calling it again under SCOPED_TRACE
        // still see the failure.
        ASSERT_TRUE(controller_->setup());
    }

    std::string directory() const { return controller_->crashFileDirectory(); }
    std::string writeRecord(const std::string& name = "abcdef01") {
        const std::string path = directory() + "/" + name + ".clsrecord";
        writeRecordLines(path, sampleRecordLines());
        return path;
    }
    static std::size_t count(const std::string& folder) {
        std::error_code error;
        // With the error_code overload, a folder that does not exist gives an end iterator and
        // counts 0.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder, error), fs::directory_iterator()));
    }
    std::vector<double> delays() {
        std::lock_guard lock(mutex_);
        return delays_;
    }
    // Delays other than the zero ones that start processing.
    std::vector<double> waits() {
        std::vector<double> result;
        for (double delay : delays())
            if (delay > 0) result.push_back(delay);
        return result;
    }

    CrashService service_;
    std::unique_ptr<TemporaryHome> home_;
    std::shared_ptr<KeyOnlyDelegate> clientDelegate_ = std::make_shared<KeyOnlyDelegate>();
    std::shared_ptr<FakePresenter> presenter_ = std::make_shared<FakePresenter>();
    std::shared_ptr<CWClient> client_;
    std::shared_ptr<CWSDKController> controller_;
    std::mutex mutex_;
    std::vector<double> delays_;
};

}  // namespace

TEST_F(ControllerFixture, RecordBecomesAReportAndIsUploaded) {
    writeRecord();
    controller_->beginStartupFlowAfterDelay(0.5);
    // Waits for both the upload and an empty sendable folder, so the upload has finished and the
    // report has been removed.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !service_.uploads().empty() && count(controller_->sendableDirectory()) == 0; }));
    const auto parts = parseMultipart(service_.uploads()[0].body);
    ASSERT_NE(findPart(parts, "report[file]"), nullptr);
    EXPECT_EQ(findPart(parts, "report[file]")->fileName, "abcdef01.cls");
    UnpackedSession session(findPart(parts, "report[file]")->body);
    ASSERT_NE(session.get(), nullptr);
    EXPECT_STREQ(session->user->name, "ann smith");
    // The record is gone once converted, and nothing is left half done in processing.
    EXPECT_FALSE(fs::exists(directory() + "/abcdef01.clsrecord"));
    EXPECT_EQ(count(controller_->processingDirectory()), 0u);
    // Half a second is no whole second: processing started at once.
    EXPECT_EQ(delays().front(), 0.0);
    // The settings that were loaded are cached on disk.
    EXPECT_TRUE(fs::exists(controller_->settingsCachePath()));
}

TEST_F(ControllerFixture, NewApplicationIsConfiguredAndNothingIsUploaded) {
    Value settings = service_.defaultSettings();
    Value app = settings["app"];
    // With status "new" the controller registers the app with a POST to /app and loads settings a
    // second time, instead of sending reports.
    app.set("status", Value("new"));
    settings.set("app", app);
    service_.setSettings(settings);
    writeRecord();
    controller_->beginStartupFlowAfterDelay(0);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return service_.settingsRequests().size() == 2; }));
    const auto configure = service_.requestsTo("/app");
    ASSERT_EQ(configure.size(), 1u);
    EXPECT_EQ(configure[0].method, "POST");
    controller_->isRetrying();  // lets the queue finish the reload
    // Half a second with no upload is taken as none coming; the record stays where it was written.
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return !service_.uploads().empty(); }, 0.5));
    EXPECT_TRUE(fs::exists(directory() + "/abcdef01.clsrecord"));
}

TEST_F(ControllerFixture, RejectedReportMovesToInvalid) {
    // A 404 answer moves the report to invalid with no retry wait; compare the 500 case below.
    service_.setReportStatus(404);
    writeRecord("aaaa0001");
    controller_->beginStartupFlowAfterDelay(0);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return count(controller_->invalidDirectory()) == 1; }));
    EXPECT_TRUE(fs::exists(controller_->invalidDirectory() + "/aaaa0001.cls"));
    EXPECT_EQ(count(controller_->sendableDirectory()), 0u);
    EXPECT_TRUE(waits().empty());
}

TEST_F(ControllerFixture, FailedUploadsRetryOnAGrowingIntervalThenReset) {
    VirtualClock clock;
    service_.setReportStatus(500);
    writeRecord();
    controller_->beginStartupFlowAfterDelay(0);
    // The wait doubles from 10 s and stops at 300: 160 doubled is 320, so it becomes 300.
    const std::vector<double> expected{10, 20, 40, 80, 160, 300, 300};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return waits().size() == i + 1; })) << "retry " << i;
        EXPECT_EQ(waits()[i], expected[i]);
        EXPECT_EQ(service_.uploads().size(), i + 1);
        // Each wait is moved past on the virtual clock, which lets the next retry run.
        clock.advance(expected[i]);
    }
    // The retry after the last one failed too, and waits its 300 s.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return waits().size() == expected.size() + 1; }));
    EXPECT_EQ(waits().back(), 300);
    EXPECT_EQ(service_.uploads().size(), expected.size() + 1);
    // Each retry loaded the settings again first.
    EXPECT_EQ(service_.settingsRequests().size(), expected.size() + 1);

    // Once an upload succeeds the report leaves sendable, the interval goes back to 10, and no
    // further wait is scheduled.
    service_.setReportStatus(201);
    clock.advance(300);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return count(controller_->sendableDirectory()) == 0; }));
    EXPECT_EQ(controller_->retryInterval(), 10u);
    EXPECT_EQ(waits().size(), expected.size() + 1);
}

TEST_F(ControllerFixture, SettingsFailureRetriesAfterTenMinutesWithoutADuplicateLoad) {
    VirtualClock clock;
    // A failed settings load schedules one 600-second retry.
    service_.setSettingsStatus(500);
    writeRecord();
    controller_->beginStartupFlowAfterDelay(0);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return controller_->isRetrying(); }));
    // A load asked for while that retry waits sends no request of its own and leaves the retry
    // pending.
    controller_->loadSettings(nullptr);  // e.g. the hourly refresh, while a retry waits
    EXPECT_TRUE(controller_->isRetrying());
    EXPECT_EQ(service_.settingsRequests().size(), 1u);
    EXPECT_EQ(waits(), std::vector<double>{600});

    service_.setSettingsStatus(200);
    // At 599 s nothing may fire; the retry comes only at the full 600.
    clock.advance(599);
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return service_.settingsRequests().size() > 1; }, 0.3));
    clock.advance(1);
    // The retry keeps the first load's completion: processing and upload follow.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !service_.uploads().empty(); }));
    EXPECT_EQ(service_.settingsRequests().size(), 2u);
}

TEST_F(ControllerFixture, OversizedRecordIsReplacedByItsSizeMarkerAndSentAsInvalid) {
    const std::string path = directory() + "/bbbb0002.clsrecord";
    // 2097152 bytes, that is 2 MiB. Such a record is not converted; a text marker with its size is
    // sent in its place, with the invalid-session header.
    std::ofstream(path) << std::string(2097152, 'x');
    controller_->beginStartupFlowAfterDelay(0);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !service_.uploads().empty(); }));
    const auto upload = service_.uploads()[0];
    EXPECT_EQ(upload.headers.value("X-CRASHWATCH-INVALID-SESSION"), "1");
    const auto parts = parseMultipart(upload.body);
    ASSERT_NE(findPart(parts, "report[file]"), nullptr);
    EXPECT_EQ(findPart(parts, "report[file]")->body, "Original file size: 2097152\n");
    // After being sent, the marker does not stay in the invalid folder.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return count(controller_->invalidDirectory()) == 0; }));
}

TEST_F(ControllerFixture, InterruptedRunLeavesNothingBehind) {
    // A run that ended while converting: its record still sits in "processing".
    writeRecordLines(controller_->processingDirectory() + "/cccc0003.clsrecord", sampleRecordLines());
    writeRecord("dddd0004");
    controller_->beginStartupFlowAfterDelay(0);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return service_.uploads().size() == 2; }));
    std::set<std::string> sent;
    for (const auto& upload : service_.uploads()) {
        const auto parts = parseMultipart(upload.body);
        sent.insert(findPart(parts, "report[file]")->fileName + (upload.headers.contains("X-CRASHWATCH-INVALID-SESSION") ? " invalid" : ""));
    }
    EXPECT_EQ(sent, (std::set<std::string>{"cccc0003.clsrecord invalid", "dddd0004.cls"}));
}

TEST_F(ControllerFixture, PermissionPromptButtonsDoWhatTheySay) {
    struct Case {
        const char* name;
        long tapped;
        bool uploaded;
        bool alwaysRecorded;
    };
    const std::array cases{
        Case{"Don't Send deletes the reports", 0, false, false},
        Case{"Send uploads once", 1, true, false},
        Case{"Always Send uploads and remembers", 2, true, true},
    };
    Value settings = service_.defaultSettings();
    // The service keeps these settings across startFresh, since service_ is not rebuilt.
    settings.set("prompt", Value::dictionary({{"enabled", Value(true)}, {"show_always_send_button", Value(true)}}));
    service_.setSettings(settings);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        startFresh();
        const std::size_t uploadsBefore = service_.uploads().size();
        const std::size_t alertsBefore = presenter_->alertCount();
        writeRecord();
        controller_->beginStartupFlowAfterDelay(0);
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return presenter_->alertCount() == alertsBefore + 1; }));
        const CWPermissionAlert alert = presenter_->alerts.back();
        EXPECT_EQ(alert.title, "Send Crash Report?");
        EXPECT_EQ(alert.message, "Looks like we crashed! Please help us fix the problem by sending a crash report.");
        EXPECT_EQ(alert.cancelButtonTitle, "Don't Send");
        EXPECT_EQ(alert.otherButtonTitles, (std::vector<std::string>{"Send", "Always Send"}));
        // While the prompt is up, the converted report waits in prepared.
        EXPECT_EQ(count(controller_->preparedDirectory()), 1u);

        presenter_->clicked(row.tapped);
        if (row.uploaded) {
            EXPECT_TRUE(spinMainRunLoopUntil([&] { return service_.uploads().size() == uploadsBefore + 1; }));
        }
        // Whatever was tapped, both folders end up empty: sent or deleted.
        ASSERT_TRUE(spinMainRunLoopUntil([&] {
            return count(controller_->preparedDirectory()) == 0 && count(controller_->sendableDirectory()) == 0;
        }));
        EXPECT_EQ(service_.uploads().size(), uploadsBefore + (row.uploaded ? 1 : 0));
        // Only the third button stores the always-send choice.
        EXPECT_EQ(CWSettings::userDesiresReportsAlwaysBeSent(), row.alwaysRecorded);
    }
}

TEST(CWSDKController, EndpointDefaultsToHTTPSAndTheEnvironmentMayNameAnother) {
    ::unsetenv("CrashwatchAPIEndpoint");
    // Resets the bundle as well, so the environment variable is the only thing that can change the
    // endpoint.
    NSBundle::resetMainBundleForTesting();
    EXPECT_TRUE(CWSDKController::APIEndpoint().starts_with("https://"));
    ::setenv("CrashwatchAPIEndpoint", "http://127.0.0.1:9/", 1);
    EXPECT_EQ(CWSDKController::APIEndpoint(), "http://127.0.0.1:9/");
    ::unsetenv("CrashwatchAPIEndpoint");
}

TEST_F(ControllerFixture, RecordedAlwaysSendSkipsThePrompt) {
    Value settings = service_.defaultSettings();
    settings.set("prompt", Value::dictionary({{"enabled", Value(true)}}));
    service_.setSettings(settings);
    // A stored always-send choice lets the report go out with the prompt enabled and no alert
    // shown.
    CWSettings::setUserDesiresReportsAlwaysBeSent(true);
    writeRecord();
    controller_->beginStartupFlowAfterDelay(0);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !service_.uploads().empty(); }));
    EXPECT_EQ(presenter_->alertCount(), 0u);
}
