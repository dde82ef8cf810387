// The whole road of a crash: a child process crashes; the next run finds
// the marker, tells the delegate, turns the record into a session report and
// uploads it to a loopback crash service, which unpacks it.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "crash/CWCrashContext.h"
#include "crash/CWCrashHelpers.h"
#include "crash/CWCrashReport.h"
#include "crash/Crashwatch.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSThread.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"
#include "tests/crash/CrashChild.h"
#include "tests/crash/CrashService.h"
#include "tests/support/RunLoopSpinning.h"

namespace fs = std::filesystem;

extern "C" {
// Because the pointer is volatile it is read at run time, so the store through it in
// crashEndToEndFault is kept and faults on the null address with SIGSEGV.
volatile int* volatile endToEndNowhere = nullptr;

// The unmangled name and the noinline attribute keep this as a frame of its own, named exactly
// "crashEndToEndFault", which the first test looks for among the crashed thread's frames in the
// uploaded report.
__attribute__((noinline)) void crashEndToEndFault() {
    *endToEndNowhere = 1;
    __asm__ volatile("");
}
}

namespace {

// Counts both detection callbacks, notes whether either ran off the main thread and keeps the
// identifier of the report it was handed. The fields are atomic because the callbacks and the
// run-loop predicate that polls them need not run on the same thread.
class RecordingDelegate : public CrashwatchDelegate {
public:
    void crashwatchDidDetectCrashDuringPreviousExecution(Crashwatch&) override {
        ++notices;
        if (!NSThread::isMainThread()) offMain = true;
    }
    void crashwatchDidDetectCrashDuringPreviousExecution(Crashwatch&, const std::shared_ptr<CWCrashReport>& report) override {
        ++reports;
        if (!NSThread::isMainThread()) offMain = true;
        // The identifier is copied only when both the report and its identifier are present;
        // otherwise it stays empty.
        if (report && report->identifier()) identifier = *report->identifier();
    }
    std::atomic<int> notices{0};
    std::atomic<int> reports{0};
    std::atomic<bool> offMain{false};
    std::string identifier;
};

// With the error_code overload, a folder that cannot be opened yields the end iterator, so a
// missing folder counts as 0 entries, the same as an empty one.
std::size_t entries(const std::string& folder) {
    std::error_code error;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder, error), fs::directory_iterator()));
}

class CrashReportEndToEnd : public CrashChild {
protected:
    // In the threadsafe style the child reruns this fixture from the start. The service is made
    // only in the parent; the child inherits CrashwatchAPIEndpoint through the environment, so its
    // uploads reach the parent's server, which the parent inspects afterwards.
    void SetUp() override {
        CrashChild::SetUp();
        if (IsSkipped()) return;
        if (!InDeathTestChild()) {
            // Setting the endpoint before any EXPECT_EXIT is what lets the children see it.
            service_ = std::make_unique<CrashService>();
            ::setenv("CrashwatchAPIEndpoint", service_->baseURL().c_str(), 1);
        }
    }
    // Resets the switches the tests set, so a later test in this process starts with submission
    // off and capture at its default.
    void TearDown() override {
        ::unsetenv("CrashwatchAPIEndpoint");
        ::setenv("CrashSubmission", "0", 1);
        ::unsetenv("CrashReporting");
        CrashChild::TearDown();
    }

    // Stays null in the death-test child; only the parent reads it.
    std::unique_ptr<CrashService> service_;
};

}  // namespace

