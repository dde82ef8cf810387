#pragma once
// Block operations on arrays: visit, find, keep or drop, transform, fold and
// test the elements of a std::vector (a Value array or any other element type).
// They are static members of NSArrayBlockExtras, called as
// NSArrayBlockExtras::map(array, block), so that argument-dependent lookup
// never mixes them up with the standard library's apply or reduce.
//
// Every operation runs on the calling thread and visits elements in index
// order, except apply(), whose block may run on several threads at once (it
// must be safe for that) and which returns when every call is done. match(),
// any() and none() stop at the first passing element; all() and corresponds()
// at the first failing one; the rest visit every element. Nothing here takes
// a lock: changing the vector while one of its operations runs is not
// supported. map() keeps a place for every element, also where the block gives
// back nothing (a null Value, a null pointer), so its result is as long as the
// receiver. An exception thrown by a block reaches the caller (for apply(),
// the first one, after every thread has stopped).

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Calls body(i) for every i below count, spread over the processor's threads
// (the calling thread takes part); no order. Used by apply().
void BXApplyConcurrently(std::size_t count, const std::function<void(std::size_t)>& body);

struct NSArrayBlockExtras {
    template <typename T, typename Block>
    static void each(const std::vector<T>& array, Block&& block) {
        for (const T& element : array) block(element);
    }

    template <typename T, typename Block>
    static void apply(const std::vector<T>& array, Block&& block) {
        BXApplyConcurrently(array.size(), [&](std::size_t i) { block(array[i]); });
    }

    // The first element that passes, or nothing; later elements are not tested.
    template <typename T, typename Test>
    static std::optional<T> match(const std::vector<T>& array, Test&& test) {
        for (const T& element : array) {
            if (test(element)) return element;
        }
        return std::nullopt;
    }

    template <typename T, typename Test>
    static std::vector<T> select(const std::vector<T>& array, Test&& test) {
        std::vector<T> kept;
        for (const T& element : array) {
            if (test(element)) kept.push_back(element);
        }
        return kept;
    }

    template <typename T, typename Test>
    static std::vector<T> reject(const std::vector<T>& array, Test&& test) {
        return NSArrayBlockExtras::select(array, [&](const T& element) { return !test(element); });
    }

    template <typename T, typename Transform>
    static auto map(const std::vector<T>& array, Transform&& transform) {
        std::vector<std::decay_t<std::invoke_result_t<Transform&, const T&>>> results;
        results.reserve(array.size());
        for (const T& element : array) results.push_back(transform(element));
        return results;
    }

    // The running value after the last element: it starts as `initial` and is
    // replaced by fold(running, element) at each element.
    template <typename T, typename Accumulator, typename Fold>
    static Accumulator reduce(const std::vector<T>& array, Accumulator initial, Fold&& fold) {
        for (const T& element : array) initial = fold(std::move(initial), element);
        return initial;
    }

    template <typename T, typename Test>
    static bool any(const std::vector<T>& array, Test&& test) {
        return match(array, std::forward<Test>(test)).has_value();
    }

    template <typename T, typename Test>
    static bool none(const std::vector<T>& array, Test&& test) {
        return !any(array, std::forward<Test>(test));
    }

    // True for an empty array.
    template <typename T, typename Test>
    static bool all(const std::vector<T>& array, Test&& test) {
        for (const T& element : array) {
            if (!test(element)) return false;
        }
        return true;
    }

    // Pairs array[i] with other[i] in index order while the block agrees; false
    // as soon as it does not, or as soon as `other` has no element at i. An empty
    // receiver yields false; extra elements of `other` are ignored.
    template <typename T, typename U, typename Pairing>
    static bool corresponds(const std::vector<T>& array, const std::vector<U>& other, Pairing&& pairing) {
        bool result = false;
        for (std::size_t i = 0; i < array.size(); ++i) {
            result = i < other.size() && pairing(array[i], other[i]);
            if (!result) break;
        }
        return result;
    }

    // In place: keeps the elements that pass, in order.
    template <typename T, typename Test>
    static void performSelect(std::vector<T>& array, Test&& test) {
        std::erase_if(array, [&](const T& element) { return !test(element); });
    }

    template <typename T, typename Test>
    static void performReject(std::vector<T>& array, Test&& test) {
        std::erase_if(array, [&](const T& element) { return static_cast<bool>(test(element)); });
    }

    // In place: each element is replaced by the block's result for it, unless the
    // result equals the element (an equal element keeps its identity).
    template <typename T, typename Transform>
    static void performMap(std::vector<T>& array, Transform&& transform) {
        std::vector<T> copy = array;
        for (std::size_t i = 0; i < array.size(); ++i) {
            T result = transform(array[i]);
            if (!(result == array[i])) copy[i] = std::move(result);
        }
        array = std::move(copy);
    }
};
