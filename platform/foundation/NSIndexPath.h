#pragma once
// NSIndexPath: a path of indexes into nested lists. Table and collection
// views address their rows and items with two-index paths (section, then row
// or item); layouts sometimes use one-index paths for elements that belong
// to a whole section or column.
//
// An immutable value object, safe to share between threads. Paths compare by
// their indexes, and sort section first, shorter paths before longer ones
// with the same start.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"

class NSIndexPath final : public NSObject {
public:
    explicit NSIndexPath(std::vector<long> indexes) : indexes_(std::move(indexes)) {}

    static std::shared_ptr<NSIndexPath> indexPathWithIndex(long index);
    static std::shared_ptr<NSIndexPath> indexPathWithIndexes(std::vector<long> indexes);
    // The two-index paths of table views (row) and collection views (item).
    static std::shared_ptr<NSIndexPath> indexPathForRow(long row, long section);
    static std::shared_ptr<NSIndexPath> indexPathForItem(long item, long section);

    std::size_t length() const { return indexes_.size(); }
    // The index at `position`; -1 past the end (a path too short for the question).
    long indexAtPosition(std::size_t position) const;
    const std::vector<long>& indexes() const { return indexes_; }
    std::shared_ptr<NSIndexPath> indexPathByAddingIndex(long index) const;

    // The first index; the second one for row and item.
    long section() const { return indexAtPosition(0); }
    long row() const { return indexAtPosition(1); }
    long item() const { return indexAtPosition(1); }

    // -1, 0 or 1.
    int compare(const NSIndexPath& other) const;
    bool isEqual(const NSObject& other) const override;
    std::size_t hash() const override;
    std::string description() const override;

private:
    std::vector<long> indexes_;
};

using NSIndexPathPtr = std::shared_ptr<NSIndexPath>;

// Orders and matches shared paths by value, for sets and maps of paths.
struct NSIndexPathLess {
    bool operator()(const NSIndexPathPtr& a, const NSIndexPathPtr& b) const {
        if (!a || !b) return !a && b;
        return a->compare(*b) < 0;
    }
};
inline bool NSIndexPathEqual(const NSIndexPathPtr& a, const NSIndexPathPtr& b) {
    if (!a || !b) return !a && !b;
    return a->compare(*b) == 0;
}
