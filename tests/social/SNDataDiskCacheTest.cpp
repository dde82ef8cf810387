/*
 * Tests SNDataDiskCache, which stores each URL's data in its own file under dataCachePath and
 * records entries, sizes and access times in a cache index. Writes finish on the file queue and
 * the index's database queue, so tests call drain before reading disk usage or counting files.
 * Tests also reopen a fresh cache over the same folder to see what reached the index rather than
 * the memory copies. Covered are replacement, least-recently-used trimming, token digests in keys,
 * removal by session or fragment, and entries whose file has vanished.
 */
#include "social/SNDataDiskCache.h"

#include <filesystem>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSURL.h"
#include "social/SNCacheIndex.h"
#include "social/SNSession.h"
#include "social/SNSessionTokenCachingStrategy.h"
#include "tests/social/SocialTestSupport.h"

namespace {

std::shared_ptr<NSURL> url(const std::string& text) { return NSURL::URLWithString(text); }

NSData bytes(std::size_t size, uint8_t fill = 7) { return NSData(std::vector<uint8_t>(size, fill)); }

// Syncs each queue twice, in alternating order, because work on one queue may enqueue more work on
// the other. An empty block returning means everything queued before it has run. Without an index
// only the file queue is synced.
void drain(SNDataDiskCache& cache) {
    if (cache.cacheIndex()) dispatch_sync(cache.cacheIndex()->databaseQueue(), [] {});
    dispatch_sync(cache.fileQueue(), [] {});
    if (cache.cacheIndex()) dispatch_sync(cache.cacheIndex()->databaseQueue(), [] {});
    dispatch_sync(cache.fileQueue(), [] {});
}

// Counts only data files: cache.db and any file whose name starts with cache.db are skipped.
std::size_t filesIn(const std::string& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != "cache.db" && entry.path().filename().string().rfind("cache.db", 0) != 0) ++count;
    return count;
}

}  // namespace

class SNDataDiskCacheTest : public SocialTest {
protected:
    // Clears the manual clock so later tests see real time again.
    void TearDown() override {
        NSDate::setClockForTesting(nullptr);
        SocialTest::TearDown();
    }
    // A clock the test moves by hand, so access times are distinct and ordered.
    void useManualClock() {
        // The lambda reads now_ at every call, so a test moves time forward just by changing now_.
        NSDate::setClockForTesting([this] { return now_; });
    }
    double now_ = 1000;
};

// A 7-byte value counts as 7 bytes of disk usage in one file. A new cache over the same folder
// reports the same usage and returns the same data.
TEST_F(SNDataDiskCacheTest, StoresReadsAndSurvivesAReopen) {
    auto cache = SNDataDiskCache::create();
    ASSERT_TRUE(cache->cacheIndex());
    cache->setData(NSData::fromString("picture"), *url("https://a.images.example/p.jpg"));
    EXPECT_EQ(cache->dataForURL(*url("https://a.images.example/p.jpg")), NSData::fromString("picture"));
    EXPECT_EQ(cache->dataForURL(*url("https://a.images.example/other.jpg")), std::nullopt);
    drain(*cache);
    EXPECT_EQ(cache->cacheIndex()->currentDiskUsage(), 7u);
    std::string folder = cache->dataCachePath();
    EXPECT_EQ(filesIn(folder), 1u);
    cache.reset();

    auto reopened = SNDataDiskCache::create();
    drain(*reopened);
    EXPECT_EQ(reopened->cacheIndex()->currentDiskUsage(), 7u);
    EXPECT_EQ(reopened->dataForURL(*url("https://a.images.example/p.jpg")), NSData::fromString("picture"));
}

// Setting the same URL twice leaves one file, and the usage reflects only the newer 40 bytes, not
// 140.
TEST_F(SNDataDiskCacheTest, ReplacingAnEntryDeletesTheOldFileAndItsBytesFromTheTotal) {
    auto cache = SNDataDiskCache::create();
    cache->setData(bytes(100), *url("https://a.images.example/p.jpg"));
    drain(*cache);
    cache->setData(bytes(40), *url("https://a.images.example/p.jpg"));
    drain(*cache);
    EXPECT_EQ(cache->cacheIndex()->currentDiskUsage(), 40u);
    EXPECT_EQ(filesIn(cache->dataCachePath()), 1u);
    EXPECT_EQ(cache->dataForURL(*url("https://a.images.example/p.jpg"))->length(), 40u);
}

