#include "platform/foundation/NSIndexSet.h"

NSIndexSet NSIndexSet::indexSetWithIndexesInRange(NSRange range) {
    NSIndexSet result;
    for (std::size_t i = 0; i < range.length; ++i) result.addIndex(range.location + i);
    return result;
}

std::size_t NSIndexSet::firstIndex() const { return indexes_.empty() ? NSNotFound : *indexes_.begin(); }

std::size_t NSIndexSet::lastIndex() const { return indexes_.empty() ? NSNotFound : *indexes_.rbegin(); }

void NSIndexSet::removeIndexes(const NSIndexSet& other) {
    for (std::size_t index : other) indexes_.erase(index);
}
