#include "analytics/MTDispatcher.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

#include "tests/analytics/CollectionServer.h"
#include "tests/analytics/LogCapture.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/VirtualClock.h"

namespace {

class MTDispatcherTest : public ::testing::Test {
protected:
    TemporaryHome home;
    std::string path = home.path() + "/appmetrics-v2.sql";
    LogCapture log;
    CollectionServer server;

    void SetUp() override { MTDispatcher::setConnectivityResumeDelay(1.0); }

    std::shared_ptr<MTDispatcher> make(double interval) {
        std::shared_ptr<NSError> error;
        auto dispatcher = MTDispatcher::dispatcherWithDatastorePath(path, interval, &error);
        EXPECT_TRUE(dispatcher) << (error ? error->description() : "");
        return dispatcher;
    }

    static MTHitParameters hit(const std::string& label) { return {{"t", "event"}, {"el", label}, {"tid", "UA-1"}}; }

    static bool stored(MTDispatcher& dispatcher, int64_t count) {
        return spinMainRunLoopUntil([&] { return dispatcher.dataStore()->hitCount() == count; });
    }
    bool arrived(std::size_t count) {
        return spinMainRunLoopUntil([&] { return server.requestCount() >= count; });
    }
};

}  // namespace

TEST_F(MTDispatcherTest, ImmediateIntervalSendsEveryHitOnceOldestFirst) {
    auto dispatcher = make(0);
    for (const char* label : {"one", "two", "three"}) dispatcher->queueDispatch(hit(label), server.collectUrl());
    ASSERT_TRUE(arrived(3));
    ASSERT_TRUE(stored(*dispatcher, 0));
    auto hits = server.hits();
    ASSERT_EQ(hits.size(), 3u);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hits[i].parameters.at("el"), (std::array<const char*, 3>{"one", "two", "three"}[i]));
        EXPECT_TRUE(hits[i].parameters.count("ht"));
        EXPECT_EQ(hits[i].body.substr(hits[i].body.rfind('&') + 1, 2), "z=");  // the cache buster goes last
    }
    uint64_t first = std::stoull(hits[0].parameters.at("z"));
    EXPECT_EQ(std::stoull(hits[1].parameters.at("z")), first + 1);
    EXPECT_EQ(std::stoull(hits[2].parameters.at("z")), first + 2);
}

TEST_F(MTDispatcherTest, NegativeIntervalWaitsForDispatchThenDrainsTheQueue) {
    auto dispatcher = make(-1);
    for (const char* label : {"a", "b", "c"}) dispatcher->queueDispatch(hit(label), server.collectUrl());
    ASSERT_TRUE(stored(*dispatcher, 3));
    EXPECT_EQ(server.requestCount(), 0u);
    dispatcher->dispatch();
    ASSERT_TRUE(arrived(3));
    ASSERT_TRUE(stored(*dispatcher, 0));
}

TEST_F(MTDispatcherTest, PositiveIntervalSendsOnItsTimer) {
    VirtualClock clock;
    auto dispatcher = make(120);
    dispatcher->queueDispatch(hit("timed"), server.collectUrl());
    ASSERT_TRUE(stored(*dispatcher, 1));
    clock.advance(119);
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return server.requestCount() > 0; }, 0.2));
    clock.advance(1);
    ASSERT_TRUE(arrived(1));
    ASSERT_TRUE(stored(*dispatcher, 0));
}

TEST_F(MTDispatcherTest, UnavailableServerIsRetriedFiveTimesThenTheHitIsGivenUp) {
    MTSetDebugEnabled(true);
    auto dispatcher = make(0);
    server.scriptStatuses({503, 503, 503, 503, 503, 200});
    dispatcher->queueDispatch(hit("late success"), server.collectUrl());
    ASSERT_TRUE(arrived(6));
    ASSERT_TRUE(stored(*dispatcher, 0));
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return log.count("(5 retries).") == 1; }));
    EXPECT_EQ(log.count("Successfully dispatched hit /MTHit/p1 (5 retries)."), 1);

    server.scriptStatuses({503, 503, 503, 503, 503, 503, 200});
    dispatcher->queueDispatch(hit("never"), server.collectUrl());
    ASSERT_TRUE(arrived(12));
    ASSERT_TRUE(stored(*dispatcher, 0));
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return log.contains("Giving up on hit /MTHit/p2 (5 retries)."); }));
    EXPECT_EQ(server.requestCount(), 12u);
    MTSetDebugEnabled(false);
}

