/*
 * Tests for the index set and index path types. A mutable set is built and edited by single
 * indexes and ranges, then checked through its range list, count, neighbour lookups, shifting,
 * equality and enumeration. The helper all() turns any set into a vector in enumeration order, so
 * expected contents compare directly. The last test covers index paths: section-first ordering,
 * the row and item accessors, hashing, use as a std::set key and the description text.
 */
#include "platform/foundation/NSIndexSet.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "platform/foundation/NSIndexPath.h"

namespace {

// Collects every index the enumeration visits and ignores the stop flag, so the whole set is
// gathered in the order enumerateIndexesUsingBlock reports it.
std::vector<std::size_t> all(const NSIndexSet& set) {
    std::vector<std::size_t> indexes;
    set.enumerateIndexesUsingBlock([&](std::size_t i, bool*) { indexes.push_back(i); });
    return indexes;
}

TEST(NSIndexSet, AddingAndRemovingKeepsDisjointSortedRanges) {
    NSMutableIndexSet set;
    set.addIndexesInRange(NSMakeRange(200, 100));
    set.addIndex(5);
    set.addIndex(7);
    set.addIndex(6);  // joins 5 and 7
    set.addIndexesInRange(NSMakeRange(290, 20));  // overlaps the end
    // The ranges are now 5..7 and 200..309, because adding 290..309 overlapped 200..299 and merged
    // with it. That gives a count of 3 + 110 and a last index of 309.
    EXPECT_EQ(set.ranges().size(), 2u);
    EXPECT_EQ(set.count(), 3u + 110u);
    EXPECT_TRUE(set.containsIndexesInRange(NSMakeRange(200, 110)));
    // 199 lies below the merged range, so a range that includes it is not wholly contained.
    EXPECT_FALSE(set.containsIndexesInRange(NSMakeRange(199, 2)));
    EXPECT_EQ(set.firstIndex(), 5u);
    EXPECT_EQ(set.lastIndex(), 309u);
    // Neighbour lookups jump the gap between ranges: above 7 comes 200, and below 200 comes 7.
    // Nothing lies above the last index, which gives NSNotFound.
    EXPECT_EQ(set.indexGreaterThanIndex(7), 200u);
    EXPECT_EQ(set.indexLessThanIndex(200), 7u);
    EXPECT_EQ(set.indexGreaterThanIndex(309), NSNotFound);

    set.removeIndexesInRange(NSMakeRange(210, 80));  // splits the long range
    // Removing 210..289 leaves 200..209 and 290..309, so with 5..7 there are three ranges; 209 and
    // 290 are the surviving edges.
    EXPECT_EQ(set.ranges().size(), 3u);
    EXPECT_TRUE(set.containsIndex(209));
    EXPECT_FALSE(set.containsIndex(210));
    EXPECT_TRUE(set.containsIndex(290));
    // Removing 6 splits 5..7 into two single indexes, so enumeration gives 5 and then 7.
    set.removeIndex(6);
    EXPECT_EQ(all(set).front(), 5u);
    EXPECT_EQ(all(set)[1], 7u);

    // A default-constructed set is empty: firstIndex reports NSNotFound and count is zero.
    NSIndexSet empty;
    EXPECT_EQ(empty.firstIndex(), NSNotFound);
    EXPECT_EQ(empty.count(), 0u);
}

TEST(NSIndexSet, ShiftingMovesIndexesAsRowsAreInsertedOrDeleted) {
    struct Case {
        const char* name;
        std::size_t start;
        long delta;
        std::vector<std::size_t> expected;
    };
    // The set starts as {1,3,4,5,9}. Delta +2 from 4 moves 4, 5 and 9 to 6, 7 and 11. Delta -2
    // from 5 drops 3 and 4 and slides 5 and 9 down to 3 and 7. A start past every index changes
    // nothing.
    const std::array<Case, 3> cases{{
        {"insert two rows at 4", 4, 2, {1, 3, 6, 7, 11}},
        {"delete rows 3 and 4", 5, -2, {1, 3, 7}},
        {"shift below every index changes nothing", 20, 5, {1, 3, 4, 5, 9}},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        NSMutableIndexSet set;
        for (std::size_t i : {1, 3, 4, 5, 9}) set.addIndex(i);
        set.shiftIndexesStartingAtIndex(row.start, row.delta);
        EXPECT_EQ(all(set), row.expected);
    }
}

TEST(NSIndexSet, EqualityAndEnumerationStop) {
    auto a = NSIndexSet::indexSetWithIndexesInRange(NSMakeRange(0, 5));
    // mutableCopy gives an independent set: removing 2 from b leaves a as it was and makes the two
    // unequal.
    auto b = a->mutableCopy();
    EXPECT_TRUE(a->isEqual(*b));
    b->removeIndex(2);
    EXPECT_FALSE(a->isEqual(*b));
    std::vector<std::size_t> seen;
    // Setting *stop when i is 2 ends the enumeration after that call, so 2 is still recorded but 3
    // and 4 are not.
    a->enumerateIndexesUsingBlock([&](std::size_t i, bool* stop) {
        seen.push_back(i);
        *stop = i == 2;
    });
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(NSIndexPath, ComparesSectionFirstAndNamesRowAndItem) {
    // Both factories take the row or item first and the section second, so a is section 0, row 5
    // and b is section 1, item 0.
    auto a = NSIndexPath::indexPathForRow(5, 0);
    auto b = NSIndexPath::indexPathForItem(0, 1);
    EXPECT_EQ(a->section(), 0);
    EXPECT_EQ(a->row(), 5);
    EXPECT_EQ(b->item(), 0);
    // Comparison goes by section first, so section 0 row 5 sorts before section 1 item 0.
    EXPECT_LT(a->compare(*b), 0);
    // A row path and an item path with the same numbers are equal and hash alike, so row and item
    // name the same second position.
    EXPECT_TRUE(a->isEqual(*NSIndexPath::indexPathForItem(5, 0)));
    EXPECT_EQ(a->hash(), NSIndexPath::indexPathForItem(5, 0)->hash());
    // A shorter path sorts before a longer one with the same start.
    EXPECT_LT(NSIndexPath::indexPathWithIndex(1)->compare(*b), 0);
    // A one-index path has no second position, and row() then reports -1.
    EXPECT_EQ(NSIndexPath::indexPathWithIndex(3)->row(), -1);
    // NSIndexPathLess orders the pointers by path contents, so two distinct pointers to section 0
    // row 5 count as one key.
    std::set<NSIndexPathPtr, NSIndexPathLess> paths{a, NSIndexPath::indexPathForRow(5, 0), b};
    EXPECT_EQ(paths.size(), 2u);
    EXPECT_EQ(a->description(), "<NSIndexPath: {length = 2, path = 0 - 5}>");
}

}  // namespace
