#include "crash/Crashwatch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "crash/CWRecordReader.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSLog.h"
#include "tests/crash/CrashChild.h"

// Another library's catcher for a signal the tests never raise; exported
// under a plain name so the handler check's warning can be matched.
extern "C" void crashwatchTestForeignSysHandler(int) {}

namespace {

// The reporter is process-wide and starts only once, so tests that need it
// unstarted run in a fresh copy of this program.
class CrashwatchFreshProcess : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void startForTest() {
    Crashwatch::startWithAPIKey("test-api-key");
}

}  // namespace

TEST_F(CrashwatchFreshProcess, UserNameBeforeStartIsDropped) {
    EXPECT_EXIT(
        {
            auto reporter = Crashwatch::sharedInstance();
            reporter->setUserName(Value("ann"));
            bool dropped = !reporter->isStarted() && !reporter->userName();
            Crashwatch::startWithAPIKey("key");
            // Nothing from before the start is replayed afterwards.
            dropped = dropped && !reporter->userName();
            std::exit(dropped ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CrashwatchFreshProcess, SecondStartIsLoggedAndKeepsTheFirstKey) {
    EXPECT_EXIT(
        {
            std::vector<std::string> lines;
            Crashwatch::startWithAPIKey("first");
            NSLogSetSink([&](std::string_view line) { lines.emplace_back(line); });
            Crashwatch::startWithAPIKey("second");
            NSLogSetSink({});
            const bool ok = Crashwatch::sharedInstance()->apiKey() == "first" && lines.size() == 1 &&
                            lines[0].starts_with("[Crashwatch] startWithAPIKey: called more than once.");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Crashwatch, StartWithEmptyKeyRaises) {
    try {
        Crashwatch::startWithAPIKey("");
        FAIL() << "an empty key must raise";
    } catch (const NSException& exception) {
        EXPECT_EQ(exception.name(), "CrashwatchException");
        EXPECT_EQ(exception.reason(), "Crashwatch cannot start with the API key ''");
    }
}

TEST(Crashwatch, SharedInstanceIsOneObject) {
    EXPECT_EQ(Crashwatch::sharedInstance(), Crashwatch::sharedInstance());
}

TEST(Crashwatch, StartedReporterStoresUserNamesEscaped) {
    startForTest();
    struct Case {
        const char* name;
        Value value;
        const char* stored;
    };
    const std::array cases{
        Case{"plain text", Value("ann"), "ann"},
        Case{"space and percent", Value("ann smith 100%"), "ann%20smith%20100%25"},
        Case{"non-ASCII as UTF-8 bytes", Value("zo\xC3\xAB"), "zo%C3%AB"},
        Case{"logout stores the absent text", Value(), "(null)"},
        Case{"a number by its description", Value(42), "42"},
        Case{"an empty name", Value(""), ""},
    };
    auto reporter = Crashwatch::sharedInstance();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        reporter->setUserName(row.value);
        EXPECT_EQ(reporter->userName(), std::optional<std::string>(row.stored));
    }
}

TEST(Crashwatch, ConcurrentNamesNeverTear) {
    startForTest();
    auto reporter = Crashwatch::sharedInstance();
    const std::string a(200, 'a');
    const std::string b(200, 'b');
    reporter->setUserName(Value(a));
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([&, i] {
            for (int n = 0; n < 500; ++n) reporter->setUserName(Value(i % 2 ? a : b));
        });
    bool whole = true;
    for (int n = 0; n < 2000; ++n) {
        auto seen = reporter->userName();
        if (seen && *seen != a && *seen != b) whole = false;
    }
    for (auto& writer : writers) writer.join();
    EXPECT_TRUE(whole);
}

namespace {

// The child's start: the reporter, then a foreign catcher for SIGSYS, so the
// handler check that each deliberate crash runs first has one warning to give.
void startWithAForeignCatcher() {
    CrashChild::startReporter();
    struct sigaction foreign {};
    foreign.sa_handler = crashwatchTestForeignSysHandler;
    sigemptyset(&foreign.sa_mask);
    ::sigaction(SIGSYS, &foreign, nullptr);
}

constexpr const char* kForeignCatcherWarning =
    "\\[Crashwatch\\] Warning: sigsys handler is 'crashwatchTestForeignSysHandler'";

// The trap instruction ends the process with SIGILL on some machines and SIGTRAP on others.
bool KilledByTheTrap(int status) {
    return WIFSIGNALED(status) && (WTERMSIG(status) == SIGILL || WTERMSIG(status) == SIGTRAP);
}

}  // namespace

class CrashwatchDeliberateCrash : public CrashChild {};

TEST_F(CrashwatchDeliberateCrash, CrashChecksTheHandlersThenTrapsIntoARecord) {
    EXPECT_EXIT(
        {
            startWithAForeignCatcher();
            Crashwatch::sharedInstance()->crash();
        },
        KilledByTheTrap, kForeignCatcherWarning);
    EXPECT_TRUE(markerExists());
    Value record = readRecord();
    ASSERT_TRUE(CWRecordReader::isValid(record)) << record;
    const std::string signal = record["signal"]["name"].stringValue();
    EXPECT_TRUE(signal == "SIGILL" || signal == "SIGTRAP") << signal;
    EXPECT_EQ(record["exception"], Value::dictionary());
}

TEST_F(CrashwatchDeliberateCrash, RaisedRangeExceptionIsRecordedByTheAbortThatFollows) {
    EXPECT_EXIT(
        {
            startWithAForeignCatcher();
            // The test framework catches what escapes this statement; a frame
            // that lets nothing through ends the process at the raise instead,
            // as nothing catching it in an application would.
            []() noexcept { Crashwatch::sharedInstance()->raiseObjCException(); }();
        },
        ::testing::KilledBySignal(SIGABRT), kForeignCatcherWarning);
    EXPECT_TRUE(markerExists());
    Value record = readRecord();
    ASSERT_TRUE(CWRecordReader::isValid(record)) << record;
    EXPECT_EQ(record["signal"]["name"].stringValue(), "SIGABRT");
    EXPECT_EQ(record["exception"]["name"].stringValue(), "NSRangeException");
    EXPECT_EQ(record["exception"]["reason"].stringValue(),
              "objectAtIndex:%20index%200%20beyond%20bounds%20for%20empty%20array");
    EXPECT_GT(record["exception"]["backtrace"].count(), 0u);
}
