#pragma once
// Block operations on index sets: visit, find, keep or drop, transform and
// test the indexes, ascending, on the calling thread (apply() excepted: its
// block may run on several threads at once). match() answers NSNotFound when
// no index passes, select() nothing (nullptr, not an empty set) when none
// passes. map() gives the set of the block's result indexes; mapIndex() the
// list of the block's objects, one per index, keeping a place for each.

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/foundation/NSIndexSet.h"

struct NSIndexSetBlockExtras {
    using IndexBlock = std::function<void(std::size_t index)>;
    using IndexTest = std::function<bool(std::size_t index)>;
    using IndexTransform = std::function<std::size_t(std::size_t index)>;

    // The indexes of a set, ascending.
    static std::vector<std::size_t> indexes(const NSIndexSet& set);

    static void each(const NSIndexSet& set, const IndexBlock& block);
    static void apply(const NSIndexSet& set, const IndexBlock& block);
    static std::size_t match(const NSIndexSet& set, const IndexTest& test);
    static std::shared_ptr<NSIndexSet> select(const NSIndexSet& set, const IndexTest& test);
    static std::shared_ptr<NSIndexSet> reject(const NSIndexSet& set, const IndexTest& test);
    static std::shared_ptr<NSIndexSet> map(const NSIndexSet& set, const IndexTransform& transform);
    static bool any(const NSIndexSet& set, const IndexTest& test);
    static bool none(const NSIndexSet& set, const IndexTest& test);
    static bool all(const NSIndexSet& set, const IndexTest& test);

    template <typename Transform>
    static auto mapIndex(const NSIndexSet& set, Transform&& transform) {
        std::vector<std::decay_t<std::invoke_result_t<Transform&, std::size_t>>> results;
        results.reserve(set.count());
        for (std::size_t index : indexes(set)) results.push_back(transform(index));
        return results;
    }

    // In place.
    static void performSelect(NSMutableIndexSet& set, const IndexTest& test);
    static void performReject(NSMutableIndexSet& set, const IndexTest& test);
    // The set becomes exactly the block's results, one per index it held.
    static void performMap(NSMutableIndexSet& set, const IndexTransform& transform);
};