TEST_F(MTDispatcherTest, OtherFailingStatusesAreGivenUpAtOnce) {
    struct Row {
        const char* name;
        int status;
    };
    const std::array<Row, 2> rows{{{"not found", 404}, {"server error", 500}}};
    auto dispatcher = make(0);
    std::size_t sent = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.scriptStatuses({row.status});
        dispatcher->queueDispatch(hit(row.name), server.collectUrl());
        ASSERT_TRUE(arrived(++sent));
        ASSERT_TRUE(stored(*dispatcher, 0));
        EXPECT_EQ(server.requestCount(), sent);
    }
}

TEST_F(MTDispatcherTest, ConnectionLostMidAnswerIsRetriedAtOnce) {
    MTSetDebugEnabled(true);
    LoopbackHTTPServer cutting;
    std::atomic<int> answered{0};
    cutting.route("/collect", [&](const RecordedRequest&) {
        // The first answer breaks off after its headers.
        return ++answered == 1 ? ScriptedReply{.body = "ok", .closeAfterBodyBytes = 0} : ScriptedReply{};
    });
    auto dispatcher = make(0);
    dispatcher->queueDispatch(hit("resent"), cutting.URL("/collect"));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return cutting.requestCount() == 2; }));
    ASSERT_TRUE(stored(*dispatcher, 0));
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return log.contains("Successfully dispatched hit /MTHit/p1 (1 retries)."); }));
    EXPECT_EQ(log.count("Will retry hit /MTHit/p1."), 1);
    EXPECT_NE(cutting.requests()[1].body.find("el=resent"), std::string::npos);
    MTSetDebugEnabled(false);
}

TEST_F(MTDispatcherTest, RefusedConnectionKeepsTheHitWithoutHammeringAndSendsItOnceLater) {
    MTSetDebugEnabled(true);
    VirtualClock clock;
    const int port = CollectionServer::unusedPort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/collect";
    auto dispatcher = make(0);
    dispatcher->queueDispatch(hit("patient"), url);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return log.contains("Connectivity to 127.0.0.1 reestablished..."); }));
    // Reachable again, but the pause before the next try has not passed.
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return log.count("Connectivity to 127.0.0.1 lost...") > 1; }, 0.3));
    EXPECT_EQ(dispatcher->dataStore()->hitCount(), 1);

    clock.advance(1);  // the second try is refused too; the pause doubles
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return log.count("Connectivity to 127.0.0.1 reestablished...") == 2; }));
    EXPECT_EQ(log.count("dispatch error"), 0);  // the lines end with the error, not this text
    EXPECT_EQ(log.count("Connectivity to 127.0.0.1 lost..."), 2);

    CollectionServer revived(port);
    ASSERT_EQ(revived.port(), port);
    clock.advance(1);
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return revived.requestCount() > 0; }, 0.2));
    clock.advance(1);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return revived.requestCount() == 1; }));
    ASSERT_TRUE(stored(*dispatcher, 0));
    EXPECT_EQ(revived.hits()[0].parameters.at("el"), "patient");
    MTSetDebugEnabled(false);
}

