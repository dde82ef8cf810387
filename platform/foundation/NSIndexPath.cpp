/*
 * Builds and compares immutable index paths. The factories wrap a vector of indexes, putting the
 * section first for row and item paths, and compare, isEqual and hash all work on that vector
 * alone.
 */
#include "platform/foundation/NSIndexPath.h"

std::shared_ptr<NSIndexPath> NSIndexPath::indexPathWithIndex(long index) {
    return std::make_shared<NSIndexPath>(std::vector<long>{index});
}

std::shared_ptr<NSIndexPath> NSIndexPath::indexPathWithIndexes(std::vector<long> indexes) {
    return std::make_shared<NSIndexPath>(std::move(indexes));
}

std::shared_ptr<NSIndexPath> NSIndexPath::indexPathForRow(long row, long section) {
    // Section first, so indexPathForRow(3, 1) holds [1, 3] and section() reads 1.
    return std::make_shared<NSIndexPath>(std::vector<long>{section, row});
}

std::shared_ptr<NSIndexPath> NSIndexPath::indexPathForItem(long item, long section) {
    return std::make_shared<NSIndexPath>(std::vector<long>{section, item});
}

long NSIndexPath::indexAtPosition(std::size_t position) const {
    return position < indexes_.size() ? indexes_[position] : -1;
}

std::shared_ptr<NSIndexPath> NSIndexPath::indexPathByAddingIndex(long index) const {
    auto indexes = indexes_;
    indexes.push_back(index);
    return std::make_shared<NSIndexPath>(std::move(indexes));
}

// Lexicographic: the first differing index decides, and a path that is a prefix of the other sorts
// first, so [0, 2] < [0, 2, 1] and [1] > [0, 5].
int NSIndexPath::compare(const NSIndexPath& other) const {
    const std::size_t common = std::min(indexes_.size(), other.indexes_.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (indexes_[i] < other.indexes_[i]) return -1;
        if (indexes_[i] > other.indexes_[i]) return 1;
    }
    if (indexes_.size() == other.indexes_.size()) return 0;
    return indexes_.size() < other.indexes_.size() ? -1 : 1;
}

bool NSIndexPath::isEqual(const NSObject& other) const {
    auto path = dynamic_cast<const NSIndexPath*>(&other);
    return path && compare(*path) == 0;
}

std::size_t NSIndexPath::hash() const {
    // Seeding with the length keeps [0] and [0, 0] apart (31 and 1922); negative indexes wrap when
    // cast, which unsigned arithmetic allows.
    std::size_t h = indexes_.size();
    for (long index : indexes_) h = h * 31 + std::size_t(index);
    return h;
}

std::string NSIndexPath::description() const {
    std::string text = "<NSIndexPath: {length = " + std::to_string(indexes_.size()) + ", path = ";
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        if (i) text += " - ";
        text += std::to_string(indexes_[i]);
    }
    return text + "}>";
}
