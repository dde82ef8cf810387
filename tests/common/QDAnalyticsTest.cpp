// What the content model's failures and outcomes become as stored hits, with
// a real tracker as the default one and a dispatcher that only stores.
#include "common/QDAnalytics.h"

#include <gtest/gtest.h>

#include "analytics/MTHit.h"
#include "analytics/MTMetrics.h"
#include "analytics/MTTrackerImpl.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSString.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"

namespace {

// Installs a fresh tracker as the shared metrics instance's default before each test, backed by a
// dispatcher whose hits stay in its data store, so tests can read them back.
class QDAnalyticsTest : public ::testing::Test {
protected:
    TemporaryHome home;
    std::shared_ptr<MTDispatcher> dispatcher;
    std::shared_ptr<MTTrackerImpl> tracker;

    void SetUp() override {
        dispatcher = MTDispatcher::dispatcherWithDatastorePath(std::nullopt, -1);  // sends only when asked
        ASSERT_TRUE(dispatcher);
        tracker = MTTrackerImpl::trackerWithDispatcher(dispatcher, "UA-TEST-1", "Quindara", std::nullopt);
        ASSERT_TRUE(tracker);
        MTMetrics::sharedInstance()->setDefaultTracker(tracker);
    }
    void TearDown() override {
        // Clearing the default first means the shared instance no longer points at this test's
        // tracker once the dispatcher is released.
        MTMetrics::sharedInstance()->setDefaultTracker(nullptr);
        if (dispatcher)
            dispatcher->waitAndRelease();
    }

    // The stored hits' parameters, oldest first, once `count` are stored.
    std::vector<MTHitParameters> storedHits(int64_t count) {
        // Hits reach the store asynchronously, so the main run loop is spun until at least count
        // are stored. The test below relies on fetchHitsWithLimit(0) returning every stored hit,
        // since it checks the exact size.
        EXPECT_TRUE(spinMainRunLoopUntil([&] { return dispatcher->dataStore()->hitCount() >= count; }));
        std::vector<MTHitParameters> hits;
        auto stored = dispatcher->dataStore()->fetchHitsWithLimit(0);
        EXPECT_TRUE(stored);
        for (const auto& hit : stored.value_or(std::vector<std::shared_ptr<MTHit>>{}))
            hits.push_back(hit->parameters().value_or(MTHitParameters{}));
        return hits;
    }
};

}  // namespace

TEST_F(QDAnalyticsTest, AServersHugeRefusalTextEndsInABoundedHit) {
    // 10 << 20 is 10,485,760 characters of description, far more than any hit field keeps.
    std::string serverText(10u << 20, 'x');
    QDAnalyticsSendException(
        NSError::errorWithDomain("QDError", 7, Value::dictionary({{NSLocalizedDescriptionKey, serverText}})));
    QDAnalyticsSendException(nullptr);  // nothing to describe: no hit
    QDAnalyticsSendEvent("PostFavorited");
    // Only two hits are awaited, because the null error adds none; the event is therefore the
    // second hit.
    auto hits = storedHits(2);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].at("t"), "exception");
    // exf 0 marks the exception as non-fatal.
    EXPECT_EQ(hits[0].at("exf"), "0");
    // The description is "domain code: text" cut to 150 characters. "QDError 7: " takes 11 of
    // them, leaving 139 of the server's x's.
    EXPECT_EQ(hits[0].at("exd"), "QDError 7: " + std::string(139, 'x'));
    EXPECT_EQ(NSString::length(hits[0].at("exd")), 150u);
    EXPECT_EQ(hits[1].at("t"), "event");
    EXPECT_EQ(hits[1].at("ec"), "events");
    EXPECT_EQ(hits[1].at("ea"), "PostFavorited");
}
