#pragma once
// Block operations on ordered sets (platform/foundation/NSOrderedSet.h):
// those of arrays (NSArray+BlockExtras.h), with results that are ordered
// sets. Called as NSOrderedSetBlockExtras::select(orderedSet, block).
//
// Elements are visited in order on the calling thread, except by apply(),
// whose block may run on several threads at once. match(), any() and none()
// stop at the first passing element; all() and corresponds() at the first
// failing one. map() keeps a place for a result that is nothing, and equal
// results collapse into one element. Nothing here locks.

#include <optional>
#include <utility>

#include "networking/blocks/NSArray+BlockExtras.h"
#include "platform/foundation/NSOrderedSet.h"

struct NSOrderedSetBlockExtras {
    template <typename T, typename Block>
    static void each(const NSOrderedSet<T>& set, Block&& block) {
        NSArrayBlockExtras::each(set.array(), std::forward<Block>(block));
    }

    template <typename T, typename Block>
    static void apply(const NSOrderedSet<T>& set, Block&& block) {
        NSArrayBlockExtras::apply(set.array(), std::forward<Block>(block));
    }

    template <typename T, typename Test>
    static std::optional<T> match(const NSOrderedSet<T>& set, Test&& test) {
        return NSArrayBlockExtras::match(set.array(), std::forward<Test>(test));
    }

    // An ordered set of the passing elements, in order (empty when none passes).
    template <typename T, typename Test>
    static NSOrderedSet<T> select(const NSOrderedSet<T>& set, Test&& test) {
        NSOrderedSet<T> kept;
        for (const T& element : set) {
            if (test(element)) kept.addObject(element);
        }
        return kept;
    }

    template <typename T, typename Test>
    static NSOrderedSet<T> reject(const NSOrderedSet<T>& set, Test&& test) {
        return select(set, [&](const T& element) { return !test(element); });
    }

    template <typename T, typename Transform>
    static auto map(const NSOrderedSet<T>& set, Transform&& transform) {
        NSOrderedSet<std::decay_t<std::invoke_result_t<Transform&, const T&>>> results(set.count());
        for (const T& element : set) results.addObject(transform(element));
        return results;
    }

    template <typename T, typename Accumulator, typename Fold>
    static Accumulator reduce(const NSOrderedSet<T>& set, Accumulator initial, Fold&& fold) {
        return NSArrayBlockExtras::reduce(set.array(), std::move(initial), std::forward<Fold>(fold));
    }

    template <typename T, typename Test>
    static bool any(const NSOrderedSet<T>& set, Test&& test) {
        return match(set, std::forward<Test>(test)).has_value();
    }

    template <typename T, typename Test>
    static bool none(const NSOrderedSet<T>& set, Test&& test) {
        return !any(set, std::forward<Test>(test));
    }

    template <typename T, typename Test>
    static bool all(const NSOrderedSet<T>& set, Test&& test) {
        return NSArrayBlockExtras::all(set.array(), std::forward<Test>(test));
    }

    // As for arrays; the other list is an ordered set or an array, indexed alike.
    template <typename T, typename Other, typename Pairing>
    static bool corresponds(const NSOrderedSet<T>& set, const Other& other, Pairing&& pairing) {
        bool result = false;
        std::size_t i = 0;
        for (auto element = set.begin(); element != set.end(); ++element, ++i) {
            result = i < other.size() && pairing(*element, other[i]);
            if (!result) break;
        }
        return result;
    }
    template <typename T, typename U, typename Pairing>
    static bool corresponds(const NSOrderedSet<T>& set, const NSOrderedSet<U>& other, Pairing&& pairing) {
        return corresponds(set, other.array(), std::forward<Pairing>(pairing));
    }

    // In place: removes the failing elements in one call.
    template <typename T, typename Test>
    static void performSelect(NSOrderedSet<T>& set, Test&& test) {
        NSMutableIndexSet failing;
        for (std::size_t i = 0; i < set.count(); ++i) {
            if (!test(set[i])) failing.addIndex(i);
        }
        if (failing.count() != 0) set.removeObjectsAtIndexes(failing);
    }

    template <typename T, typename Test>
    static void performReject(NSOrderedSet<T>& set, Test&& test) {
        performSelect(set, [&](const T& element) { return !test(element); });
    }

    // In place: each element whose result differs is replaced by it, all at
    // the end (a result equal to another element is ignored, as the set keeps
    // its elements distinct).
    template <typename T, typename Transform>
    static void performMap(NSOrderedSet<T>& set, Transform&& transform) {
        std::vector<std::pair<std::size_t, T>> replacements;
        for (std::size_t i = 0; i < set.count(); ++i) {
            T result = transform(set[i]);
            if (!(result == set[i])) replacements.emplace_back(i, std::move(result));
        }
        for (auto& [index, result] : replacements) set.replaceObjectAtIndex(index, std::move(result));
    }
};
