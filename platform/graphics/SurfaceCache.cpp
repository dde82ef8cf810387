/*
 * Two process-wide caches of cairo image surfaces, each a least-recently-used list with a byte
 * budget and a map from key to list position. An entry can be tied to a source object through a
 * weak pointer and is dropped once that object is gone. remove keeps the byte count, map and list
 * consistent; every public method locks the mutex before reaching it. noteWanted keeps a separate
 * bounded record of recently requested key hashes.
 */
#include "platform/graphics/SurfaceCache.h"

#include <cstdint>
#include <cstring>
#include <functional>

// Never destroyed: contexts may still draw while static objects go away.
SurfaceCache& SurfaceCache::shadowMasks() {
    // Enough for the shadows of a few screens of differently sized shapes at
    // twice the point resolution.
    static SurfaceCache* cache = new SurfaceCache(8u << 20);
    return *cache;
}

SurfaceCache& SurfaceCache::imageRenditions() {
    // Two screen pages of card pictures at twice the point resolution.
    static SurfaceCache* cache = new SurfaceCache(16u << 20);
    // The budget is 16 MiB, twice that of the shadow masks.
    return *cache;
}

SurfaceCache::~SurfaceCache() { evictTo(0); }

std::size_t SurfaceCache::KeyHash::operator()(const Key& key) const {
    std::size_t hash = key.size();
    for (double value : key) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        hash ^= std::hash<std::uint64_t>()(bits) + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    }
    return hash;
}

cairo_surface_t* SurfaceCache::find(const Key& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    Position entry = found->second;
    // A source that has expired makes the entry stale. It is removed on lookup and reported as a
    // miss.
    if (entry->hasSource && entry->source.expired()) {
        remove(entry);
        return nullptr;
    }
    recency_.splice(recency_.begin(), recency_, entry);
    return cairo_surface_reference(entry->surface);
}

void SurfaceCache::insert(const Key& key, cairo_surface_t* surface, const std::shared_ptr<const void>& source) {
    const std::size_t bytes =
        std::size_t(cairo_image_surface_get_stride(surface)) * std::size_t(cairo_image_surface_get_height(surface));
    if (bytes > byteBudget_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = index_.find(key);
    // An existing entry under the key is replaced rather than kept.
    if (found != index_.end()) remove(found->second);
    // Surfaces of objects already gone go first: they can never match again.
    for (auto entry = recency_.begin(); entry != recency_.end();) {
        // The next position is taken before remove, because erasing invalidates entry.
        auto next = std::next(entry);
        if (entry->hasSource && entry->source.expired()) remove(entry);
        entry = next;
    }
    // The subtraction cannot wrap, because bytes was checked against the budget above.
    evictTo(byteBudget_ - bytes);
    // hasSource tells "no source" apart from "source gone", since an empty weak pointer also
    // reports expired.
    recency_.push_front(Entry{key, cairo_surface_reference(surface), bytes, source != nullptr, source});
    index_.emplace(key, recency_.begin());
    storedBytes_ += bytes;
}

bool SurfaceCache::noteWanted(const Key& key) {
    const std::size_t hash = KeyHash()(key);
    std::lock_guard<std::mutex> lock(mutex_);
    // Only hashes are stored, so another key with the same hash also counts as wanted before.
    // Returns true on a repeat request and records new hashes.
    if (wanted_.count(hash)) return true;
    wanted_.insert(hash);
    wantedOrder_.push_back(hash);
    // Only the most recent kWantedRemembered hashes are kept; the oldest is forgotten first.
    if (wantedOrder_.size() > kWantedRemembered) {
        wanted_.erase(wantedOrder_.front());
        wantedOrder_.pop_front();
    }
    return false;
}

void SurfaceCache::removeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    evictTo(0);
}

std::size_t SurfaceCache::storedBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return storedBytes_;
}

void SurfaceCache::evictTo(std::size_t bytes) {
    while (storedBytes_ > bytes && !recency_.empty()) remove(std::prev(recency_.end()));
}

void SurfaceCache::remove(Position entry) {
    storedBytes_ -= entry->bytes;
    cairo_surface_destroy(entry->surface);
    index_.erase(entry->key);
    recency_.erase(entry);
}
