#include "networking/blocks/NSIndexSet+BlockExtras.h"

#include "networking/blocks/NSArray+BlockExtras.h"

void NSIndexSetBlockExtras::each(const NSIndexSet& set, const IndexBlock& block) {
    for (std::size_t index : set) block(index);
}

void NSIndexSetBlockExtras::apply(const NSIndexSet& set, const IndexBlock& block) {
    const std::vector<std::size_t> indexes(set.begin(), set.end());
    BXApplyConcurrently(indexes.size(), [&](std::size_t i) { block(indexes[i]); });
}

std::size_t NSIndexSetBlockExtras::match(const NSIndexSet& set, const IndexTest& test) {
    for (std::size_t index : set) {
        if (test(index)) return index;
    }
    return NSNotFound;
}

std::optional<NSIndexSet> NSIndexSetBlockExtras::select(const NSIndexSet& set, const IndexTest& test) {
    NSIndexSet kept;
    for (std::size_t index : set) {
        if (test(index)) kept.addIndex(index);
    }
    if (kept.empty()) return std::nullopt;
    return kept;
}

std::optional<NSIndexSet> NSIndexSetBlockExtras::reject(const NSIndexSet& set, const IndexTest& test) {
    return select(set, [&](std::size_t index) { return !test(index); });
}

NSIndexSet NSIndexSetBlockExtras::map(const NSIndexSet& set, const IndexTransform& transform) {
    NSIndexSet results;
    for (std::size_t index : set) results.addIndex(transform(index));
    return results;
}

bool NSIndexSetBlockExtras::any(const NSIndexSet& set, const IndexTest& test) { return match(set, test) != NSNotFound; }

bool NSIndexSetBlockExtras::none(const NSIndexSet& set, const IndexTest& test) { return !any(set, test); }

bool NSIndexSetBlockExtras::all(const NSIndexSet& set, const IndexTest& test) {
    for (std::size_t index : set) {
        if (!test(index)) return false;
    }
    return true;
}

void NSIndexSetBlockExtras::performSelect(NSIndexSet& set, const IndexTest& test) {
    NSIndexSet failing;
    for (std::size_t index : set) {
        if (!test(index)) failing.addIndex(index);
    }
    if (!failing.empty()) set.removeIndexes(failing);
}

void NSIndexSetBlockExtras::performReject(NSIndexSet& set, const IndexTest& test) {
    performSelect(set, [&](std::size_t index) { return !test(index); });
}

void NSIndexSetBlockExtras::performMap(NSIndexSet& set, const IndexTransform& transform) {
    set = map(set, transform);
}
