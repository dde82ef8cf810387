#pragma once
// NSOrderedSet<T>: distinct elements (by ==) in the order they were added,
// reachable by index as in an array. Adding an element equal to one present
// does nothing. A value type; the mutable form of the platform is the same
// class here. Membership is checked by walking the elements, which suits the
// small sets this system keeps. Not thread-safe.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/foundation/NSIndexSet.h"
#include "platform/foundation/NSRange.h"

template <typename T>
class NSOrderedSet {
public:
    NSOrderedSet() = default;
    NSOrderedSet(std::initializer_list<T> elements) {
        for (const T& element : elements) addObject(element);
    }
    explicit NSOrderedSet(std::size_t capacity) { elements_.reserve(capacity); }

    std::size_t count() const { return elements_.size(); }
    bool empty() const { return elements_.empty(); }
    const T& operator[](std::size_t index) const { return elements_[index]; }
    bool containsObject(const T& element) const { return indexOfObject(element) != NSNotFound; }
    std::size_t indexOfObject(const T& element) const {
        auto found = std::find(elements_.begin(), elements_.end(), element);
        return found == elements_.end() ? NSNotFound : static_cast<std::size_t>(found - elements_.begin());
    }

    void addObject(T element) {
        if (!containsObject(element)) elements_.push_back(std::move(element));
    }
    // Replaces the element at `index`; a replacement equal to another element
    // of the set is ignored, so the elements stay distinct.
    void replaceObjectAtIndex(std::size_t index, T element) {
        const std::size_t existing = indexOfObject(element);
        if (existing != NSNotFound && existing != index) return;
        elements_[index] = std::move(element);
    }
    void removeObjectsAtIndexes(const NSIndexSet& indexes) {
        std::size_t at = 0;
        std::erase_if(elements_, [&](const T&) { return indexes.containsIndex(at++); });
    }
    void removeAllObjects() { elements_.clear(); }

    typename std::vector<T>::const_iterator begin() const { return elements_.begin(); }
    typename std::vector<T>::const_iterator end() const { return elements_.end(); }
    const std::vector<T>& array() const { return elements_; }

    bool operator==(const NSOrderedSet& other) const { return elements_ == other.elements_; }

private:
    std::vector<T> elements_;
};
