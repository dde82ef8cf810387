/*
 * Runs MTDispatcher end to end against loopback HTTP servers, with a store file in a temporary
 * home, captured log lines and, where timing matters, a virtual clock. The interval given to make
 * chooses the sending mode: 0 sends at once, a negative value waits for dispatch(), and a positive
 * value sends on a timer. Tests wait on the main run loop for store counts or server arrivals, and
 * they assert on exact log lines for retries, give-ups and store failures. The simulated commit
 * failure and the debug flag are process-wide, so TearDown resets both.
 */
#include "analytics/MTDispatcher.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "platform/coredata/SQLiteStore.h"
#include "platform/foundation/URLResponseLimit.h"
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

    // Both pauses are set to one second, so a later clock.advance(1) reaches the first retry, and
    // a doubled pause needs two such advances.
    void SetUp() override {
        MTDispatcher::setConnectivityResumeDelay(1.0);
        MTDispatcher::setStoreRetryDelay(1.0);
    }
    void TearDown() override {
        SQLiteStoreSimulateCommitFailure(SQLITE_OK);
        MTSetDebugEnabled(false);
    }

    // Returns null when the dispatcher cannot be made, recording a non-fatal failure with the
    // error's description. Callers that need the dispatcher ASSERT on it themselves.
    std::shared_ptr<MTDispatcher> make(double interval) {
        std::shared_ptr<NSError> error;
        auto dispatcher = MTDispatcher::dispatcherWithDatastorePath(path, interval, &error);
        EXPECT_TRUE(dispatcher) << (error ? error->description() : "");
        return dispatcher;
    }

    // Each hit carries its own "el" label, so the server side can tell which hit arrived and how
    // often.
    static MTHitParameters hit(const std::string& label) { return {{"t", "event"}, {"el", label}, {"tid", "UA-1"}}; }

    // Spins the main run loop so the dispatcher's work can proceed, until the store holds exactly
    // count hits. It returns false if spinMainRunLoopUntil gives up first.
    static bool stored(MTDispatcher& dispatcher, int64_t count) {
        return spinMainRunLoopUntil([&] { return dispatcher.dataStore()->hitCount() == count; });
    }
    // Uses >= so that extra arrivals do not turn a successful wait into a failure; tests that care
    // about exact totals check requestCount separately.
    bool arrived(std::size_t count) {
        return spinMainRunLoopUntil([&] { return server.requestCount() >= count; });
    }
    // How often the server received each label.
    std::map<std::string, int> receivedLabels() const {
        std::map<std::string, int> labels;
        for (const auto& sent : server.hits()) ++labels[sent.parameters.at("el")];
        return labels;
    }
};

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The fixed seed makes the garbled bytes the same on every run, and the end is clamped so a range
// past the file size is cut short.
void garble(std::string& bytes, std::size_t from, std::size_t to) {
    std::mt19937 random(27);
    for (std::size_t i = from; i < std::min(to, bytes.size()); ++i) bytes[i] = static_cast<char>(random());
}

}  // namespace

// With interval 0, each queued hit is sent at once, in queue order, and then deleted.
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
        // rfind('&') + 1 is the start of the last pair in the body, and its first two characters
        // must be "z=".
        EXPECT_EQ(hits[i].body.substr(hits[i].body.rfind('&') + 1, 2), "z=");  // the cache buster goes last
    }
    // The cache-buster values rise by one per hit: if the first is N, the next two are N + 1 and N
    // + 2.
    uint64_t first = std::stoull(hits[0].parameters.at("z"));
    EXPECT_EQ(std::stoull(hits[1].parameters.at("z")), first + 1);
    EXPECT_EQ(std::stoull(hits[2].parameters.at("z")), first + 2);
}

TEST_F(MTDispatcherTest, NegativeIntervalWaitsForDispatchThenDrainsTheQueue) {
    auto dispatcher = make(-1);
    for (const char* label : {"a", "b", "c"}) dispatcher->queueDispatch(hit(label), server.collectUrl());
    // Three stored hits and no requests show that a negative interval keeps the queue until
    // dispatch() is called.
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
    // At 119 of the 120 seconds, nothing arrives within 0.2 s of real spinning; one more virtual
    // second reaches the interval and the hit is sent.
    clock.advance(119);
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return server.requestCount() > 0; }, 0.2));
    clock.advance(1);
    ASSERT_TRUE(arrived(1));
    ASSERT_TRUE(stored(*dispatcher, 0));
}

