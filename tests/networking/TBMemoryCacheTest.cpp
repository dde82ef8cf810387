/*
 * Drives the in-memory cache through time-limited entries, least-recently-used ordering, removals,
 * subclass hooks and its description. A fake clock decides expiry through explicit advances, not
 * real time. FakeClock must be created before the cache calls that read the time and must be
 * destroyed after them. RecordingCache overrides the three hooks and logs every call into one
 * list, which the tests compare in order. Expired entries are expected to disappear from whichever
 * read or query first meets them.
 */
#include "networking/foundation/TBMemoryCache.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/MemoryWarning.h"

namespace {

// Replaces the wall clock for the lifetime of the object.
class FakeClock {
public:
    // The installed closure reads this object's seconds field, so the object must stay in place
    // for the whole test. A copy's destructor would also clear the override early.
    FakeClock() {
        NSDate::setClockForTesting([this] { return seconds; });
    }
    // Passing an empty function clears the test clock when the fake goes out of scope.
    ~FakeClock() { NSDate::setClockForTesting({}); }
    void advance(double by) { seconds += by; }
    NSDate now() const { return NSDate(seconds); }

    // Every FakeClock starts at 1000 seconds. advance adds to this value and now() wraps it as a
    // date.
    double seconds = 1000.0;
};

// An object whose description is its text, so hook logs and read results can be checked as
// strings.
class Thing final : public NSObject {
public:
    explicit Thing(std::string text) : text(std::move(text)) {}
    std::string description() const override { return text; }
    std::string text;
};

// Builds a shared Thing, the owning pointer type the cache stores.
NSObjectPtr thing(const std::string& text) {
    return std::make_shared<Thing>(text);
}

// Records every hook call and refuses stores under the name "refused".
class RecordingCache final : public TBMemoryCache {
public:
    // The constructor is protected, so std::make_shared cannot reach it; make() wraps a plain new
    // in a shared_ptr instead.
    static std::shared_ptr<RecordingCache> make() {
        return std::shared_ptr<RecordingCache>(new RecordingCache());
    }
    // Hook log in call order. Tests may clear it to watch only the calls that follow.
    std::vector<std::string> calls;

protected:
    RecordingCache() : TBMemoryCache(0) {}
    // Logs the incoming object and the previous one, writing "nothing" when there was none.
    // Returns false only for the name "refused", which the cache is expected to treat as a refused
    // store.
    bool willSetObject(const NSObjectPtr& object, const std::string& name, const NSObjectPtr& previous) override {
        calls.push_back("willSet " + name + " " + object->description() + " over " +
                        (previous ? previous->description() : "nothing"));
        return name != "refused";
    }
    void didSetObject(const NSObjectPtr& object, const std::string& name) override {
        calls.push_back("didSet " + name + " " + object->description());
    }
    // The object may be null, as when removing a name the cache never held; the log then reads
    // "nothing".
    void willRemoveObject(const NSObjectPtr& object, const std::string& name) override {
        calls.push_back("willRemove " + name + " " + (object ? object->description() : "nothing"));
    }
};

}  // namespace

// Storing with an expiry already in the past is expected to delete any entry under that name:
// "old" goes and "new" never arrives.
TEST(TBMemoryCache, StoringWithAPastDateRemovesTheEntryAndStoresNothing) {
    FakeClock clock;
    auto cache = TBMemoryCache::create();
    cache->storeObject(thing("old"), "key");
    cache->storeObject(thing("new"), "key", clock.now().dateByAddingTimeInterval(-1));
    EXPECT_EQ(cache->count(), 0u);
    EXPECT_EQ(cache->objectWithName("key"), nullptr);
    // Reaching the date exactly counts as expired too.
    cache->storeObject(thing("new"), "key", clock.now());
    EXPECT_EQ(cache->count(), 0u);
}

