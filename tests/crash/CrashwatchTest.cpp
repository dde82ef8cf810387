#include "crash/Crashwatch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSLog.h"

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
