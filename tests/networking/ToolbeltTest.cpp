/*
 * Checks the two shared holders, the image memory cache and the network operation queue. Each is
 * made on first request, kept until set otherwise, and rebuilt after being set to null.
 */
#include "networking/foundation/Toolbelt.h"

#include <gtest/gtest.h>

#include "networking/foundation/TBImageMemoryCache.h"
#include "platform/foundation/NSOperationQueue.h"

TEST(Toolbelt, HoldersMakeADefaultOnceAndAFreshOneAfterClearing) {
    auto cache = Toolbelt::imageMemoryCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(Toolbelt::imageMemoryCache(), cache);
    // A default cache made by the holder uses the default pixel limit.
    EXPECT_EQ(cache->maxNumberOfPixels(), TBImageMemoryCache::kDefaultMaxNumberOfPixels);
    Toolbelt::setImageMemoryCache(nullptr);
    auto fresh = Toolbelt::imageMemoryCache();
    EXPECT_NE(fresh, nullptr);
    EXPECT_NE(fresh, cache);

    auto queue = Toolbelt::networkOperationQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(Toolbelt::networkOperationQueue(), queue);
    Toolbelt::setNetworkOperationQueue(nullptr);
    EXPECT_NE(Toolbelt::networkOperationQueue(), queue);
}

TEST(Toolbelt, HoldersKeepWhatIsSet) {
    auto cache = TBImageMemoryCache::create();
    Toolbelt::setImageMemoryCache(cache);
    EXPECT_EQ(Toolbelt::imageMemoryCache(), cache);
    auto queue = std::make_shared<NSOperationQueue>();
    Toolbelt::setNetworkOperationQueue(queue);
    EXPECT_EQ(Toolbelt::networkOperationQueue(), queue);
    // Clears both holders so later tests get fresh defaults instead of these objects.
    Toolbelt::setImageMemoryCache(nullptr);
    Toolbelt::setNetworkOperationQueue(nullptr);
}
