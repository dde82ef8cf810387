#pragma once
// Internal to the graphics library: keeps drawn Cairo surfaces that would
// otherwise be made again every frame, so that a frame repeating the last
// one's drawing reuses them: the blurred masks of shadows (a grid of equal
// cards casts one) and pictures resampled to the size they are shown at.
//
// A key describes the surface exactly (for a shadow: the blur, the mask's
// size and the path's points in its pixels; for a picture: the picture, the
// resampling map and the filter). A surface drawn from an object that may
// go away (a picture) is stored with a weak reference to it; once that
// object is gone the entry no longer matches, even if a new object takes its
// address, and the next insertion frees it. Surfaces are kept up to a byte budget, the least recently used
// going first. Thread-safe: contexts on several threads share the caches. A
// returned surface carries its own reference, so eviction never frees a
// surface a caller still paints with.

#include <cairo.h>

#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class SurfaceCache final {
public:
    using Key = std::vector<double>;

    // Blurred A8 shadow masks.
    static SurfaceCache& shadowMasks();
    // Pictures resampled to their device size and pixel phase.
    static SurfaceCache& imageRenditions();

    explicit SurfaceCache(std::size_t byteBudget) : byteBudget_(byteBudget) {}
    SurfaceCache(const SurfaceCache&) = delete;
    SurfaceCache& operator=(const SurfaceCache&) = delete;
    ~SurfaceCache();

    // The surface kept under the key, with a new reference the caller
    // releases; nullptr when there is none or its source object is gone.
    cairo_surface_t* find(const Key& key);
    // Keeps the surface under the key (taking a reference of its own) unless
    // it alone exceeds the budget. `source`, when given, is the object it
    // was drawn from.
    void insert(const Key& key, cairo_surface_t* surface, const std::shared_ptr<const void>& source = nullptr);
    void removeAll();
    // Notes that a surface for the key was wanted and says whether it had
    // been wanted before (among the last few hundred keys noted). A drawing
    // done once (a thumbnail made in the background) then need not be kept;
    // one repeated frame after frame is.
    bool noteWanted(const Key& key);

    std::size_t byteBudget() const { return byteBudget_; }
    std::size_t storedBytes() const;

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Entry {
        Key key;
        cairo_surface_t* surface = nullptr;
        std::size_t bytes = 0;
        bool hasSource = false;
        std::weak_ptr<const void> source;
    };
    using Position = std::list<Entry>::iterator;

    void evictTo(std::size_t bytes);
    void remove(Position entry);

    const std::size_t byteBudget_;
    mutable std::mutex mutex_;
    std::list<Entry> recency_;  // most recently used first
    std::unordered_map<Key, Position, KeyHash> index_;
    std::size_t storedBytes_ = 0;
    static constexpr std::size_t kWantedRemembered = 512;
    std::deque<std::size_t> wantedOrder_;  // hashes of keys, oldest first
    std::unordered_set<std::size_t> wanted_;
};