// Five 503s and then a 200 make six requests: the first try plus 5 retries, the last of which
// succeeds.
TEST_F(MTDispatcherTest, UnavailableServerIsRetriedFiveTimesThenTheHitIsGivenUp) {
    MTSetDebugEnabled(true);
    auto dispatcher = make(0);
    server.scriptStatuses({503, 503, 503, 503, 503, 200});
    dispatcher->queueDispatch(hit("late success"), server.collectUrl());
    ASSERT_TRUE(arrived(6));
    ASSERT_TRUE(stored(*dispatcher, 0));
    // The spin waits for the line that ends in "(5 retries)." before the exact success line is
    // counted, because that line may be logged a little after the hit's deletion.
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return log.count("(5 retries).") == 1; }));
    EXPECT_EQ(log.count("Successfully dispatched hit /MTHit/p1 (5 retries)."), 1);

    // Six 503s exhaust the first try and all 5 retries, so the hit is given up at 6 + 6 = 12
    // requests, and the trailing 200 is never used.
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
        // ++sent raises the expected total for each row: 1 after the 404 row and 2 after the 500
        // row, each hit having been sent once.
        ASSERT_TRUE(arrived(++sent));
        ASSERT_TRUE(stored(*dispatcher, 0));
        EXPECT_EQ(server.requestCount(), sent);
    }
}

TEST_F(MTDispatcherTest, ConnectionLostMidAnswerIsRetriedAtOnce) {
    MTSetDebugEnabled(true);
    std::atomic<int> answered{0};  // before the server, which stops first
    LoopbackHTTPServer cutting;
    // closeAfterBodyBytes of 0 cuts the first reply right after its headers. The second request
    // gets the default reply, so the hit succeeds with 1 retry after 2 requests.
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
    // The retry carries the same hit body as the first try.
    EXPECT_NE(cutting.requests()[1].body.find("el=resent"), std::string::npos);
    MTSetDebugEnabled(false);
}

// An answer whose body is too long to keep is cut, and its status alone
// decides: a hit the endpoint took is not sent again, one it turned away for
// a while is retried as before.
TEST_F(MTDispatcherTest, AnAnswerTooLongToKeepIsJudgedByItsStatus) {
    struct Row {
        const char* name;
        int status;
        bool chunked;           // unannounced, in chunks
        // The 200 rows are sent once and deleted. The 503 row is retried once and then answered
        // plainly, which gives 2 requests.
        std::size_t requests;   // sent until the hit is deleted
    };
    const std::array<Row, 3> rows{{
        {"taken, announced", 200, false, 1},
        {"taken, unannounced", 200, true, 1},
        {"turned away for a while, announced", 503, false, 2},
    }};
    MTSetDebugEnabled(true);
    auto dispatcher = make(0);
    int hitNumber = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<int> answered{0};  // before the server, which stops first
        LoopbackHTTPServer endpoint;
        endpoint.route("/collect", [&answered, row](const RecordedRequest&) {
            // The first answer of the hit is the long one; a retry is answered plainly.
            if (++answered > 1) return ScriptedReply{};
            return ScriptedReply{.status = row.status,
                                 .chunkSize = row.chunked ? std::size_t(64) << 10 : 0,
                                 .fillerBodyLength = kURLDefaultMaximumResponseLength + 1};
        });
        dispatcher->queueDispatch(hit(row.name), endpoint.URL("/collect"));
        // The line logged once the hit is deleted, sent or given up.
        const std::string deleted = "hit /MTHit/p" + std::to_string(++hitNumber) + " (";
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return log.mentions(deleted); }, kBulkTransferSeconds));
        EXPECT_EQ(endpoint.requestCount(), row.requests);
        EXPECT_EQ(dispatcher->dataStore()->hitCount(), 0);
        // The logged retry count is requests − 1: 0 for the 200 rows and 1 for the 503 row.
        EXPECT_TRUE(log.contains("Successfully dispatched " + deleted + std::to_string(row.requests - 1) +
                                 " retries)."));
    }
    EXPECT_FALSE(log.mentions("Giving up on"));
    MTSetDebugEnabled(false);
}

