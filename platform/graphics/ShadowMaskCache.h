#pragma once
// Internal to the graphics library: keeps the blurred alpha masks of path
// shadows so that a shape drawn again at the same device size and sub-pixel
// phase (a grid of equal cards, every frame of a page turn) reuses the mask
// instead of rasterising and blurring it again.
//
// A key describes the mask exactly: the blur, the mask's pixel size and the
// path's points in the mask's own pixel coordinates. Masks are kept up to a
// byte budget; the least recently used go first. Thread-safe: contexts on
// several threads may share the cache. A returned surface carries its own
// reference, so eviction never frees a mask a caller still paints with.

#include <cairo.h>

#include <cstddef>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

class ShadowMaskCache final {
public:
    using Key = std::vector<double>;

    static ShadowMaskCache& shared();

    // The cached mask for the key with a new reference the caller releases,
    // or nullptr.
    cairo_surface_t* find(const Key& key);
    // Keeps the mask under the key (taking a reference of its own) unless it
    // alone exceeds the budget.
    void insert(const Key& key, cairo_surface_t* mask);
    void removeAll();

    std::size_t byteBudget() const { return kByteBudget; }
    std::size_t storedBytes() const;

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Entry {
        Key key;
        cairo_surface_t* mask = nullptr;
        std::size_t bytes = 0;
    };

    ShadowMaskCache() = default;
    ~ShadowMaskCache() = default;
    void evictTo(std::size_t bytes);

    // Enough for the shadows of a few screens of differently sized shapes at
    // twice the point resolution.
    static constexpr std::size_t kByteBudget = 8u << 20;

    mutable std::mutex mutex_;
    std::list<Entry> recency_;  // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
    std::size_t storedBytes_ = 0;
};
