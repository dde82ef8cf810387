/*
 * Checks how reachability flags map to a status number and how a checker reports changes to its
 * delegate. The flag table calls statusForFlags directly for each row. The lifecycle test swaps
 * the system calls for a FakeApi table, starts the checker, fires the captured callback by hand,
 * then stops it. The order matters because the checker refuses a new API table while it is
 * running. The last test uses the real API on the loopback address and spins the main run loop
 * until the delegate hears something.
 */
#include "analytics/MTReachabilityChecker.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/analytics/LogCapture.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Delegate that appends every status it is told, so a test can compare the whole sequence of
// reported changes.
struct Recorder : MTReachabilityDelegate {
    std::vector<int> statuses;
    void reachabilityStatusChanged(MTReachabilityChecker&, int status) override { statuses.push_back(status); }
};

// A table whose callback the test calls by hand.
struct FakeApi {
    // Holds the callback the checker registers through the table's second entry; the test calls it
    // to stand in for a flags change.
    std::function<void(uint32_t)> callback;
    // Schedule calls minus unschedule calls: the third entry increments it and reports success,
    // the fourth decrements it, so 1 after start and 0 after stop.
    int scheduled = 0;
    // The lambdas capture this, so the FakeApi must outlive any checker holding the table; the
    // first entry hands back a dummy reference for any host.
    MTReachabilityApi table() {
        return {[](const std::string&) { return std::make_shared<int>(0); },
                [this](const MTReachabilityApi::Reference&, std::function<void(uint32_t)> cb) {
                    callback = std::move(cb);
                    return true;
                },
                [this](const MTReachabilityApi::Reference&) { return ++scheduled > 0; },
                [this](const MTReachabilityApi::Reference&) { --scheduled; },
                [](const MTReachabilityApi::Reference&) {}};
    }
};

}  // namespace

TEST(MTReachabilityChecker, StatusFollowsTheFlags) {
    struct Row {
        const char* name;
        uint32_t flags;
        int status;
    };
    const uint32_t reachable = kMTReachabilityFlagReachable, required = kMTReachabilityFlagConnectionRequired;
    // Expected statuses: 1 when unusable, 2 for a reachable route, 3 when the cellular flag is
    // set. A required connection counts only if it comes up on traffic, or on demand without
    // intervention.
    const std::array<Row, 7> rows{{
        {"nothing", 0, 1},
        {"reachable", reachable, 2},
        {"cellular", reachable | kMTReachabilityFlagIsWWAN, 3},
        {"connection required, no automatic connection", reachable | required, 1},
        {"on demand over cellular", reachable | required | kMTReachabilityFlagConnectionOnDemand | kMTReachabilityFlagIsWWAN, 3},
        {"on demand needing intervention",
         reachable | required | kMTReachabilityFlagConnectionOnDemand | kMTReachabilityFlagIsWWAN |
             kMTReachabilityFlagInterventionRequired,
         1},
        {"on traffic", reachable | required | kMTReachabilityFlagConnectionOnTraffic, 2},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MTReachabilityChecker::statusForFlags(row.flags), row.status);
    }
}

TEST(MTReachabilityChecker, DelegateHearsOnlyChangesAndTheTableIsFixedWhileRunning) {
    LogCapture log;
    // An empty host makes create log and return no checker.
    EXPECT_EQ(MTReachabilityChecker::create({}, ""), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Invalid host specified."));
    auto recorder = std::make_shared<Recorder>();
    auto checker = MTReachabilityChecker::create(recorder, "collector.example");
    FakeApi fake;
    ASSERT_TRUE(checker->setReachabilityApi(fake.table()));
    ASSERT_TRUE(checker->start());
    EXPECT_TRUE(checker->isActive());
    EXPECT_EQ(fake.scheduled, 1);
    // Reachable gives 2, a required connection that comes up on traffic gives 2 again, and no
    // flags gives 1; the repeated 2 is not reported, so the delegate sees only 2 then 1.
    fake.callback(kMTReachabilityFlagReachable);
    fake.callback(kMTReachabilityFlagReachable | kMTReachabilityFlagConnectionRequired |
                  kMTReachabilityFlagConnectionOnTraffic);
    fake.callback(0);
    EXPECT_EQ(recorder->statuses, (std::vector<int>{2, 1}));
    EXPECT_FALSE(checker->setReachabilityApi(fake.table()));
    EXPECT_TRUE(log.contains("ERROR: Cannot change reachability API while reachability running; call stop first."));
    // Stopping unschedules, bringing the fake's count back to 0, and resets the status to 0, after
    // which a new table is accepted.
    checker->stop();
    EXPECT_FALSE(checker->isActive());
    EXPECT_EQ(checker->reachabilityStatus(), 0);
    EXPECT_EQ(fake.scheduled, 0);
    EXPECT_TRUE(checker->setReachabilityApi(fake.table()));
}

TEST(MTReachabilityChecker, LoopbackHostIsReachable) {
    auto recorder = std::make_shared<Recorder>();
    auto checker = MTReachabilityChecker::create(recorder, "127.0.0.1");
    ASSERT_TRUE(checker->start());
    // The real API answers asynchronously on the main run loop, so the test spins it until the
    // first status arrives; loopback is expected to give 2.
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return !recorder->statuses.empty(); }));
    EXPECT_EQ(recorder->statuses, (std::vector<int>{2}));
}
