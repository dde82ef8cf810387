#pragma once
// NSIndexSet: a sorted set of unsigned indexes, kept as disjoint ranges so
// that a long run (every row of a big list) costs one entry. NSMutableIndexSet
// adds and removes indexes and ranges.
//
// An immutable index set is safe to share between threads; a mutable one
// belongs to one thread at a time. Iteration is always in ascending order.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSRange.h"

class NSMutableIndexSet;

class NSIndexSet : public NSObject {
public:
    NSIndexSet() = default;
    explicit NSIndexSet(NSRange range);

    static std::shared_ptr<NSIndexSet> indexSet();
    static std::shared_ptr<NSIndexSet> indexSetWithIndex(std::size_t index);
    static std::shared_ptr<NSIndexSet> indexSetWithIndexesInRange(NSRange range);

    std::size_t count() const;
    bool containsIndex(std::size_t index) const;
    bool containsIndexesInRange(NSRange range) const;
    bool containsIndexes(const NSIndexSet& other) const;
    // NSNotFound when empty.
    std::size_t firstIndex() const;
    std::size_t lastIndex() const;
    // The nearest index above / below `index`, or NSNotFound.
    std::size_t indexGreaterThanIndex(std::size_t index) const;
    std::size_t indexLessThanIndex(std::size_t index) const;
    // Every index, ascending; the block may set *stop to end early.
    void enumerateIndexesUsingBlock(const std::function<void(std::size_t index, bool* stop)>& block) const;
    // The disjoint ranges, ascending.
    const std::vector<NSRange>& ranges() const { return ranges_; }

    std::shared_ptr<NSIndexSet> copy() const;
    std::shared_ptr<NSMutableIndexSet> mutableCopy() const;
    bool isEqual(const NSObject& other) const override;
    std::size_t hash() const override;
    std::string description() const override;

protected:
    void addRange(NSRange range);
    void removeRange(NSRange range);
    std::vector<NSRange> ranges_;
};

class NSMutableIndexSet final : public NSIndexSet {
public:
    using NSIndexSet::NSIndexSet;
    static std::shared_ptr<NSMutableIndexSet> indexSet() { return std::make_shared<NSMutableIndexSet>(); }

    void addIndex(std::size_t index) { addRange(NSMakeRange(index, 1)); }
    void addIndexesInRange(NSRange range) { addRange(range); }
    void addIndexes(const NSIndexSet& other);
    void removeIndex(std::size_t index) { removeRange(NSMakeRange(index, 1)); }
    void removeIndexesInRange(NSRange range) { removeRange(range); }
    void removeIndexes(const NSIndexSet& other);
    void removeAllIndexes() { ranges_.clear(); }
    // Moves every index at or above `index` by `delta` (negative: down,
    // dropping the indexes it runs over), as inserting or deleting rows does.
    void shiftIndexesStartingAtIndex(std::size_t index, long delta);
};

using NSIndexSetPtr = std::shared_ptr<NSIndexSet>;
