#pragma once
// NSIndexSet: a set of unsigned indexes kept in ascending order, as the
// platform used it to name rows, buttons or elements of an ordered
// collection. A value type: copies are independent. The mutable form of the
// platform is the same class here (NSMutableIndexSet). firstIndex() and
// lastIndex() are NSNotFound when the set is empty. Not thread-safe.

#include <cstddef>
#include <initializer_list>
#include <set>

#include "platform/foundation/NSRange.h"

class NSIndexSet {
public:
    NSIndexSet() = default;
    NSIndexSet(std::initializer_list<std::size_t> indexes) : indexes_(indexes) {}
    static NSIndexSet indexSetWithIndexesInRange(NSRange range);

    std::size_t count() const { return indexes_.size(); }
    bool empty() const { return indexes_.empty(); }
    bool containsIndex(std::size_t index) const { return indexes_.count(index) != 0; }
    std::size_t firstIndex() const;
    std::size_t lastIndex() const;

    void addIndex(std::size_t index) { indexes_.insert(index); }
    void addIndexes(const NSIndexSet& other) { indexes_.insert(other.begin(), other.end()); }
    void removeIndex(std::size_t index) { indexes_.erase(index); }
    void removeIndexes(const NSIndexSet& other);
    void removeAllIndexes() { indexes_.clear(); }

    std::set<std::size_t>::const_iterator begin() const { return indexes_.begin(); }
    std::set<std::size_t>::const_iterator end() const { return indexes_.end(); }

    bool operator==(const NSIndexSet& other) const = default;

private:
    std::set<std::size_t> indexes_;
};

using NSMutableIndexSet = NSIndexSet;
