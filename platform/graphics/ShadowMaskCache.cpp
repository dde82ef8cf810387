/*
 * Keeps shadow masks in least-recently-used order: a list ordered most recent first, plus a map
 * from each key to its list position. find moves a hit to the front. insert evicts from the back
 * until the new mask fits the budget. Every public method takes the one mutex; evictTo expects it
 * to be held already.
 */
#include "platform/graphics/ShadowMaskCache.h"

#include <cstdint>
#include <cstring>
#include <functional>

ShadowMaskCache& ShadowMaskCache::shared() {
    // Never destroyed: contexts may still draw while static objects go away.
    static ShadowMaskCache* cache = new ShadowMaskCache();
    // Returned by reference from a heap object, so the cache outlives static destruction.
    return *cache;
}

std::size_t ShadowMaskCache::KeyHash::operator()(const Key& key) const {
    std::size_t hash = key.size();
    for (double value : key) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        // The bit pattern of each double is mixed in order, so the same values in another order
        // hash differently.
        hash ^= std::hash<std::uint64_t>()(bits) + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    }
    return hash;
}

cairo_surface_t* ShadowMaskCache::find(const Key& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    recency_.splice(recency_.begin(), recency_, found->second);
    // The caller receives its own reference, separate from the one the cache holds.
    return cairo_surface_reference(found->second->mask);
}

void ShadowMaskCache::insert(const Key& key, cairo_surface_t* mask) {
    const std::size_t bytes =
        std::size_t(cairo_image_surface_get_stride(mask)) * std::size_t(cairo_image_surface_get_height(mask));
    if (bytes > kByteBudget) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // An existing key keeps its mask; the new one is not stored.
    if (index_.count(key)) return;
    // Room is made first. For example, with an 8 MiB budget and a 1 MiB mask, old entries go until
    // at most 7 MiB remain.
    evictTo(kByteBudget - bytes);
    recency_.push_front(Entry{key, cairo_surface_reference(mask), bytes});
    index_.emplace(key, recency_.begin());
    storedBytes_ += bytes;
}

void ShadowMaskCache::removeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    evictTo(0);
}

std::size_t ShadowMaskCache::storedBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return storedBytes_;
}

void ShadowMaskCache::evictTo(std::size_t bytes) {
    while (storedBytes_ > bytes && !recency_.empty()) {
        Entry& oldest = recency_.back();
        storedBytes_ -= oldest.bytes;
        cairo_surface_destroy(oldest.mask);
        index_.erase(oldest.key);
        recency_.pop_back();
    }
}
