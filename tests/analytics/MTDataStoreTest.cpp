/*
 * Checks MTDataStore's persistence against an SQLite file in a temporary home: hit ordering across
 * reopen, property lookup and creation, a store that cannot open, per-thread contexts, and
 * rollback after a failed commit. Each test gets its own file path and a LogCapture, so logged
 * lines can be asserted. The simulated commit failure is a process-wide switch, so TearDown resets
 * it and one test's simulated full disk cannot reach the next.
 */
#include "analytics/MTDataStore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <thread>

#include "platform/coredata/CoreDataErrors.h"
#include "platform/coredata/SQLiteStore.h"
#include "tests/analytics/LogCapture.h"
#include "tests/support/TemporaryHome.h"

namespace {

class MTDataStoreTest : public ::testing::Test {
protected:
    TemporaryHome home;
    std::string path = home.path() + "/appmetrics-v2.sql";
    LogCapture log;

    void TearDown() override { SQLiteStoreSimulateCommitFailure(SQLITE_OK); }

    // ASSERT_TRUE in a void helper leaves only the helper, so the calling test goes on after a
    // failed addHit.
    static void addHit(MTDataStore& store, double timestamp, const std::string& type) {
        auto hit = store.addHit();
        ASSERT_TRUE(hit);
        hit->setTimestamp(NSDate(timestamp));
        hit->setDispatchUrl(std::string("http://127.0.0.1/collect"));
        // The space in "a b" checks that parameter values come back unchanged after a round trip
        // through the file.
        hit->setParameters(MTHitParameters{{"t", type}, {"ea", "a b"}});
    }
};

}  // namespace

// Hits are added with timestamps 300, 100, 200 and saved, then one at 50 is left unsaved. After
// reopening, only the three saved hits exist, and the oldest is returned first whatever order they
// were added in.
TEST_F(MTDataStoreTest, HitsSurviveARestartOldestFirstAndUnsavedOnesDoNot) {
    {
        auto store = MTDataStore::dataStoreWithPath(path);
        ASSERT_TRUE(store);
        addHit(*store, 300, "third");
        addHit(*store, 100, "first");
        addHit(*store, 200, "second");
        ASSERT_TRUE(store->save());
        addHit(*store, 50, "never saved");
        EXPECT_TRUE(store->hasChanges());
    }
    auto store = MTDataStore::dataStoreWithPath(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->hitCount(), 3);
    auto oldest = store->fetchHitsWithLimit(1);
    ASSERT_TRUE(oldest);
    ASSERT_EQ(oldest->size(), 1u);
    auto hit = oldest->front();
    // The parameters are compared as a whole map, so the order in which the keys were given to
    // setParameters does not matter.
    EXPECT_EQ(hit->parameters(), (MTHitParameters{{"ea", "a b"}, {"t", "first"}}));
    EXPECT_EQ(hit->mtVersion(), "2.0b4");
    EXPECT_EQ(hit->timestamp(), NSDate(100));
    store->deleteObject(hit);
    ASSERT_TRUE(store->save());
    // A limit of 0 fetches every remaining hit: after deleting the one at 100, that leaves the
    // ones at 200 and 300, oldest first.
    auto rest = store->fetchHitsWithLimit(0);
    ASSERT_EQ(rest->size(), 2u);
    EXPECT_EQ(rest->at(0)->parameters()->at("t"), "second");
}

TEST_F(MTDataStoreTest, PropertiesAreFoundMadeOrRefused) {
    auto store = MTDataStore::dataStoreWithPath(path);
    ASSERT_TRUE(store);
    std::shared_ptr<NSError> error;
    // Looking up a missing property without creating it yields null and sets no error.
    EXPECT_EQ(store->propertyForName("ClientId", false, &error), nullptr);
    EXPECT_FALSE(error);
    auto made = store->propertyForName("ClientId", true);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), "ClientId");
    EXPECT_EQ(made->mtVersion(), "2.0b4");
    made->setString(std::string("abc"));
    ASSERT_TRUE(store->save());
    // Asking again with create set returns the same object rather than making a second one.
    EXPECT_EQ(store->propertyForName("ClientId", true), made);
    EXPECT_EQ(store->propertyCount(), 1);

    auto twin = store->propertyForName("Twin", true);
    // Renaming the second property to "ClientId" leaves two properties with that name, so the
    // lookup yields null and logs the count.
    twin->setName(std::string("ClientId"));
    ASSERT_TRUE(store->save());
    EXPECT_EQ(store->propertyForName("ClientId", true), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Found 2 properties named ClientId"));
    EXPECT_TRUE(store->deleteAllProperties());
    ASSERT_TRUE(store->save());
    EXPECT_EQ(store->fetchProperties()->size(), 0u);
}