TEST(TBMemoryCache, ExpiredEntryIsRemovedByWhicheverQueryMeetsIt) {
    struct Case {
        const char* name;
        std::function<bool(TBMemoryCache&)> query;  // true when the entry was seen
    };
    // Each row is a different query. For reduceMemoryUsage, "seen" means the count is still 2, so
    // it reads true before expiry and false once the call has dropped the expired entry.
    const std::array cases{
        Case{"objectWithName", [](TBMemoryCache& c) { return c.objectWithName("soon") != nullptr; }},
        Case{"containsObjectWithName", [](TBMemoryCache& c) { return c.containsObjectWithName("soon"); }},
        Case{"dateOfLastAccessWithName", [](TBMemoryCache& c) { return c.dateOfLastAccessWithName("soon").has_value(); }},
        Case{"nameOfLeastRecentlyUsedObject", [](TBMemoryCache& c) { return c.nameOfLeastRecentlyUsedObject() == "soon"; }},
        Case{"reduceMemoryUsage", [](TBMemoryCache& c) { c.reduceMemoryUsage(); return c.count() == 2; }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FakeClock clock;
        auto cache = TBMemoryCache::create();
        cache->storeObject(thing("s"), "soon", clock.now().dateByAddingTimeInterval(3600));
        cache->storeObject(thing("f"), "forever");
        EXPECT_TRUE(row.query(*cache));
        EXPECT_EQ(cache->count(), 2u);

        // Advancing exactly 3600 seconds lands on the expiry date, which already counts as
        // expired.
        clock.advance(3600);
        EXPECT_FALSE(row.query(*cache));
        EXPECT_EQ(cache->count(), 1u);
        EXPECT_TRUE(cache->containsObjectWithName("forever"));
    }
}

TEST(TBMemoryCache, ExpiredEntryAtTheRecentEndReadsAsNoName) {
    FakeClock clock;
    auto cache = TBMemoryCache::create();
    cache->storeObject(thing("f"), "forever");
    cache->storeObject(thing("s"), "soon", clock.now().dateByAddingTimeInterval(10));
    clock.advance(10);
    // "soon" is the most recent entry and has just expired. The first call is expected to drop it
    // and answer no name rather than fall back to "forever"; only the next call reaches "forever".
    EXPECT_EQ(cache->nameOfMostRecentlyUsedObject(), std::nullopt);
    EXPECT_EQ(cache->nameOfMostRecentlyUsedObject(), "forever");
}

TEST(TBMemoryCache, StoringAgainWithoutADateClearsTheEarlierOne) {
    FakeClock clock;
    auto cache = TBMemoryCache::create();
    cache->storeObject(thing("a"), "key", clock.now().dateByAddingTimeInterval(10));
    // A second store without a date must also drop the ten-second expiry, so the entry is still
    // read 90 seconds past the old date.
    cache->storeObject(thing("b"), "key");
    clock.advance(100);
    auto object = cache->objectWithName("key");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->description(), "b");
}

TEST(TBMemoryCache, ReadsAndStoresMoveAnEntryToTheRecentEndButQueriesDoNot) {
    FakeClock clock;
    auto cache = TBMemoryCache::create();
    // Entries are stored at 1000, 1001 and 1002 seconds, leaving the clock at 1003, so "a" starts
    // as least recent.
    for (const char* name : {"a", "b", "c"}) {
        cache->storeObject(thing(name), name);
        clock.advance(1);
    }
    EXPECT_TRUE(cache->containsObjectWithName("a"));
    EXPECT_TRUE(cache->dateOfLastAccessWithName("a").has_value());
    EXPECT_EQ(cache->nameOfLeastRecentlyUsedObject(), "a");

    // Unlike contains and dateOfLastAccess, reading moves "a" to the recent end and stamps it with
    // 1003. Storing over "b" then moves "b" there without adding an entry.
    cache->objectWithName("a");
    EXPECT_EQ(cache->nameOfLeastRecentlyUsedObject(), "b");
    EXPECT_EQ(cache->nameOfMostRecentlyUsedObject(), "a");
    EXPECT_EQ(cache->dateOfLastAccessWithName("a"), clock.now());

    cache->storeObject(thing("b2"), "b");
    EXPECT_EQ(cache->nameOfLeastRecentlyUsedObject(), "c");
    EXPECT_EQ(cache->nameOfMostRecentlyUsedObject(), "b");
    EXPECT_EQ(cache->count(), 3u);
}

TEST(TBMemoryCache, NullObjectIsIgnored) {
    auto cache = TBMemoryCache::create();
    cache->storeObject(thing("a"), "key");
    // Storing null is expected to be a no-op that leaves the earlier object in place.
    cache->storeObject(nullptr, "key");
    ASSERT_NE(cache->objectWithName("key"), nullptr);
    EXPECT_EQ(cache->objectWithName("key")->description(), "a");
}

