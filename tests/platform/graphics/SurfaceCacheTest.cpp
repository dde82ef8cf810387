#include <gtest/gtest.h>

#include <memory>

#include "platform/graphics/SurfaceCache.h"

namespace {

cairo_surface_t* maskOfBytes(std::size_t bytes) {
    // A8 rows of 1024 bytes (already a multiple of the stride alignment).
    return cairo_image_surface_create(CAIRO_FORMAT_A8, 1024, int(bytes / 1024));
}

}  // namespace

// Kept masks stay within the budget, the least recently used leave first,
// and a mask handed out survives its eviction until the caller releases it.
TEST(SurfaceCache, KeepsRecentlyUsedSurfacesWithinItsBudget) {
    SurfaceCache cache(8u << 20);
    const std::size_t quarter = cache.byteBudget() / 4;
    for (double name = 0; name < 4; ++name) {
        cairo_surface_t* mask = maskOfBytes(quarter);
        cache.insert({name}, mask);
        cairo_surface_destroy(mask);
    }
    EXPECT_EQ(cache.storedBytes(), cache.byteBudget());

    cairo_surface_t* first = cache.find({0});  // now the most recently used
    ASSERT_NE(first, nullptr);
    cairo_surface_t* fifth = maskOfBytes(quarter);
    cache.insert({4}, fifth);
    cairo_surface_destroy(fifth);

    EXPECT_LE(cache.storedBytes(), cache.byteBudget());
    EXPECT_EQ(cache.find({1}), nullptr);  // the least recently used went
    for (double kept : {0.0, 2.0, 3.0, 4.0}) {
        cairo_surface_t* mask = cache.find({kept});
        EXPECT_NE(mask, nullptr) << kept;
        cairo_surface_destroy(mask);
    }

    cache.removeAll();
    EXPECT_EQ(cache.storedBytes(), 0u);
    EXPECT_EQ(cairo_image_surface_get_width(first), 1024);  // still the caller's
    cairo_surface_destroy(first);

    cairo_surface_t* tooLarge = maskOfBytes(cache.byteBudget() + 1024);
    cache.insert({5}, tooLarge);
    cairo_surface_destroy(tooLarge);
    EXPECT_EQ(cache.storedBytes(), 0u);
}

// A surface drawn from an object matches only while that object lives.
TEST(SurfaceCache, SurfaceOfAGoneSourceNoLongerMatches) {
    SurfaceCache cache(1u << 20);
    auto source = std::make_shared<int>(1);
    cairo_surface_t* surface = maskOfBytes(4096);
    cache.insert({7}, surface, source);
    cairo_surface_destroy(surface);
    cairo_surface_t* found = cache.find({7});
    EXPECT_NE(found, nullptr);
    cairo_surface_destroy(found);
    source.reset();
    EXPECT_EQ(cache.find({7}), nullptr);
    EXPECT_EQ(cache.storedBytes(), 0u);

    // Unasked-for, a gone source's surface is freed by the next insertion.
    auto other = std::make_shared<int>(2);
    surface = maskOfBytes(4096);
    cache.insert({8}, surface, other);
    other.reset();
    cache.insert({9}, surface);
    cairo_surface_destroy(surface);
    EXPECT_EQ(cache.storedBytes(), 4096u);
}

// Only what is wanted again is worth keeping; the memory of wants is bounded,
// so a long-forgotten key counts as new.
TEST(SurfaceCache, NotesWhatWasWantedBefore) {
    SurfaceCache cache(1u << 20);
    EXPECT_FALSE(cache.noteWanted({1, 2}));
    EXPECT_TRUE(cache.noteWanted({1, 2}));
    EXPECT_FALSE(cache.noteWanted({2, 1}));
    for (double other = 100; other < 2000; ++other) cache.noteWanted({other});
    EXPECT_FALSE(cache.noteWanted({1, 2}));
}
