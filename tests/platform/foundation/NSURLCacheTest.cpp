/*
 * Tests NSURLCache's in-memory store. Responses are keyed by request URL, and the least recently
 * used go first when usage passes the memory capacity. Entries that are too big or carry a
 * not-allowed policy are refused, clearing must hold up while other threads store, and the shared
 * cache can be swapped. Each cached response built here has a body of exactly the given size, so
 * the sizes in the tests are body lengths.
 */
#include "platform/foundation/NSURLCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/NSCachedURLResponse.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"

namespace {

std::shared_ptr<NSURLRequest> requestFor(const std::string& path) {
    return NSURLRequest::requestWithURL(NSURL::URLWithString("http://example.test" + path));
}

// Builds a response whose declared length and body length both equal size, with the body filled
// with 'x'.
std::shared_ptr<NSCachedURLResponse> cached(const std::string& path, std::size_t size,
                                            NSURLCacheStoragePolicy policy = NSURLCacheStorageAllowed) {
    auto response = std::make_shared<NSURLResponse>(NSURL::URLWithString("http://example.test" + path), "text/plain",
                                                    static_cast<int64_t>(size), std::nullopt);
    return std::make_shared<NSCachedURLResponse>(response, NSData(std::vector<uint8_t>(size, 'x')), Value(), policy);
}

}  // namespace

TEST(NSURLCache, StoresByURLAndForgetsTheLeastRecentlyUsedFirst) {
    // Memory capacity of 1000 bytes; the other two arguments are zero and empty.
    NSURLCache cache(1000, 0, "");
    cache.storeCachedResponse(cached("/a", 40), *requestFor("/a"));
    cache.storeCachedResponse(cached("/b", 40), *requestFor("/b"));
    EXPECT_TRUE(cache.cachedResponseForRequest(*requestFor("/a")));  // /a is now the most recent
    // One more response than fits: only the least recently used one goes.
    for (int i = 0; i < 24; ++i) {
        // 26 stored responses of 40 bytes make 1040 bytes, 40 over the limit, so exactly one entry
        // has to go. /a was just read, which makes /b the least recently used.
        std::string path = "/fill" + std::to_string(i);
        cache.storeCachedResponse(cached(path, 40), *requestFor(path));
    }
    EXPECT_LE(cache.currentMemoryUsage(), 1000u);
    EXPECT_FALSE(cache.cachedResponseForRequest(*requestFor("/b")));
    EXPECT_TRUE(cache.cachedResponseForRequest(*requestFor("/a")));
    EXPECT_TRUE(cache.cachedResponseForRequest(*requestFor("/fill23")));
}

TEST(NSURLCache, RefusesWhatItMayNotOrCannotKeep) {
    NSURLCache cache(1000, 0, "");
    // 51 bytes is refused by a cache that holds many 40-byte entries, so the expected per-entry
    // limit lies between 40 and 50 bytes, a twentieth of the capacity.
    cache.storeCachedResponse(cached("/big", 51), *requestFor("/big"));
    cache.storeCachedResponse(cached("/forbidden", 10, NSURLCacheStorageNotAllowed), *requestFor("/forbidden"));
    EXPECT_FALSE(cache.cachedResponseForRequest(*requestFor("/big")));
    EXPECT_FALSE(cache.cachedResponseForRequest(*requestFor("/forbidden")));
    EXPECT_EQ(0u, cache.currentMemoryUsage());
}

TEST(NSURLCache, RemovingEverythingIsSafeWhileOthersStore) {
    NSURLCache cache(1 << 20, 0, "");
    std::atomic<bool> running{true};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        // Each writer cycles over 50 paths of its own, storing and then reading. It stops after
        // 20000 iterations or once the main thread has finished clearing.
        writers.emplace_back([&, w] {
            for (int i = 0; running && i < 20000; ++i) {
                std::string path = "/w" + std::to_string(w) + "/" + std::to_string(i % 50);
                cache.storeCachedResponse(cached(path, 100), *requestFor(path));
                cache.cachedResponseForRequest(*requestFor(path));
            }
        });
    }
    // Clears repeatedly while the writers are active. The test needs no crash or deadlock here,
    // and a consistent usage count once everything stops.
    for (int i = 0; i < 200; ++i) cache.removeAllCachedResponses();
    running = false;
    for (auto& writer : writers) writer.join();
    // A last clear after every writer has joined, so the zero-usage check cannot race a late
    // store.
    cache.removeAllCachedResponses();
    EXPECT_EQ(0u, cache.currentMemoryUsage());
    EXPECT_FALSE(cache.cachedResponseForRequest(*requestFor("/w0/1")));
}

TEST(NSURLCache, SharedCacheCanBeReplaced) {
    auto original = NSURLCache::sharedURLCache();
    EXPECT_EQ(original, NSURLCache::sharedURLCache());
    auto mine = std::make_shared<NSURLCache>(10, 0, "");
    NSURLCache::setSharedURLCache(mine);
    EXPECT_EQ(mine, NSURLCache::sharedURLCache());
    // Restores the original so later tests see the usual shared cache.
    NSURLCache::setSharedURLCache(original);
}