TEST_F(CrashReportEndToEnd, NextRunReportsTheCrashToTheService) {
    ::setenv("CrashSubmission", "1", 1);
    // First child: the reporter is armed, a user name is set, then the null store kills the
    // process, leaving a record and the marker behind.
    EXPECT_EXIT(
        {
            startReporter();
            Crashwatch::sharedInstance()->setUserName(Value("ann"));
            crashEndToEndFault();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // The parent shares the child's home folder, so it sees the files the dead child wrote.
    ASSERT_TRUE(markerExists());
    // The record's file name without extension; the upload's identifier part and the unpacked
    // session's identifier must both equal it.
    const std::string base = fs::path(recordPath()).stem();
    ASSERT_FALSE(base.empty());

    // Second child: a fresh run that must find the previous crash. Its checks travel to the parent
    // only through the exit code, so any failed condition exits with 1.
    EXPECT_EXIT(
        {
            auto delegate = std::make_shared<RecordingDelegate>();
            Crashwatch::startWithAPIKey("crash-test-key", delegate);
            auto reporter = Crashwatch::sharedInstance();
            auto controller = reporter->controller();
            const bool uploaded = spinMainRunLoopUntil(
                [&] {
                    // Done once one report has reached the delegate and the processing, prepared
                    // and sendable folders are all empty, that is, the report has left the
                    // pipeline. The wait gives up after 10 seconds.
                    return delegate->reports.load() == 1 && entries(controller->processingDirectory()) == 0 &&
                           entries(controller->preparedDirectory()) == 0 &&
                           entries(controller->sendableDirectory()) == 0;
                },
                10.0);
            const bool ok = uploaded && reporter->lastSessionWasCrash() && delegate->notices.load() == 1 &&
                            !delegate->offMain.load() && !fs::exists(reporter->crashMarkerFilePath());
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // The server recorded the child's upload in this process, so the parent can read it after the
    // child has exited.
    const auto uploads = service_->uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].headers.value("X-CRASHWATCH-API-KEY"), "crash-test-key");
    // The report travels as a multipart form; its identifier and the packed session are separate
    // named parts.
    const auto parts = parseMultipart(uploads[0].body);
    ASSERT_NE(findPart(parts, "report[identifier]"), nullptr);
    EXPECT_EQ(findPart(parts, "report[identifier]")->body, base);
    // Holds null when the bytes do not unpack as a session, which the next assertion catches.
    UnpackedSession session(findPart(parts, "report[file]")->body);
    ASSERT_NE(session.get(), nullptr);
    // The identifier is a byte field with a length and no terminator, hence the explicit length.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(session->identifier.data), session->identifier.len), base);
    EXPECT_STREQ(session->user->name, "ann");
    EXPECT_STREQ(session->app->organization->api_key, "crash-test-key");
    EXPECT_EQ(session->os->platform, CRASHWATCH__PLATFORM__LINUX);
    ASSERT_EQ(session->n_events, 1u);
    const auto* execution = session->events[0]->app->execution;
    EXPECT_STREQ(execution->signal->name, "SIGSEGV");

    // Takes the thread whose importance field is 4; if several match, the last one wins.
    const Crashwatch__Session__Event__Application__Execution__Thread* crashed = nullptr;
    for (std::size_t i = 0; i < execution->n_threads; ++i)
        if (execution->threads[i]->importance == 4) crashed = execution->threads[i];
    ASSERT_NE(crashed, nullptr);
    bool named = false;
    // At least one frame of that thread must carry the faulting function's name.
    for (std::size_t i = 0; i < crashed->n_frames; ++i)
        if (crashed->frames[i]->symbol && std::string(crashed->frames[i]->symbol) == "crashEndToEndFault") named = true;
    EXPECT_TRUE(named) << "the crashed thread's frames name the faulting function";
}

TEST_F(CrashReportEndToEnd, CaptureSwitchedOffLeavesNoRecord) {
    ::setenv("CrashReporting", "0", 1);
    // CrashReporting is 0, so the child exits with 3 if the crash context was set up anyway; that
    // exit code is not the expected SIGSEGV, and the test fails.
    EXPECT_EXIT(
        {
            startReporter();
            if (CWCrashContextIsReady()) std::exit(3);
            crashEndToEndFault();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // With capture off, the crash leaves neither a record nor a marker.
    EXPECT_TRUE(recordPath().empty());
    EXPECT_FALSE(markerExists());
}

TEST_F(CrashReportEndToEnd, SubmissionSwitchedOffAsksTheServiceNothing) {
    ::setenv("CrashSubmission", "0", 1);
    // The child exits 0 only if the reporter still counts as started with submission off.
    EXPECT_EXIT(
        {
            Crashwatch::startWithAPIKey("crash-test-key", 0.0);
            // Nothing may arrive: give a started flow ample time to show itself.
            spinMainRunLoopUntil([] { return false; }, 1.5);
            std::exit(Crashwatch::sharedInstance()->isStarted() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Counts requests on every path, including the settings GET, so no request of any kind may
    // reach the server.
    EXPECT_EQ(service_->server().requestCount(), 0u);
}

namespace {

// Answers yes for SIGSEGV and SIGSEGV only; every other signal gets false.
class SegvOnlyDelegate : public CrashwatchDelegate {
public:
    std::optional<bool> ensureDeliveryOfUnixSignal(Crashwatch&, int signal) override { return signal == SIGSEGV; }
};

}  // namespace

// The reporter is process-wide, so the delegate in place before the test is put back at the end.
TEST(CrashwatchFacade, ExceptionMaskFollowsTheDelegatesAnswers) {
    auto reporter = Crashwatch::sharedInstance();
    auto previous = reporter->delegate();
    auto segvOnly = std::make_shared<SegvOnlyDelegate>();
    reporter->setDelegate(segvOnly);
    // The mask has the value 2 with the SIGSEGV-only delegate and 0 with a plain delegate.
    EXPECT_EQ(reporter->machExceptionMask(), 2u);
    auto silent = std::make_shared<CrashwatchDelegate>();
    reporter->setDelegate(silent);
    EXPECT_EQ(reporter->machExceptionMask(), 0u);
    reporter->setDelegate(previous);
}

// The second setBoolValue replaces the first under the same key, so "flag" reads "NO". Floats are
// written with six decimals ("1.500000") and text is percent-escaped ("a b" becomes "a%20b").
TEST(CrashwatchFacade, CustomKeysAreRenderedAndReplaced) {
    Crashwatch::startWithAPIKey("test-api-key");
    auto reporter = Crashwatch::sharedInstance();
    reporter->setBoolValue(true, "flag");
    reporter->setBoolValue(false, "flag");
    reporter->setIntValue(-7, "count");
    reporter->setFloatValue(1.5f, "ratio");
    reporter->setObjectValue(Value("a b"), "text");
    std::map<std::string, std::string> stored;
    for (const auto& [key, value] : CWCrashContextCustomAttributes()) stored[key] = value;
    EXPECT_EQ(stored["flag"], "NO");
    EXPECT_EQ(stored["count"], "-7");
    EXPECT_EQ(stored["ratio"], "1.500000");
    EXPECT_EQ(stored["text"], "a%20b");
}

// Each check follows its call directly, so the orientation setter and the posted notifications
// must update the live context before they return.
TEST(CrashwatchFacade, DeviceStateFollowsTheNotifications) {
    Crashwatch::startWithAPIKey("test-api-key");
    ASSERT_TRUE(CWCrashContextIsReady());
    CWCrashLiveContext* live = CWCrashContextLive();
    auto device = UIDevice::currentDevice();
    device->setOrientation(UIDeviceOrientationLandscapeLeft);
    EXPECT_EQ(live->device.deviceOrientation.load(), static_cast<int32_t>(UIDeviceOrientationLandscapeLeft));
    device->setOrientation(UIDeviceOrientationPortrait);
    EXPECT_EQ(live->device.deviceOrientation.load(), static_cast<int32_t>(UIDeviceOrientationPortrait));

    auto center = NSNotificationCenter::defaultCenter();
    center->postNotificationName(UIApplicationDidEnterBackgroundNotification);
    EXPECT_TRUE(live->device.inBackground.load());
    center->postNotificationName(UIApplicationWillEnterForegroundNotification);
    EXPECT_FALSE(live->device.inBackground.load());
}
