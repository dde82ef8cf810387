/*
 * Tests the image cache that budgets by bitmap pixels: an image costs points times scale squared,
 * storing evicts the least recently used images until the total fits maxNumberOfPixels, and a
 * memory warning sheds expired images and then old ones down to the stress budget. A budget of
 * zero sets no limit for that case. The helpers make blank images of a chosen size and a cache
 * with a 1000-pixel budget.
 */
#include "networking/foundation/TBImageMemoryCache.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/foundation/MemoryWarning.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/VirtualClock.h"

namespace {

// An image of width × height points at a scale.
std::shared_ptr<UIImage> image(CGFloat width, CGFloat height, CGFloat scale = 1) {
    // Only the bitmap size matters, so nothing is drawn. Scale multiplies both sides: 10 × 20
    // points at scale 2 is 20 × 40 = 800 pixels.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), false, scale);
    auto picture = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return picture;
}

// A cache with a budget of 1000 pixels and no stress budget.
std::shared_ptr<TBImageMemoryCache> smallCache() {
    auto cache = TBImageMemoryCache::create();
    cache->setMaxNumberOfPixels(1000);
    cache->setMaxNumberOfPixelsUnderStress(0);
    return cache;
}

}  // namespace

// The count is checked against the CGImage's own width × height as well, and a null image counts
// as zero.
TEST(TBImageMemoryCache, CountsEveryPixelOfTheBitmap) {
    struct Case {
        const char* name;
        CGFloat width, height, scale;
        std::uint64_t pixels;
    };
    const std::array cases{
        Case{"scale 1", 20, 20, 1, 400},
        Case{"scale 2 counts four pixels a point", 10, 20, 2, 800},
        Case{"scale 3 counts nine pixels a point", 10, 10, 3, 900},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto picture = image(row.width, row.height, row.scale);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(TBImageMemoryCache::numberOfPixelsUsedByImage(picture.get()), row.pixels);
        EXPECT_EQ(picture->CGImage()->width() * picture->CGImage()->height(), row.pixels);
    }
    EXPECT_EQ(TBImageMemoryCache::numberOfPixelsUsedByImage(nullptr), 0u);
}

// Three 400-pixel images total 1200, over the 1000 budget, so "first" goes and 800 remain. Reading
// "second" makes it the most recent, so storing "fourth" evicts "third".
TEST(TBImageMemoryCache, EvictsTheLeastRecentlyUsedImageOverBudget) {
    auto cache = smallCache();
    cache->storeObject(image(20, 20), "first");
    cache->storeObject(image(20, 20), "second");
    cache->storeObject(image(20, 20), "third");
    EXPECT_FALSE(cache->containsObjectWithName("first"));
    EXPECT_EQ(cache->count(), 2u);
    EXPECT_EQ(cache->numberOfPixels(), 800u);

    // A read makes "second" recent, so "third" is the one to go next.
    cache->objectWithName("second");
    cache->storeObject(image(20, 20), "fourth");
    EXPECT_TRUE(cache->containsObjectWithName("second"));
    EXPECT_FALSE(cache->containsObjectWithName("third"));
}

// Non-image objects are dropped, and one stored under an image's name leaves that image in place.
TEST(TBImageMemoryCache, RefusesAnythingButImages) {
    auto cache = smallCache();
    auto kept = image(10, 10);
    cache->storeObject(kept, "picture");
    cache->storeObject(std::make_shared<NSObject>(), "picture");
    cache->storeObject(std::make_shared<NSObject>(), "other");
    EXPECT_EQ(cache->count(), 1u);
    EXPECT_EQ(cache->numberOfPixels(), 100u);
    EXPECT_EQ(cache->objectWithName("picture"), kept);
}

// 10 × 10 then 10 × 20 under one name gives 200, not 300, and removing it brings the total back to
// zero.
TEST(TBImageMemoryCache, ReplacingAnImageCountsOnlyTheDifference) {
    auto cache = smallCache();
    cache->storeObject(image(10, 10), "picture");
    cache->storeObject(image(10, 20), "picture");
    EXPECT_EQ(cache->numberOfPixels(), 200u);
    cache->removeObjectWithName("picture");
    EXPECT_EQ(cache->numberOfPixels(), 0u);
}