// Five 200-byte entries at times 1010 to 1050 fill the capacity of 1000 exactly.
TEST_F(SNDataDiskCacheTest, TrimsTheLeastRecentlyUsedToEightyPercent) {
    useManualClock();
    auto cache = SNDataDiskCache::create();
    cache->cacheIndex()->setDiskCapacity(1000);
    for (int i = 0; i < 5; ++i) {
        now_ += 10;
        cache->setData(bytes(200), *url("https://a.images.example/" + std::to_string(i)));
    }
    drain(*cache);
    EXPECT_EQ(cache->cacheIndex()->currentDiskUsage(), 1000u);
    // Using the oldest makes the second oldest the least recently used; a use
    // reaches the table when its entry leaves the entry cache.
    cache->setCacheSizeMemory(1);  // reads must come from the files
    now_ += 10;
    ASSERT_TRUE(cache->dataForURL(*url("https://a.images.example/0")));
    cache->cacheIndex()->setEntryCacheCountLimit(1);
    now_ += 10;
    ASSERT_TRUE(cache->dataForURL(*url("https://a.images.example/4")));  // pushes 0 out, written back
    drain(*cache);
    now_ += 10;
    // Before this write the index holds 1 at 1020, 2 at 1030 and 3 at 1040, plus 0 at 1060 from
    // its written-back use. So 1 and 2 are the least recently used entries, and they are the ones
    // removed.
    cache->setData(bytes(200), *url("https://a.images.example/5"));
    drain(*cache);
    // 1200 bytes against 1000: the oldest 400 go (running totals 200, 400).
    EXPECT_EQ(cache->cacheIndex()->currentDiskUsage(), 800u);
    EXPECT_EQ(filesIn(cache->dataCachePath()), 4u);
    // Raises the entry-cache limit again before the lookups that check which entries survived.
    cache->cacheIndex()->setEntryCacheCountLimit(500);
    EXPECT_FALSE(cache->dataForURL(*url("https://a.images.example/1")));
    EXPECT_FALSE(cache->dataForURL(*url("https://a.images.example/2")));
    EXPECT_TRUE(cache->dataForURL(*url("https://a.images.example/0")));
    EXPECT_TRUE(cache->dataForURL(*url("https://a.images.example/5")));
}

// A key replaces an access_token with a digest and keeps the other parameters.
// removeDataForSession then deletes this session's entry and, as shown here, the tokenless one
// too, leaving only the other token's file.
TEST_F(SNDataDiskCacheTest, KeysHoldDigestsOfTokensAndSessionsRemoveTheirOwn) {
    auto cache = SNDataDiskCache::create();
    const std::string mine = "https://graph.example/me?access_token=MYTOKEN&x=1";
    const std::string theirs = "https://graph.example/me?access_token=THEIRTOKEN";
    const std::string tokenless = "https://a.images.example/p.jpg";
    EXPECT_EQ(SNDataDiskCache::cacheKeyForURL(mine).find("MYTOKEN"), std::string::npos);
    EXPECT_NE(SNDataDiskCache::cacheKeyForURL(mine).find("&x=1"), std::string::npos);
    for (const auto& text : {mine, theirs, tokenless}) cache->setData(NSData::fromString(text), *url(text));
    drain(*cache);

    // The session is opened from the token string MYTOKEN with a null token-caching strategy, so
    // the digest it removes is that token's.
    auto session = SNSession::create(std::string("1"), std::nullopt, 0, std::nullopt,
                                     SNSessionTokenCachingStrategy::nullCacheInstance());
    session->openFromAccessTokenData(SNAccessTokenData::createTokenFromString(std::string("MYTOKEN"), std::nullopt,
                                                                              std::nullopt, SNSessionLoginTypeWebView,
                                                                              std::nullopt),
                                     nullptr);
    cache->removeDataForSession(session.get());
    drain(*cache);
    EXPECT_EQ(filesIn(cache->dataCachePath()), 1u);
    // Each entry's data is its own URL text, so the remaining usage equals the length of the
    // surviving URL.
    EXPECT_EQ(cache->cacheIndex()->currentDiskUsage(), theirs.size());
    // The memory copies stay; a fresh cache over the same folder reads the table.
    auto reopened = SNDataDiskCache::create();
    EXPECT_FALSE(reopened->dataForURL(*url(mine)));
    EXPECT_FALSE(reopened->dataForURL(*url(tokenless)));
    EXPECT_TRUE(reopened->dataForURL(*url(theirs)));
}

// removeEntries matches its fragment as literal text: '_' and '%' are not wildcards, and case
// matters. So only a_b and 50%25 are removed, and axb and A_B stay.
TEST_F(SNDataDiskCacheTest, FragmentsMatchLiterally) {
    auto cache = SNDataDiskCache::create();
    for (const char* text : {"https://h/a_b", "https://h/axb", "https://h/A_B", "https://h/50%25"})
        cache->setData(NSData::fromString(text), *url(text));
    drain(*cache);
    cache->cacheIndex()->removeEntries(std::string("a_b"), false);
    cache->cacheIndex()->removeEntries(std::string("%"), false);
    drain(*cache);
    EXPECT_EQ(filesIn(cache->dataCachePath()), 2u);
    auto reopened = SNDataDiskCache::create();
    EXPECT_FALSE(reopened->dataForURL(*url("https://h/a_b")));
    EXPECT_FALSE(reopened->dataForURL(*url("https://h/50%25")));
    EXPECT_TRUE(reopened->dataForURL(*url("https://h/axb")));
    EXPECT_TRUE(reopened->dataForURL(*url("https://h/A_B")));
}

// With the data files deleted, a reopened cache returns nothing for the entry, while the index
// still counts its 1 byte. Removing a key that was never stored changes nothing.
TEST_F(SNDataDiskCacheTest, AnEntryWhoseFileIsGoneReadsAsNothingAndRemovingAnUnknownKeyDeletesNothing) {
    auto cache = SNDataDiskCache::create();
    cache->setData(NSData::fromString("x"), *url("https://h/x"));
    drain(*cache);
    for (const auto& entry : std::filesystem::directory_iterator(cache->dataCachePath()))
        if (entry.path().filename().string().rfind("cache.db", 0) != 0) std::filesystem::remove(entry.path());
    auto reopened = SNDataDiskCache::create();
    EXPECT_FALSE(reopened->dataForURL(*url("https://h/x")));
    reopened->removeDataForUrl(*url("https://h/none"));
    drain(*reopened);
    EXPECT_EQ(reopened->cacheIndex()->currentDiskUsage(), 1u);
}