TEST_F(MTDispatcherTest, HitsOlderThanThirtyDaysAreDroppedUnsent) {
    auto dispatcher = make(-1);
    const double realNow = NSDate::now().timeIntervalSinceReferenceDate();
    for (auto [days, label] : {std::pair{31, "stale"}, std::pair{29, "old but fresh"}}) {
        NSDate::setClockForTesting([=] { return realNow - days * 86400.0; });
        dispatcher->queueDispatch(hit(label), server.collectUrl());
        NSDate::setClockForTesting(nullptr);
    }
    ASSERT_TRUE(stored(*dispatcher, 2));
    dispatcher->dispatch();
    ASSERT_TRUE(arrived(1));
    ASSERT_TRUE(stored(*dispatcher, 0));
    ASSERT_EQ(server.requestCount(), 1u);
    auto sent = server.hits()[0];
    EXPECT_EQ(sent.parameters.at("el"), "old but fresh");
    EXPECT_GE(std::stoll(sent.parameters.at("qt")), 29LL * 86400 * 1000);
}

TEST_F(MTDispatcherTest, StoredHitsAndTheClientIdSurviveARestart) {
    std::string clientId;
    {
        auto dispatcher = make(-1);
        clientId = dispatcher->clientId();
        dispatcher->queueDispatch(hit("before"), server.collectUrl());
        dispatcher->queueDispatch(hit("restart"), server.collectUrl());
        ASSERT_TRUE(stored(*dispatcher, 2));
        dispatcher->waitAndRelease();
    }
    EXPECT_EQ(server.requestCount(), 0u);
    auto restarted = make(0);  // a stored queue is sent as soon as the dispatcher exists
    EXPECT_EQ(restarted->clientId(), clientId);
    ASSERT_TRUE(arrived(2));
    ASSERT_TRUE(stored(*restarted, 0));
    EXPECT_EQ(server.hits()[0].parameters.at("el"), "before");
    EXPECT_EQ(server.hits()[1].parameters.at("el"), "restart");
}

TEST_F(MTDispatcherTest, OptingOutDeletesStoredHitsAndDropsNewOnes) {
    auto dispatcher = make(-1);
    dispatcher->queueDispatch(hit("kept"), server.collectUrl());
    ASSERT_TRUE(stored(*dispatcher, 1));
    dispatcher->setOptOut(true);
    ASSERT_TRUE(stored(*dispatcher, 0));
    dispatcher->queueDispatch(hit("dropped"), server.collectUrl());
    dispatcher->setOptOut(false);
    dispatcher->queueDispatch(hit("after"), server.collectUrl());
    ASSERT_TRUE(stored(*dispatcher, 1));
    dispatcher->dispatch();
    ASSERT_TRUE(arrived(1));
    EXPECT_EQ(server.hits()[0].parameters.at("el"), "after");
    {
        auto reopened = MTDataStore::dataStoreWithPath(path);
        EXPECT_EQ(reopened->propertyForName("OptOut", false)->number(), 0);
    }
}

TEST_F(MTDispatcherTest, RetriesOnlyForTransientFailures) {
    struct Row {
        const char* name;
        long errorCode;  // 0: no error
        long status;
        bool retry;
    };
    const std::array<Row, 9> rows{{
        {"timed out", -1001, -1, true},
        {"connection lost", -1005, -1, true},
        {"other loading error", -1011, -1, false},
        {"request timeout status", 0, 408, true},
        {"service unavailable", 0, 503, true},
        {"gateway timeout", 0, 504, true},
        {"server error", 0, 500, false},
        {"not found", 0, 404, false},
        {"no response", 0, -1, false},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto error = row.errorCode ? NSError::errorWithDomain(NSURLErrorDomain, row.errorCode) : nullptr;
        EXPECT_EQ(MTDispatcher::shouldRetry(error, row.status), row.retry);
    }
}

TEST_F(MTDispatcherTest, OnlyTheMainThreadMakesADispatcher) {
    std::shared_ptr<NSError> error;
    std::shared_ptr<MTDispatcher> made;
    std::thread([&] { made = MTDispatcher::dispatcherWithDatastorePath(path, 0, &error); }).join();
    EXPECT_FALSE(made);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "Dispatcher must be initialized on main thread.");
}
