/*
 * Exercises MTMetrics, the process-wide facade. It hands out one tracker per trimmed tracking id
 * and keeps the first as the default. It makes a shared dispatcher when needed, backed by a
 * database file under the home directory. Trackers take their app name and version from a
 * replaceable bundle-info provider and are built by a replaceable factory that receives the
 * dispatcher. The shared instance outlives each test, so SetUp and TearDown reset it and TearDown
 * restores the factory and provider.
 */
#include "analytics/MTMetrics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "analytics/MTTrackerImpl.h"
#include "analytics/MTTrackerState.h"
#include "tests/analytics/LogCapture.h"
#include "tests/support/TemporaryHome.h"

namespace {

// The facade is one per process: each test starts it afresh under its own home.
class MTMetricsTest : public ::testing::Test {
protected:
    // The database file is checked under home.path(), so each test writes its own copy.
    TemporaryHome home;
    LogCapture log;
    std::shared_ptr<MTMetrics> metrics = MTMetrics::sharedInstance();
    // Captured before any test swaps the factory, so that TearDown can put it back.
    MTTrackerFactory defaultFactory = metrics->trackerImplClass();

    void SetUp() override {
        metrics->reset();
        // Trackers take CFBundleName as appName and CFBundleShortVersionString as appVersion.
        MTMetrics::setBundleInfoProvider([] {
            return Value::dictionary({{"CFBundleName", "Quindara"}, {"CFBundleShortVersionString", "3.0"}});
        });
    }
    void TearDown() override {
        metrics->reset();
        metrics->setTrackerImplClass(defaultFactory);
        MTMetrics::setBundleInfoProvider(nullptr);
    }
};

// Records the arguments the facade hands to the tracker factory, so the test can compare them.
struct FactoryCall {
    std::shared_ptr<MTDispatcher> dispatcher;
    std::string trackingId;
    std::string appName;
    std::optional<std::string> appVersion;
};

}  // namespace

TEST_F(MTMetricsTest, OneTrackerPerTrimmedIdAndTheFirstIsTheDefault) {
    EXPECT_EQ(metrics->defaultTracker(), nullptr);
    auto first = metrics->trackerWithTrackingId("UA-1");
    ASSERT_TRUE(first);
    // Surrounding spaces and the newline are trimmed before lookup, so this finds the same
    // tracker.
    EXPECT_EQ(metrics->trackerWithTrackingId("  UA-1\n"), first);
    auto second = metrics->trackerWithTrackingId("UA-2");
    EXPECT_NE(second, first);
    EXPECT_EQ(metrics->defaultTracker(), first);
    EXPECT_EQ(first->appName(), "Quindara");
    EXPECT_EQ(first->appVersion(), "3.0");
    EXPECT_EQ(first->clientId(), metrics->clientId());
    // Without any setting, the dispatch interval reads 120.
    EXPECT_EQ(metrics->dispatchInterval(), 120.0);
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/Library/appmetrics-v2.sql"));

    // Closing removes the tracker and clears the default, so the next request for "UA-1" builds a
    // new tracker.
    first->close();
    EXPECT_EQ(metrics->defaultTracker(), nullptr);
    EXPECT_NE(metrics->trackerWithTrackingId("UA-1"), first);
}

TEST_F(MTMetricsTest, RefusesEmptyIdsAndNamelessApplications) {
    // An id of only whitespace trims to empty and is refused with an ERROR line.
    EXPECT_EQ(metrics->trackerWithTrackingId(" \t"), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Null or empty application tracking id supplied. Cannot create tracker."));
    // With no CFBundleName, the bundle identifier becomes the app name.
    MTMetrics::setBundleInfoProvider([] { return Value::dictionary({{"CFBundleIdentifier", "com.quindara.app"}}); });
    auto tracker = metrics->trackerWithTrackingId("UA-3");
    ASSERT_TRUE(tracker);
    EXPECT_EQ(tracker->appName(), "com.quindara.app");
    // With neither a name nor an identifier, no tracker is made.
    MTMetrics::setBundleInfoProvider([] { return Value::dictionary(); });
    EXPECT_EQ(metrics->trackerWithTrackingId("UA-4"), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Cannot create tracker: could not load application name or identifier."));
}

TEST_F(MTMetricsTest, ResetForgetsTrackersAndTheDispatcher) {
    auto tracker = metrics->trackerWithTrackingId("UA-1");
    auto dispatcher = metrics->dispatcher();
    ASSERT_TRUE(dispatcher);
    // reset drops the trackers, the default and the dispatcher. The next request builds a new
    // dispatcher, and its tracker becomes the default.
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
    // Off the main thread the first dispatcher cannot be made. optOut then logs an ERROR line and
    // reports false.
    std::thread([&] { optOut = metrics->optOut(); }).join();
    EXPECT_FALSE(optOut);
    EXPECT_TRUE(log.mentions("ERROR: Cannot get optOpt - dispatcher initialization failed: "));
    metrics->setOptOut(true);  // on the main thread: the dispatcher is made
    EXPECT_TRUE(metrics->optOut());
    metrics->setOptOut(false);
}

TEST_F(MTMetricsTest, TrackersAreMadeByTheTrackerClassWithTheFacadesDispatcher) {
    ASSERT_TRUE(defaultFactory);
    std::vector<FactoryCall> calls;
    metrics->setTrackerImplClass([&](const std::shared_ptr<MTDispatcher>& dispatcher, const std::string& trackingId,
                                     const std::string& appName, const std::optional<std::string>& appVersion) {
        calls.push_back({dispatcher, trackingId, appName, appVersion});
        // Forwards to the saved default factory so that a real tracker is still built.
        return defaultFactory(dispatcher, trackingId, appName, appVersion);
    });
    auto tracker = metrics->trackerWithTrackingId(" UA-5 ");
    ASSERT_TRUE(tracker);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].dispatcher, metrics->dispatcher());
    EXPECT_EQ(calls[0].trackingId, "UA-5");
    EXPECT_EQ(calls[0].appName, "Quindara");
    EXPECT_EQ(calls[0].appVersion, "3.0");
    EXPECT_EQ(metrics->trackers(), (MTTrackerDictionary{{"UA-5", tracker}}));
    EXPECT_EQ(metrics->trackerWithTrackingId("UA-5"), tracker);
    EXPECT_EQ(calls.size(), 1u);  // a kept tracker is not made again

    // A tracker made through another factory still leaves the facade when closed.
    tracker->close();
    EXPECT_TRUE(metrics->trackers().empty());
    EXPECT_EQ(metrics->defaultTracker(), nullptr);

    // A factory that returns null gives no tracker, and so does having no factory at all. Neither
    // case leaves an entry or a default behind.
    metrics->setTrackerImplClass([](auto&&...) { return std::shared_ptr<MTTracker>(); });
    EXPECT_EQ(metrics->trackerWithTrackingId("UA-6"), nullptr);
    metrics->setTrackerImplClass(nullptr);
    EXPECT_EQ(metrics->trackerWithTrackingId("UA-6"), nullptr);
    EXPECT_TRUE(metrics->trackers().empty());
    EXPECT_EQ(metrics->defaultTracker(), nullptr);
}