// Nothing listens on the port, so the first try is refused and logged as connectivity lost and
// then reestablished. The hit stays stored while the virtual clock stands still.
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

    // After this advance the pause becomes two seconds, so the next try needs two more advances.
    clock.advance(1);  // the second try is refused too; the pause doubles
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return log.count("Connectivity to 127.0.0.1 reestablished...") == 2; }));
    EXPECT_EQ(log.count("dispatch error"), 0);  // the lines end with the error, not this text
    EXPECT_EQ(log.count("Connectivity to 127.0.0.1 lost..."), 2);

    // The port may be bound by another process in the meantime, so the ASSERT checks that the
    // revived server really got it.
    CollectionServer revived(port);
    ASSERT_EQ(revived.port(), port);
    clock.advance(1);
    // One of the two seconds has passed, so nothing is sent yet.
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return revived.requestCount() > 0; }, 0.2));
    clock.advance(1);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return revived.requestCount() == 1; }));
    ASSERT_TRUE(stored(*dispatcher, 0));
    EXPECT_EQ(revived.hits()[0].parameters.at("el"), "patient");
    MTSetDebugEnabled(false);
}

// Each hit is created under a clock set 31 or 29 days back, at 86400 seconds a day. The 31-day hit
// is dropped without being sent, and the 29-day hit is sent.
TEST_F(MTDispatcherTest, HitsOlderThanThirtyDaysAreDroppedUnsent) {
    auto dispatcher = make(-1);
    const double realNow = NSDate::now().timeIntervalSinceReferenceDate();
    for (auto [days, label] : {std::pair{31, "stale"}, std::pair{29, "old but fresh"}}) {
        NSDate::setClockForTesting([=] { return realNow - days * 86400.0; });
        dispatcher->queueDispatch(hit(label), server.collectUrl());
        // The clock is restored right after queueing, so only the creation time is faked and
        // sending happens at real time.
        NSDate::setClockForTesting(nullptr);
    }
    ASSERT_TRUE(stored(*dispatcher, 2));
    dispatcher->dispatch();
    ASSERT_TRUE(arrived(1));
    ASSERT_TRUE(stored(*dispatcher, 0));
    ASSERT_EQ(server.requestCount(), 1u);
    auto sent = server.hits()[0];
    EXPECT_EQ(sent.parameters.at("el"), "old but fresh");
    // The test expects qt to be at least 29 days in milliseconds: 29 × 86400 × 1000 =
    // 2,505,600,000.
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
        // Both hits are stored before release, so the next dispatcher on the same file starts with
        // a queue of two.
        dispatcher->waitAndRelease();
    }
    EXPECT_EQ(server.requestCount(), 0u);
    auto restarted = make(0);  // a stored queue is sent as soon as the dispatcher exists
    EXPECT_EQ(restarted->clientId(), clientId);
    ASSERT_TRUE(arrived(2));
    ASSERT_TRUE(stored(*restarted, 0));
    // The restarted dispatcher sends the stored queue in the order the hits were queued.
    EXPECT_EQ(server.hits()[0].parameters.at("el"), "before");
    EXPECT_EQ(server.hits()[1].parameters.at("el"), "restart");
}

TEST_F(MTDispatcherTest, OptingOutDeletesStoredHitsAndDropsNewOnes) {
    auto dispatcher = make(-1);
    dispatcher->queueDispatch(hit("kept"), server.collectUrl());
    ASSERT_TRUE(stored(*dispatcher, 1));
    // Opting out deletes the stored hit. The hit queued while opted out is never stored, so only
    // "after" is sent.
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
        // The opt-out flag, turned back off, is stored as the "OptOut" property with value 0.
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
        // Rows with error code 0 pass no error, so only the status decides. A status of -1 with no
        // error is not retried.
        auto error = row.errorCode ? NSError::errorWithDomain(NSURLErrorDomain, row.errorCode) : nullptr;
        EXPECT_EQ(MTDispatcher::shouldRetry(error, row.status), row.retry);
    }
}

TEST_F(MTDispatcherTest, OnlyTheMainThreadMakesADispatcher) {
    std::shared_ptr<NSError> error;
    std::shared_ptr<MTDispatcher> made;
    // A dispatcher made off the main thread is refused with an error rather than created.
    std::thread([&] { made = MTDispatcher::dispatcherWithDatastorePath(path, 0, &error); }).join();
    EXPECT_FALSE(made);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "Dispatcher must be initialized on main thread.");
}

