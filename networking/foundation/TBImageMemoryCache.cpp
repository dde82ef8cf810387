/*
 * Keeps a running pixel total in step with the base cache's hooks and trims least recently used
 * images against the normal budget after each store and against the stress budget on each memory
 * warning.
 */
#include "networking/foundation/TBImageMemoryCache.h"

#include <cmath>

#include "platform/graphics/UIImage.h"

std::shared_ptr<TBImageMemoryCache> TBImageMemoryCache::create(std::size_t capacity) {
    // The constructor is protected, so make_shared cannot reach it. Memory-warning observation is
    // registered once the object exists.
    std::shared_ptr<TBImageMemoryCache> cache(new TBImageMemoryCache(capacity));
    cache->observeMemoryWarnings();
    return cache;
}

std::uint64_t TBImageMemoryCache::numberOfPixelsUsedByImage(const UIImage* image) {
    if (!image) return 0;
    const CGSize size = image->size();
    // A zero or negative scale counts as 1.
    const double scale = image->scale() > 0 ? image->scale() : 1.0;
    // The bitmap holds scale pixels per point in each direction.
    const double pixels = size.width * size.height * scale * scale;
    // For example, a 100 × 50 point image at scale 2 counts 100 × 50 × 4 = 20000 pixels. Negative,
    // NaN or infinite products count 0.
    return pixels > 0 && std::isfinite(pixels) ? static_cast<std::uint64_t>(pixels) : 0;
}

void TBImageMemoryCache::subtract(std::uint64_t pixels) {
    // The subtraction is clamped at zero, so the unsigned total never wraps below zero.
    numberOfPixels_ = pixels < numberOfPixels_ ? numberOfPixels_ - pixels : 0;
}

bool TBImageMemoryCache::willSetObject(const NSObjectPtr& object, const std::string&,
                                       const NSObjectPtr& previousObject) {
    auto image = std::dynamic_pointer_cast<UIImage>(object);
    if (!image) return false;
    // When an image replaces another under the same name, the old image's pixels leave the total
    // before the new image's pixels join it. A non-image previous object counts 0.
    subtract(numberOfPixelsUsedByImage(dynamic_cast<const UIImage*>(previousObject.get())));
    numberOfPixels_ += numberOfPixelsUsedByImage(image.get());
    return true;
}

void TBImageMemoryCache::didSetObject(const NSObjectPtr&, const std::string&) {
    // Eviction runs after the store, so the image just stored is itself a candidate when it alone
    // exceeds the budget.
    if (maxNumberOfPixels_ != 0) evictWhileOver(maxNumberOfPixels_);
}

void TBImageMemoryCache::willRemoveObject(const NSObjectPtr& object, const std::string&) {
    subtract(numberOfPixelsUsedByImage(dynamic_cast<const UIImage*>(object.get())));
}

void TBImageMemoryCache::removeAllObjects() {
    TBMemoryCache::removeAllObjects();
    // The total is zeroed after the base has emptied the cache.
    numberOfPixels_ = 0;
}

void TBImageMemoryCache::reduceMemoryUsage() {
    TBMemoryCache::reduceMemoryUsage();
    // The base's trimming runs first and may already have brought the total under the stress
    // budget.
    if (maxNumberOfPixelsUnderStress_ != 0) evictWhileOver(maxNumberOfPixelsUnderStress_);
}

void TBImageMemoryCache::evictWhileOver(std::uint64_t budget) {
    // Each turn removes one entry (an expired one is removed by the query
    // itself), so the loop ends once the cache is empty at the latest.
    while (numberOfPixels_ > budget && count() > 0) {
        if (auto name = nameOfLeastRecentlyUsedObject()) removeObjectWithName(*name);
    }
}
