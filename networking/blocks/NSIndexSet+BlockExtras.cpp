/*
 * Block operations over an index set, mostly built on indexes(), which flattens the set's ranges
 * into an ascending vector that the other functions loop over. Because of that copy, the in-place
 * forms can change the set while looping. match() instead enumerates the set directly and stops at
 * the first passing index, and any(), none() and all() are built on it.
 */
#include "networking/blocks/NSIndexSet+BlockExtras.h"

#include "networking/blocks/NSArray+BlockExtras.h"

std::vector<std::size_t> NSIndexSetBlockExtras::indexes(const NSIndexSet& set) {
    std::vector<std::size_t> result;
    result.reserve(set.count());
    for (const NSRange& range : set.ranges())
        for (std::size_t i = 0; i < range.length; ++i) result.push_back(range.location + i);
    return result;
}

void NSIndexSetBlockExtras::each(const NSIndexSet& set, const IndexBlock& block) {
    for (std::size_t index : indexes(set)) block(index);
}

void NSIndexSetBlockExtras::apply(const NSIndexSet& set, const IndexBlock& block) {
    const std::vector<std::size_t> all = indexes(set);
    // The vector is built before the concurrent run, so each worker only reads it by position.
    BXApplyConcurrently(all.size(), [&](std::size_t i) { block(all[i]); });
}

std::size_t NSIndexSetBlockExtras::match(const NSIndexSet& set, const IndexTest& test) {
    std::size_t found = NSNotFound;
    set.enumerateIndexesUsingBlock([&](std::size_t index, bool* stop) {
        if (test(index)) {
            found = index;
            *stop = true;
        }
    });
    return found;
}

std::shared_ptr<NSIndexSet> NSIndexSetBlockExtras::select(const NSIndexSet& set, const IndexTest& test) {
    auto kept = NSMutableIndexSet::indexSet();
    for (std::size_t index : indexes(set)) {
        if (test(index)) kept->addIndex(index);
    }
    if (kept->count() == 0) return nullptr;
    return kept;
}

std::shared_ptr<NSIndexSet> NSIndexSetBlockExtras::reject(const NSIndexSet& set, const IndexTest& test) {
    return select(set, [&](std::size_t index) { return !test(index); });
}

std::shared_ptr<NSIndexSet> NSIndexSetBlockExtras::map(const NSIndexSet& set, const IndexTransform& transform) {
    auto results = NSMutableIndexSet::indexSet();
    // Results that coincide merge, so the result can hold fewer indexes than the input; e.g.
    // halving {2, 3} gives {1}.
    for (std::size_t index : indexes(set)) results->addIndex(transform(index));
    return results;
}

bool NSIndexSetBlockExtras::any(const NSIndexSet& set, const IndexTest& test) { return match(set, test) != NSNotFound; }

bool NSIndexSetBlockExtras::none(const NSIndexSet& set, const IndexTest& test) { return !any(set, test); }

bool NSIndexSetBlockExtras::all(const NSIndexSet& set, const IndexTest& test) {
    // The first index that fails the test stops the scan; an empty set gives true.
    return !any(set, [&](std::size_t index) { return !test(index); });
}

void NSIndexSetBlockExtras::performSelect(NSMutableIndexSet& set, const IndexTest& test) {
    for (std::size_t index : indexes(set)) {
        if (!test(index)) set.removeIndex(index);
    }
}

void NSIndexSetBlockExtras::performReject(NSMutableIndexSet& set, const IndexTest& test) {
    performSelect(set, [&](std::size_t index) { return !test(index); });
}

void NSIndexSetBlockExtras::performMap(NSMutableIndexSet& set, const IndexTransform& transform) {
    // Taken before the set is cleared, because the transforms need the old indexes.
    const std::vector<std::size_t> held = indexes(set);
    set.removeAllIndexes();
    for (std::size_t index : held) set.addIndex(transform(index));
}
