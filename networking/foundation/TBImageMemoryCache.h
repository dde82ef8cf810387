#pragma once
// TBImageMemoryCache: a TBMemoryCache of images that counts the pixels it
// holds and evicts the least recently used images to stay within a pixel
// budget, with a second, tighter budget applied on every memory warning.
//
// Only UIImage objects are stored; anything else is refused. An image counts
// width × height × scale² pixels (its bitmap's true size). Both budgets have
// defaults, since this system receives no memory warnings on its own; 0 sets
// no budget. An image larger than the whole budget empties the cache, itself
// included. Main thread only, like its base.

#include <cstdint>
#include <memory>

#include "networking/foundation/TBMemoryCache.h"

class UIImage;

class TBImageMemoryCache final : public TBMemoryCache {
public:
    // Four full pad screens at scale 2 (768 × 1024 points, 4 pixels per point).
    static constexpr std::uint64_t kDefaultMaxNumberOfPixels = 4ull * 768 * 1024 * 4;
    // One such screen.
    static constexpr std::uint64_t kDefaultMaxNumberOfPixelsUnderStress = 1ull * 768 * 1024 * 4;

    static std::shared_ptr<TBImageMemoryCache> create(std::size_t capacity = 0);

    std::uint64_t numberOfPixels() const { return numberOfPixels_; }
    std::uint64_t maxNumberOfPixels() const { return maxNumberOfPixels_; }
    void setMaxNumberOfPixels(std::uint64_t pixels) { maxNumberOfPixels_ = pixels; }
    std::uint64_t maxNumberOfPixelsUnderStress() const { return maxNumberOfPixelsUnderStress_; }
    void setMaxNumberOfPixelsUnderStress(std::uint64_t pixels) { maxNumberOfPixelsUnderStress_ = pixels; }

    // width × height × scale², truncated; 0 for no image.
    static std::uint64_t numberOfPixelsUsedByImage(const UIImage* image);

    void removeAllObjects() override;
    // Expired entries go first, then least recently used images while the
    // count exceeds the under-stress budget.
    void reduceMemoryUsage() override;

protected:
    explicit TBImageMemoryCache(std::size_t capacity) : TBMemoryCache(capacity) {}

    bool willSetObject(const NSObjectPtr& object, const std::string& name,
                       const NSObjectPtr& previousObject) override;
    void didSetObject(const NSObjectPtr& object, const std::string& name) override;
    void willRemoveObject(const NSObjectPtr& object, const std::string& name) override;

private:
    void evictWhileOver(std::uint64_t budget);
    void subtract(std::uint64_t pixels);

    std::uint64_t numberOfPixels_ = 0;
    std::uint64_t maxNumberOfPixels_ = kDefaultMaxNumberOfPixels;
    std::uint64_t maxNumberOfPixelsUnderStress_ = kDefaultMaxNumberOfPixelsUnderStress;
};