// The first hit is sent, but its deletion cannot be committed, so sending pauses and all 20 hits
// stay stored.
TEST_F(MTDispatcherTest, AFailedDeletionPausesSendingSoARestartSendsEachHitAtMostTwice) {
    {
        auto dispatcher = make(-1);
        for (int i = 0; i < 20; ++i) dispatcher->queueDispatch(hit("hit " + std::to_string(i)), server.collectUrl());
        ASSERT_TRUE(stored(*dispatcher, 20));
        SQLiteStoreSimulateCommitFailure(SQLITE_FULL);  // the disk is full from here on
        dispatcher->dispatch();
        ASSERT_TRUE(arrived(1));
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return log.mentions("Unable to save after deleting hit"); }));
        // The sent hit could not be recorded as sent: nothing more goes out.
        EXPECT_FALSE(spinMainRunLoopUntil([&] { return server.requestCount() > 1; }, 0.3));
        EXPECT_EQ(dispatcher->dataStore()->hitCount(), 20);
        dispatcher->waitAndRelease();
    }
    SQLiteStoreSimulateCommitFailure(SQLITE_OK);
    auto restarted = make(0);
    // After the restart with a working disk, all 20 stored hits are sent, and hit 0 goes again: 20
    // + 1 = 21 requests.
    ASSERT_TRUE(arrived(21));
    ASSERT_TRUE(stored(*restarted, 0));
    // No send beyond the 21st happens within 0.2 s, so no other hit is repeated.
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return server.requestCount() > 21; }, 0.2));
    auto labels = receivedLabels();
    ASSERT_EQ(labels.size(), 20u);
    EXPECT_EQ(labels["hit 0"], 2);  // sent, not recorded, killed: once more
    for (const auto& [label, times] : labels) {
        SCOPED_TRACE(label);
        EXPECT_LE(times, 2);
    }
}

// Hit "a" is sent, but its deletion cannot be committed, so sending pauses with all three hits
// still stored.
TEST_F(MTDispatcherTest, SendingResumesWithoutResendingOnceTheDeletionIsSaved) {
    MTSetDebugEnabled(true);
    VirtualClock clock;
    auto dispatcher = make(-1);
    for (const char* label : {"a", "b", "c"}) dispatcher->queueDispatch(hit(label), server.collectUrl());
    ASSERT_TRUE(stored(*dispatcher, 3));
    SQLiteStoreSimulateCommitFailure(SQLITE_FULL);
    dispatcher->dispatch();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return log.mentions("Unable to save after deleting hit"); }));
    EXPECT_EQ(server.requestCount(), 1u);
    // A new hit cannot be stored either, and is not counted.
    dispatcher->queueDispatch(hit("lost"), server.collectUrl());
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return log.mentions("Failed to save newly created hit"); }));
    // The count stays at 3 because "lost" was never committed.
    EXPECT_EQ(dispatcher->dataStore()->hitCount(), 3);

    clock.advance(1);  // the deletion fails again; the pause doubles
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return log.count("trying again in 2.0s.") == 1; }));
    SQLiteStoreSimulateCommitFailure(SQLITE_OK);
    // The pause is now two seconds; after one of them, nothing has been resent yet.
    clock.advance(1);
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return server.requestCount() > 1; }, 0.2));
    // The second second passes, so the deletion of "a" is saved. Then "b" and "c" go out, each
    // label exactly once.
    clock.advance(1);
    ASSERT_TRUE(arrived(3));
    ASSERT_TRUE(stored(*dispatcher, 0));
    EXPECT_EQ(server.requestCount(), 3u);
    EXPECT_EQ(receivedLabels(), (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}}));
}

