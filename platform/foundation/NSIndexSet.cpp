/*
 * Keeps the indexes as sorted, disjoint ranges with a gap of at least one index between
 * neighbours. addRange and removeRange rebuild the vector so this holds after every change, and
 * every mutating operation of the subclass goes through them. Queries search or scan these ranges,
 * equality compares them pairwise, and shifting splits them at an index and re-adds the moved
 * part.
 */
#include "platform/foundation/NSIndexSet.h"

#include <algorithm>

namespace {

// One past the last index of the range.
std::size_t endOf(NSRange range) { return range.location + range.length; }

}  // namespace

NSIndexSet::NSIndexSet(NSRange range) { addRange(range); }

std::shared_ptr<NSIndexSet> NSIndexSet::indexSet() { return std::make_shared<NSIndexSet>(); }

std::shared_ptr<NSIndexSet> NSIndexSet::indexSetWithIndex(std::size_t index) {
    return std::make_shared<NSIndexSet>(NSMakeRange(index, 1));
}

std::shared_ptr<NSIndexSet> NSIndexSet::indexSetWithIndexesInRange(NSRange range) {
    return std::make_shared<NSIndexSet>(range);
}

std::size_t NSIndexSet::count() const {
    std::size_t total = 0;
    for (const auto& range : ranges_) total += range.length;
    return total;
}

bool NSIndexSet::containsIndex(std::size_t index) const { return containsIndexesInRange(NSMakeRange(index, 1)); }

bool NSIndexSet::containsIndexesInRange(NSRange range) const {
    // An empty range counts as not contained, whatever the set holds.
    if (range.length == 0) return false;
    // The first range that ends after the start must hold all of it.
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), range.location,
                               [](std::size_t location, const NSRange& r) { return location < endOf(r); });
    // upper_bound finds the first range that ends after range.location. With ranges [2,5) and
    // [8,10), asking for indexes 3 and 4 lands on [2,5), which starts at or before 3 and ends at
    // 5, so the answer is true.
    return it != ranges_.end() && it->location <= range.location && endOf(range) <= endOf(*it);
}

bool NSIndexSet::containsIndexes(const NSIndexSet& other) const {
    return std::all_of(other.ranges_.begin(), other.ranges_.end(),
                       [&](const NSRange& r) { return containsIndexesInRange(r); });
}

std::size_t NSIndexSet::firstIndex() const { return ranges_.empty() ? NSNotFound : ranges_.front().location; }

std::size_t NSIndexSet::lastIndex() const { return ranges_.empty() ? NSNotFound : endOf(ranges_.back()) - 1; }

std::size_t NSIndexSet::indexGreaterThanIndex(std::size_t index) const {
    for (const auto& range : ranges_) {
        // Skips ranges whose last index is at or below index; for [2,5) and index 3 this gives
        // max(2, 4) = 4, and for index 1 it gives 2.
        if (endOf(range) <= index + 1) continue;
        return std::max(range.location, index + 1);
    }
    return NSNotFound;
}

std::size_t NSIndexSet::indexLessThanIndex(std::size_t index) const {
    for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
        // Walks backwards past ranges that start at or above index; index 0 skips them all, so
        // index - 1 is never reached with 0.
        if (it->location >= index) continue;
        return std::min(endOf(*it) - 1, index - 1);
    }
    return NSNotFound;
}

void NSIndexSet::enumerateIndexesUsingBlock(const std::function<void(std::size_t, bool*)>& block) const {
    // Iterating a copy means a block that changes this set cannot invalidate the loop; the block
    // still sees the indexes as they were when the call began.
    const auto ranges = ranges_;  // the block may change a mutable set
    bool stop = false;
    for (const auto& range : ranges)
        for (std::size_t i = range.location; i < endOf(range); ++i) {
            block(i, &stop);
            if (stop) return;
        }
}

// Gives a plain immutable set even when called on a mutable one, with its own copy of the ranges.
std::shared_ptr<NSIndexSet> NSIndexSet::copy() const {
    auto set = std::make_shared<NSIndexSet>();
    set->ranges_ = ranges_;
    return set;
}

std::shared_ptr<NSMutableIndexSet> NSIndexSet::mutableCopy() const {
    auto set = std::make_shared<NSMutableIndexSet>();
    set->addIndexes(*this);
    return set;
}

