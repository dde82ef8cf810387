/*
 * Tests an in-memory cache that evicts least recently used entries under count and cost limits,
 * and that keeps a default count cap when no count limit is set. It also checks that the delegate
 * hears about removals but not same-key replacements, that concurrent use never returns a value
 * stored under another key, and that a memory warning raised off the main thread reaches an
 * observer on the main thread, which empties the cache. Each test builds its own cache, and most
 * attach an EvictionLog to record what the cache reports evicting.
 */
#include "platform/foundation/NSCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/MemoryWarning.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSThread.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Records the string value of each object the cache reports it will evict, in the order reported,
// so a test can compare the whole eviction sequence.
class EvictionLog : public NSCacheDelegate {
public:
    void willEvictObject(NSCache&, const Value& object) override { evicted.push_back(object.stringValue()); }
    std::vector<std::string> evicted;
};

}  // namespace

TEST(NSCache, LimitsEvictTheLeastRecentlyUsedEntriesFirst) {
    struct Row {
        const char* name;
        std::size_t countLimit;
        std::size_t costLimit;
        std::vector<std::string> evicted;
    };
    // Entries a (cost 1), b (cost 2), c (cost 3) in that order, then a is read.
    const std::array<Row, 3> rows{{
        {"count limit 2", 2, 0, {"b"}},
        {"cost limit 4", 0, 4, {"b"}},
        {"cost limit 3", 0, 3, {"b", "a"}},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto cache = std::make_shared<NSCache>();
        auto log = std::make_shared<EvictionLog>();
        cache->setDelegate(log);
        cache->setCountLimit(row.countLimit);
        // Each row sets one limit to 0 so that the other limit decides which entries go.
        cache->setTotalCostLimit(row.costLimit);
        cache->setObject("a", "a", 1);
        cache->setObject("b", "b", 2);
        // Reading a makes it more recently used than b, so b is first out in every row. With cost
        // limit 3, total cost 6 drops to 4 after b goes, still over 3, so a goes too.
        EXPECT_EQ(cache->objectForKey("a"), Value("a"));
        cache->setObject("c", "c", 3);
        EXPECT_EQ(log->evicted, row.evicted);
        // A key must read back as null exactly when it appears in the row's eviction list.
        for (const char* key : {"a", "b", "c"}) {
            bool gone = std::find(row.evicted.begin(), row.evicted.end(), key) != row.evicted.end();
            EXPECT_EQ(cache->objectForKey(key).isNull(), gone) << key;
        }
    }
}

TEST(NSCache, CacheWithNoLimitSetStillKeepsTheDefaultCount) {
    auto cache = std::make_shared<NSCache>();
    EXPECT_EQ(cache->countLimit(), 0u);
    // Stores kDefaultCountLimit + 1 entries, one past the default cap, so only the oldest key "0"
    // is evicted while "1" and the last key remain.
    for (std::size_t i = 0; i <= NSCache::kDefaultCountLimit; ++i) cache->setObject(Value(i), std::to_string(i));
    EXPECT_TRUE(cache->objectForKey("0").isNull());
    EXPECT_EQ(cache->objectForKey("1"), Value(1));
    EXPECT_EQ(cache->objectForKey(std::to_string(NSCache::kDefaultCountLimit)), Value(NSCache::kDefaultCountLimit));
}

// Replacing a value under an existing key is not an eviction. Removing a missing key reports
// nothing. Clearing the cache reports each remaining entry. A stored null value reads back as
// null.
TEST(NSCache, RemovalsTellTheDelegateButReplacementsDoNot) {
    auto cache = std::make_shared<NSCache>();
    auto log = std::make_shared<EvictionLog>();
    cache->setDelegate(log);
    cache->setObject("old", "key");
    cache->setObject("new", "key");
    EXPECT_TRUE(log->evicted.empty());
    EXPECT_EQ(cache->objectForKey("key"), Value("new"));
    cache->setObject("other", "other");
    cache->removeObjectForKey("key");
    cache->removeObjectForKey("missing");
    EXPECT_EQ(log->evicted, (std::vector<std::string>{"new"}));
    cache->removeAllObjects();
    EXPECT_EQ(log->evicted, (std::vector<std::string>{"new", "other"}));
    EXPECT_TRUE(cache->objectForKey("other").isNull());
    cache->setObject(Value(), "null");
    EXPECT_TRUE(cache->objectForKey("null").isNull());
}

// Four threads write overlapping keys, since (i * 7 + t) % 100 collides across threads. Each value
// equals its key, so any non-null read that differs means entries got mixed. A null read is
// allowed because another thread's removal or the limit of 50 may have dropped the entry.
TEST(NSCache, IsSafeFromManyThreadsAtOnce) {
    auto cache = std::make_shared<NSCache>();
    cache->setCountLimit(50);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                std::string key = std::to_string((i * 7 + t) % 100);
                cache->setObject(Value(key), key, 1);
                Value read = cache->objectForKey(key);
                if (!read.isNull() && read != Value(key)) ++mismatches;
                if (i % 97 == 0) cache->removeObjectForKey(key);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(NSCache, SimulatedMemoryWarningReachesObserversOnTheMainThread) {
    auto cache = std::make_shared<NSCache>();
    cache->setObject("picture", "https://example.com/a.jpg");
    bool onMain = false;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIApplicationDidReceiveMemoryWarningNotification, nullptr, nullptr, [&](const NSNotification&) {
            onMain = NSThread::isMainThread();
            cache->removeAllObjects();
        });
    // The warning is raised on a separate thread and joined. The main run loop must then be spun
    // so the notification can be delivered on the main thread and the observer can run.
    std::thread([] { SimulateMemoryWarning(); }).join();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return cache->objectForKey("https://example.com/a.jpg").isNull(); }));
    EXPECT_TRUE(onMain);
}