TEST_F(MTDispatcherTest, AnOptOutThatCannotBeSavedIsSavedLater) {
    VirtualClock clock;
    auto dispatcher = make(-1);
    dispatcher->queueDispatch(hit("private"), server.collectUrl());
    ASSERT_TRUE(stored(*dispatcher, 1));
    SQLiteStoreSimulateCommitFailure(SQLITE_FULL);
    dispatcher->setOptOut(true);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return log.mentions("Failed to save opt-out change"); }));
    // The opt-out could not be committed, so the stored hit has not been deleted yet.
    EXPECT_EQ(dispatcher->dataStore()->hitCount(), 1);  // the file still holds it
    SQLiteStoreSimulateCommitFailure(SQLITE_OK);
    // The retry after the one-second store pause commits the opt-out, which deletes the hit;
    // nothing is sent at any point.
    clock.advance(1);
    ASSERT_TRUE(stored(*dispatcher, 0));
    auto reopened = MTDataStore::dataStoreWithPath(path);
    EXPECT_EQ(reopened->propertyForName("OptOut", false)->number(), 1);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(MTDispatcherTest, ADamagedStoreIsSetAsideAndTrackingGoesOn) {
    struct Damage {
        const char* name;
        std::function<void(std::string&)> apply;
        bool foundByOpening;  // else found by reading the queue, after sending what can be read
    };
    const std::array<Damage, 5> damages{{
        {"garbled header", [](std::string& bytes) { garble(bytes, 0, 100); }, true},
        {"garbled schema page", [](std::string& bytes) { garble(bytes, 100, 4096); }, true},
        {"cut in half", [](std::string& bytes) { bytes.resize(bytes.size() / 2); }, false},
        {"random bytes", [](std::string& bytes) { garble(bytes, 0, bytes.size()); }, true},
        {"garbled data pages", [](std::string& bytes) { garble(bytes, 20 * 4096, bytes.size()); }, false},
    }};
    // A damaged store file is kept under this name for inspection.
    const std::string aside = path + ".damaged";
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Each row starts from a new file, so earlier damage cannot carry over.
        std::filesystem::remove(path);
        {
            // A queue of 300 stored hits, then the damage.
            auto store = MTDataStore::dataStoreWithPath(path);
            ASSERT_TRUE(store);
            // 300 hits, each with a 200-character value, make the file larger than 40 × 4096 =
            // 163,840 bytes. The data-page row therefore has pages to garble from 20 × 4096 =
            // 81,920 onward.
            for (int i = 0; i < 300; ++i) {
                auto old = store->addHit();
                old->setTimestamp(NSDate::now());
                old->setDispatchUrl(server.collectUrl());
                old->setParameters(MTHitParameters{{"t", "event"}, {"el", "old " + std::to_string(i)},
                                                   {"ea", std::string(200, 'x')}});
            }
            ASSERT_TRUE(store->save());
        }
        std::string bytes = readFile(path);
        ASSERT_GT(bytes.size(), 40u * 4096);
        damage.apply(bytes);
        writeFile(path, bytes);
        const std::size_t linesBefore = log.lines().size();
        // Counts only the lines logged since index from, so earlier rows' lines are not counted
        // again.
        auto linesSince = [&](std::size_t from, const std::string& text) {
            auto lines = log.lines();
            return std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(),
                                 [&](const std::string& line) { return line.find(text) != std::string::npos; });
        };

        auto dispatcher = make(0);
        ASSERT_TRUE(dispatcher);
        auto replaced = [&] { return linesSince(linesBefore, "and made a fresh one") > 0; };
        // Damage that opening does not see shows itself as the stored queue is read.
        ASSERT_TRUE(spinMainRunLoopUntil(replaced));
        dispatcher->queueDispatch(hit("after"), server.collectUrl());
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return receivedLabels()["after"] == 1; }));
        ASSERT_TRUE(stored(*dispatcher, 0));

        // Kept for inspection: as it was, when opening found the damage.
        ASSERT_TRUE(std::filesystem::exists(aside));
        if (damage.foundByOpening) {
            // Byte equality is required only when opening found the damage. In the other rows, the
            // file may have changed before it was set aside, so only its existence is checked.
            EXPECT_TRUE(readFile(aside) == bytes);
        }
        // Exactly one replacement per row: the fresh store is not itself judged damaged and
        // replaced again.
        EXPECT_EQ(linesSince(linesBefore, "and made a fresh one"), 1);
        const std::string clientId = dispatcher->clientId();
        dispatcher->waitAndRelease();
        dispatcher.reset();
        // The fresh store keeps the client id and opt-out flag in use.
        auto reopened = MTDataStore::dataStoreWithPath(path);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->propertyForName("ClientId", false)->string(), clientId);
        EXPECT_EQ(reopened->propertyForName("OptOut", false)->number(), 0);
        reopened.reset();
        // The next run opens the fresh store without complaint.
        const std::size_t linesBeforeNextRun = log.lines().size();
        auto next = make(-1);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->clientId(), clientId);
        // No "ERROR" line is logged while the next run opens the fresh store.
        EXPECT_EQ(linesSince(linesBeforeNextRun, "ERROR"), 0);
        next->waitAndRelease();
    }
}