TEST_F(MTMetricsTest, TheTrackerDictionaryAndTheDispatcherCanBeReplaced) {
    // A dispatcher built outside the facade and installed with setDispatcher is the one new
    // trackers use. Their client id comes from it.
    auto dispatcher = MTDispatcher::dispatcherWithDatastorePath(std::nullopt, -1);
    ASSERT_TRUE(dispatcher);
    metrics->setDispatcher(dispatcher);
    auto tracker = metrics->trackerWithTrackingId("UA-7");
    ASSERT_TRUE(tracker);
    EXPECT_EQ(metrics->dispatcher(), dispatcher);
    EXPECT_EQ(tracker->clientId(), dispatcher->clientId());

    // Whatever the dictionary holds is what the facade finds.
    metrics->setTrackers({{"UA-8", tracker}});
    EXPECT_EQ(metrics->trackerWithTrackingId("UA-8"), tracker);
    EXPECT_EQ(metrics->trackers().count("UA-7"), 0u);
    // Removing looks under the tracker's own id only.
    metrics->removeTracker(*tracker);
    EXPECT_EQ(metrics->trackers().count("UA-8"), 1u);
    // The default is cleared even though the entry under "UA-8" stays.
    EXPECT_EQ(metrics->defaultTracker(), nullptr);

    // With the dispatcher set to null, the next tracker request makes a new one instead of reusing
    // the old one.
    metrics->setDispatcher(nullptr);
    ASSERT_TRUE(metrics->trackerWithTrackingId("UA-9"));
    EXPECT_NE(metrics->dispatcher(), nullptr);
    EXPECT_NE(metrics->dispatcher(), dispatcher);
    dispatcher->waitAndRelease();
}

TEST_F(MTMetricsTest, UpdatingAdsParametersOnlyMakesSureOfTheDispatcher) {
    auto state = MTTrackerState::trackerStateWithTrackingId("UA-1", "client", "Quindara", std::nullopt);
    ASSERT_TRUE(state);
    auto info = Value::dictionary({{"adUnit", "grid"}});
    metrics->setAdsInfo(info);
    metrics->reset();
    EXPECT_TRUE(metrics->adMobParameters().isNull());  // reset forgets the ads information

    // Off the main thread the dispatcher cannot be made: one ERROR line, nothing else.
    std::thread([&] { metrics->updateAdsParameters(*state); }).join();
    EXPECT_TRUE(log.mentions("ERROR: Cannot update Ads parameters - dispatcher initialization failed: "));
    EXPECT_EQ(metrics->dispatcher(), nullptr);

    auto tracker = metrics->trackerWithTrackingId("UA-1");
    ASSERT_TRUE(tracker);
    metrics->setAdsInfo(info);
    auto dispatcher = metrics->dispatcher();
    metrics->setDispatcher(nullptr);
    // With the dispatcher removed, this call makes a new one but leaves the trackers and the
    // default as they were.
    metrics->updateAdsParameters(*state);
    EXPECT_NE(metrics->dispatcher(), nullptr);
    EXPECT_NE(metrics->dispatcher(), dispatcher);
    EXPECT_EQ(metrics->defaultTracker(), tracker);
    EXPECT_EQ(metrics->trackers(), (MTTrackerDictionary{{"UA-1", tracker}}));
    // The ads info set before the call is what both accessors return.
    EXPECT_EQ(metrics->adMobParameters(), info);
    EXPECT_EQ(metrics->adMobInfo(), info);
    dispatcher->waitAndRelease();
}