// A path under a folder that does not exist cannot be opened. The factory returns null and logs
// the error, while create still builds an object without a coordinator, whose operations all fail:
// a count of -1 with an error, no new hit, and no save.
TEST_F(MTDataStoreTest, AStoreThatCannotOpenIsNoStore) {
    std::shared_ptr<NSError> error;
    EXPECT_EQ(MTDataStore::dataStoreWithPath(home.path() + "/missing/folder/appmetrics-v2.sql", &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_TRUE(log.contains(error->description()));
    auto broken = MTDataStore::create(home.path() + "/missing/x.sql");
    EXPECT_FALSE(broken->coordinator());
    EXPECT_EQ(broken->hitCount(&error), -1);
    EXPECT_EQ(error->code(), 134070);
    EXPECT_FALSE(broken->addHit());
    EXPECT_FALSE(broken->save());
}

// The other thread calls contextForThread twice and then hitCount. With debug logging on, the
// multi-thread warning appears exactly once. Once that thread's references are dropped and the
// thread ends, its context is freed, and the main thread keeps the same context throughout.
TEST_F(MTDataStoreTest, EachThreadGetsItsOwnContextUntilItEnds) {
    auto store = MTDataStore::dataStoreWithPath(path);
    ASSERT_TRUE(store);
    auto mine = store->contextForThread();
    MTSetDebugEnabled(true);
    std::shared_ptr<NSManagedObjectContext> theirs, theirsAgain;
    std::weak_ptr<NSManagedObjectContext> released;
    int64_t countThere = -1;
    std::thread([&] {
        theirs = store->contextForThread();
        theirsAgain = store->contextForThread();
        countThere = store->hitCount();
        released = theirs;
        theirs.reset();
        theirsAgain.reset();
    }).join();
    MTSetDebugEnabled(false);
    EXPECT_EQ(countThere, 0);
    EXPECT_TRUE(released.expired());  // the ended thread's context is gone
    EXPECT_EQ(log.count("DEBUG: Warning: more than one thread accessing data store. Unexpected behavior may occur."), 1);
    EXPECT_EQ(store->contextForThread(), mine);
}

// Two hits are saved, then a commit failure is simulated. A failed save that both deleted a hit
// and inserted one leaves no pending changes, and counts and fetches reflect the two hits that
// were saved before it.
TEST_F(MTDataStoreTest, AFailedSaveLeavesWhatTheFileHolds) {
    auto store = MTDataStore::dataStoreWithPath(path);
    ASSERT_TRUE(store);
    addHit(*store, 100, "first");
    addHit(*store, 200, "second");
    ASSERT_TRUE(store->save());

    SQLiteStoreSimulateCommitFailure(SQLITE_FULL);
    store->deleteObject(store->fetchHitsWithLimit(1)->front());
    addHit(*store, 300, "third");
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(store->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->userInfo()[NSSQLiteErrorDomain].integerValue(), SQLITE_FULL);
    // Neither the deletion nor the insertion lingers: counts and fetches
    // answer what the file holds.
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(store->hitCount(), 2);
    auto hits = store->fetchHitsWithLimit(0);
    ASSERT_EQ(hits->size(), 2u);
    EXPECT_EQ(hits->at(0)->parameters()->at("t"), "first");
    EXPECT_EQ(hits->at(1)->parameters()->at("t"), "second");

    // Once the disk has room again, the same deletion goes through.
    SQLiteStoreSimulateCommitFailure(SQLITE_OK);
    store->deleteObject(hits->at(0));
    ASSERT_TRUE(store->save());
    // A freshly opened store on the same path sees 2 − 1 = 1 hit, so the deletion reached the
    // file.
    EXPECT_EQ(MTDataStore::dataStoreWithPath(path)->hitCount(), 1);
}