TEST(TBMemoryCache, RemovalsByNameAndPrefix) {
    auto cache = TBMemoryCache::create();
    for (const char* name : {"img/1", "img/2", "page/1", "im"}) cache->storeObject(thing(name), name);
    // Prefix match removes "img/1" and "img/2". "im", which is shorter than the prefix, stays, and
    // so does "page/1".
    cache->removeAllObjectsWithPrefix("img/");
    EXPECT_EQ(cache->count(), 2u);
    EXPECT_TRUE(cache->containsObjectWithName("im"));
    cache->removeObjectWithName("page/1");
    // Removing a name that is not held changes nothing.
    cache->removeObjectWithName("missing");
    EXPECT_EQ(cache->count(), 1u);
    EXPECT_EQ(cache->nameOfLeastRecentlyUsedObject(), "im");
    EXPECT_EQ(cache->nameOfMostRecentlyUsedObject(), "im");
}

TEST(TBMemoryCache, HooksSeeEveryStoreAndRemovalInOrder) {
    auto cache = RecordingCache::make();
    cache->storeObject(thing("1"), "a");
    cache->storeObject(thing("2"), "a");
    cache->removeObjectWithName("a");
    // This removal finds nothing, yet the remove hook is still expected to run, with a null
    // object.
    cache->removeObjectWithName("a");
    EXPECT_EQ(cache->calls, (std::vector<std::string>{
                                "willSet a 1 over nothing",
                                "didSet a 1",
                                "willSet a 2 over 1",
                                "didSet a 2",
                                "willRemove a 2",
                                "willRemove a nothing",
                            }));
}

TEST(TBMemoryCache, RefusedStoreLeavesThePreviousEntryWhereItWas) {
    auto cache = RecordingCache::make();
    // The hook refuses this name, so nothing is stored and the name never enters the recency
    // order. "x" is then both the only entry and the least recent one.
    cache->storeObject(thing("kept"), "refused");
    EXPECT_EQ(cache->count(), 0u);
    cache->storeObject(thing("x"), "x");
    EXPECT_EQ(cache->nameOfLeastRecentlyUsedObject(), "x");
    EXPECT_EQ(cache->calls.back(), "didSet x x");
}

TEST(TBMemoryCache, RemoveAllObjectsEmptiesWithoutHooks) {
    auto cache = RecordingCache::make();
    cache->storeObject(thing("1"), "a");
    cache->storeObject(thing("2"), "b");
    cache->calls.clear();
    // Clearing everything is expected to skip the remove hook and leave the recency order empty
    // but usable for the next store.
    cache->removeAllObjects();
    EXPECT_EQ(cache->count(), 0u);
    EXPECT_EQ(cache->nameOfLeastRecentlyUsedObject(), std::nullopt);
    EXPECT_TRUE(cache->calls.empty());
    cache->storeObject(thing("3"), "c");
    EXPECT_EQ(cache->nameOfMostRecentlyUsedObject(), "c");
}

TEST(TBMemoryCache, DescriptionShowsEntries) {
    FakeClock clock;
    auto cache = TBMemoryCache::create();
    cache->storeObject(thing("value"), "key");
    auto text = cache->description();
    EXPECT_NE(text.find("lruObjects: ("), std::string::npos);
    EXPECT_NE(text.find("cache map: {"), std::string::npos);
    // The fake clock's 1000 seconds, formatted, is the expected last access time; an entry with no
    // expiry prints "(null)".
    EXPECT_NE(text.find("name: key object: value expiration date: (null) last access time: 2001-01-01 00:16:40 +0000>"),
              std::string::npos);
}

TEST(TBMemoryCache, MemoryWarningRemovesExpiredEntries) {
    FakeClock clock;
    auto cache = TBMemoryCache::create();
    cache->storeObject(thing("s"), "soon", clock.now().dateByAddingTimeInterval(5));
    cache->storeObject(thing("f"), "forever");
    clock.advance(5);
    // The cache is expected to respond to a simulated memory warning by dropping entries that have
    // already expired, keeping the one with no date.
    SimulateMemoryWarning();
    EXPECT_EQ(cache->count(), 1u);
    EXPECT_TRUE(cache->containsObjectWithName("forever"));
}
