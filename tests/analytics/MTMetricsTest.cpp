#include "analytics/MTMetrics.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/analytics/LogCapture.h"
#include "tests/support/TemporaryHome.h"

namespace {

// The facade is one per process: each test starts it afresh under its own home.
class MTMetricsTest : public ::testing::Test {
protected:
    TemporaryHome home;
    LogCapture log;
    std::shared_ptr<MTMetrics> metrics = MTMetrics::sharedInstance();

    void SetUp() override {
        metrics->reset();
        MTMetrics::setBundleInfoProvider([] {
            return Value::dictionary({{"CFBundleName", "Quindara"}, {"CFBundleShortVersionString", "3.0"}});
        });
    }
    void TearDown() override {
        metrics->reset();
        MTMetrics::setBundleInfoProvider(nullptr);
    }
};

}  // namespace

TEST_F(MTMetricsTest, OneTrackerPerTrimmedIdAndTheFirstIsTheDefault) {
    EXPECT_EQ(metrics->defaultTracker(), nullptr);
    auto first = metrics->trackerWithTrackingId("UA-1");
    ASSERT_TRUE(first);
    EXPECT_EQ(metrics->trackerWithTrackingId("  UA-1\n"), first);
    auto second = metrics->trackerWithTrackingId("UA-2");
    EXPECT_NE(second, first);
    EXPECT_EQ(metrics->defaultTracker(), first);
    EXPECT_EQ(first->appName(), "Quindara");
    EXPECT_EQ(first->appVersion(), "3.0");
    EXPECT_EQ(first->clientId(), metrics->clientId());
    EXPECT_EQ(metrics->dispatchInterval(), 120.0);
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/Library/appmetrics-v2.sql"));

    first->close();
    EXPECT_EQ(metrics->defaultTracker(), nullptr);
    EXPECT_NE(metrics->trackerWithTrackingId("UA-1"), first);
}

TEST_F(MTMetricsTest, RefusesEmptyIdsAndNamelessApplications) {
    EXPECT_EQ(metrics->trackerWithTrackingId(" \t"), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Null or empty application tracking id supplied. Cannot create tracker."));
    MTMetrics::setBundleInfoProvider([] { return Value::dictionary({{"CFBundleIdentifier", "com.quindara.app"}}); });
    auto tracker = metrics->trackerWithTrackingId("UA-3");
    ASSERT_TRUE(tracker);
    EXPECT_EQ(tracker->appName(), "com.quindara.app");
    MTMetrics::setBundleInfoProvider([] { return Value::dictionary(); });
    EXPECT_EQ(metrics->trackerWithTrackingId("UA-4"), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Cannot create tracker: could not load application name or identifier."));
}

TEST_F(MTMetricsTest, ResetForgetsTrackersAndTheDispatcher) {
    auto tracker = metrics->trackerWithTrackingId("UA-1");
    auto dispatcher = metrics->dispatcher();
    ASSERT_TRUE(dispatcher);
    metrics->reset();
    EXPECT_EQ(metrics->defaultTracker(), nullptr);
    EXPECT_EQ(metrics->dispatcher(), nullptr);
    auto again = metrics->trackerWithTrackingId("UA-1");
    EXPECT_NE(again, tracker);
    EXPECT_NE(metrics->dispatcher(), dispatcher);
    EXPECT_EQ(metrics->defaultTracker(), again);
}

TEST_F(MTMetricsTest, SwitchesNeedTheMainThreadForTheirFirstDispatcher) {
    metrics->reset();
    bool optOut = true;
    std::thread([&] { optOut = metrics->optOut(); }).join();
    EXPECT_FALSE(optOut);
    EXPECT_TRUE(log.mentions("ERROR: Cannot get optOpt - dispatcher initialization failed: "));
    metrics->setOptOut(true);  // on the main thread: the dispatcher is made
    EXPECT_TRUE(metrics->optOut());
    metrics->setOptOut(false);
}