// A 40 × 40 image is 1600 pixels and cannot fit even alone: storing it evicts "small" and does not
// keep the new image either.
TEST(TBImageMemoryCache, ImageLargerThanTheBudgetEmptiesTheCache) {
    auto cache = smallCache();
    cache->storeObject(image(10, 10), "small");
    cache->storeObject(image(40, 40), "huge");
    EXPECT_EQ(cache->count(), 0u);
    EXPECT_EQ(cache->numberOfPixels(), 0u);
}

// Eight 100 × 100 images at scale 2 cost 40000 pixels each; with both budgets zero, neither
// storing nor reduceMemoryUsage removes any.
TEST(TBImageMemoryCache, WithoutBudgetsNothingIsEvictedForSize) {
    auto cache = TBImageMemoryCache::create();
    cache->setMaxNumberOfPixels(0);
    cache->setMaxNumberOfPixelsUnderStress(0);
    for (int i = 0; i < 8; ++i) cache->storeObject(image(100, 100, 2), "picture" + std::to_string(i));
    cache->reduceMemoryUsage();
    EXPECT_EQ(cache->count(), 8u);
    EXPECT_EQ(cache->numberOfPixels(), 8u * 40000);
}

TEST(TBImageMemoryCache, HasBudgetsByDefault) {
    auto cache = TBImageMemoryCache::create();
    EXPECT_EQ(cache->maxNumberOfPixels(), TBImageMemoryCache::kDefaultMaxNumberOfPixels);
    EXPECT_EQ(cache->maxNumberOfPixelsUnderStress(), TBImageMemoryCache::kDefaultMaxNumberOfPixelsUnderStress);
    EXPECT_GT(cache->maxNumberOfPixels(), cache->maxNumberOfPixelsUnderStress());
    EXPECT_GT(cache->maxNumberOfPixelsUnderStress(), 0u);
}

TEST(TBImageMemoryCache, RemoveAllObjectsResetsTheCount) {
    auto cache = smallCache();
    cache->storeObject(image(10, 10), "a");
    cache->storeObject(image(10, 10), "b");
    cache->removeAllObjects();
    EXPECT_EQ(cache->numberOfPixels(), 0u);
    EXPECT_EQ(cache->count(), 0u);
}

// Four 100-pixel images, the first set to expire after 60 seconds, and the virtual clock moves
// exactly that far. The warning drops the expired one, which leaves 300 pixels, over the 250
// stress budget, so the least recently used "oldest" goes too and 200 remain.
TEST(TBImageMemoryCache, MemoryWarningShedsExpiredAndThenOldImagesToTheStressBudget) {
    VirtualClock clock;
    auto cache = smallCache();
    cache->setMaxNumberOfPixelsUnderStress(250);
    cache->storeObject(image(10, 10), "expiring", NSDate::dateWithTimeIntervalSinceNow(60));
    cache->storeObject(image(10, 10), "oldest");
    cache->storeObject(image(10, 10), "older");
    cache->storeObject(image(10, 10), "newest");
    clock.advance(60);

    SimulateMemoryWarning();
    EXPECT_FALSE(cache->containsObjectWithName("expiring"));
    EXPECT_FALSE(cache->containsObjectWithName("oldest"));
    EXPECT_TRUE(cache->containsObjectWithName("older"));
    EXPECT_TRUE(cache->containsObjectWithName("newest"));
    EXPECT_EQ(cache->numberOfPixels(), 200u);
}

// Dropping the last reference must destroy the cache despite its memory-warning registration, and
// a later warning must not throw.
TEST(TBImageMemoryCache, StopsListeningForMemoryWarningsOnceGone) {
    auto cache = smallCache();
    std::weak_ptr<TBImageMemoryCache> watched = cache;
    cache.reset();
    EXPECT_TRUE(watched.expired());
    EXPECT_NO_THROW(SimulateMemoryWarning());
}