bool NSIndexSet::isEqual(const NSObject& other) const {
    auto set = dynamic_cast<const NSIndexSet*>(&other);
    // Because ranges are always kept merged, equal sets have identical range lists, so a mutable
    // and an immutable set with the same indexes compare equal.
    if (!set || set->ranges_.size() != ranges_.size()) return false;
    for (std::size_t i = 0; i < ranges_.size(); ++i)
        if (ranges_[i].location != set->ranges_[i].location || ranges_[i].length != set->ranges_[i].length)
            return false;
    return true;
}

// Equal sets have equal counts, so the count serves as the hash.
std::size_t NSIndexSet::hash() const { return count(); }

std::string NSIndexSet::description() const {
    std::string text = "<NSIndexSet: (";
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
        if (i) text += " ";
        text += std::to_string(ranges_[i].location);
        // A single index prints alone and a run prints as first-last, for example "(1-3 6)".
        if (ranges_[i].length > 1) text += "-" + std::to_string(endOf(ranges_[i]) - 1);
    }
    return text + ")>";
}

void NSIndexSet::addRange(NSRange range) {
    if (range.length == 0) return;
    std::size_t start = range.location;
    std::size_t end = endOf(range);
    std::vector<NSRange> merged;
    merged.reserve(ranges_.size() + 1);
    bool placed = false;
    for (const auto& r : ranges_) {
        // Ranges wholly before the new one with a gap stay; ranges after it with a gap follow it,
        // and the new range is placed before the first of them. Touching counts as overlapping, so
        // [1,3) plus [3,5) become [1,5).
        if (endOf(r) < start) {
            merged.push_back(r);
        } else if (r.location > end) {
            if (!placed) merged.push_back(NSMakeRange(start, end - start)), placed = true;
            merged.push_back(r);
        } else {
            // Touching or overlapping: absorb it.
            start = std::min(start, r.location);
            end = std::max(end, endOf(r));
        }
    }
    // Appended last when no range lay after it, including in an empty set.
    if (!placed) merged.push_back(NSMakeRange(start, end - start));
    ranges_ = std::move(merged);
}

void NSIndexSet::removeRange(NSRange range) {
    if (range.length == 0) return;
    const std::size_t start = range.location;
    const std::size_t end = endOf(range);
    std::vector<NSRange> kept;
    kept.reserve(ranges_.size() + 1);
    for (const auto& r : ranges_) {
        // Ranges outside the removed span stay; one that straddles it keeps the parts on either
        // side, so removing [4,7) from [2,10) leaves [2,4) and [7,10).
        if (endOf(r) <= start || r.location >= end) {
            kept.push_back(r);
            continue;
        }
        if (r.location < start) kept.push_back(NSMakeRange(r.location, start - r.location));
        if (endOf(r) > end) kept.push_back(NSMakeRange(end, endOf(r) - end));
    }
    ranges_ = std::move(kept);
}

void NSMutableIndexSet::addIndexes(const NSIndexSet& other) {
    for (const auto& range : other.ranges()) addRange(range);
}

void NSMutableIndexSet::removeIndexes(const NSIndexSet& other) {
    for (const auto& range : other.ranges()) removeRange(range);
}

void NSMutableIndexSet::shiftIndexesStartingAtIndex(std::size_t index, long delta) {
    // Splits the ranges at index: those below stay, those at or above move, and one straddling
    // index is cut in two.
    std::vector<NSRange> below;
    std::vector<NSRange> above;
    for (const auto& r : ranges_) {
        if (endOf(r) <= index) {
            below.push_back(r);
        } else if (r.location >= index) {
            above.push_back(r);
        } else {
            below.push_back(NSMakeRange(r.location, index - r.location));
            above.push_back(NSMakeRange(index, endOf(r) - index));
        }
    }
    ranges_ = std::move(below);
    if (delta < 0) {
        // Indexes moved below `index` + delta fall into the gap and are lost.
        removeRange(NSMakeRange(index - std::min(index, std::size_t(-delta)), std::min(index, std::size_t(-delta))));
    }
    // Each moved range is clamped to start no lower than index + delta and then re-added through
    // addRange, so it merges with its neighbours. For {1, 4, 6, 7} with index 5 and delta -2, the
    // old 4 is dropped and 6 and 7 land on 4 and 5, giving {1, 4, 5}; with delta +2 the result is
    // {1, 4, 8, 9}.
    for (const auto& r : above) {
        const long location = long(r.location) + delta;
        const long floor = long(index) + std::min(0L, delta);
        const long start = std::max(location, floor);
        const long end = long(endOf(r)) + delta;
        if (end > start) addRange(NSMakeRange(std::size_t(start), std::size_t(end - start)));
    }
}
