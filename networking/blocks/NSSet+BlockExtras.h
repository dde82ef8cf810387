#pragma once
// Block operations on sets (std::set, std::unordered_set): visit, find, keep
// or drop, transform, fold and test the members, in the set's own order.
// Called as NSSetBlockExtras::map(set, block).
//
// Everything runs on the calling thread except apply(), whose block may run
// on several threads at once. match(), any() and none() stop at the first
// passing member (match() gives some passing member, the first one the set's
// order reaches); all() stops at the first failing one. map() gives a set of
// the block's results, so equal results collapse into one member; a result
// that is nothing (BXNil.h) stays a member there, but performMap() adds
// nothing for it. Nothing here locks.

#include <optional>
#include <utility>
#include <vector>

#include "networking/blocks/BXNil.h"
#include "networking/blocks/NSArray+BlockExtras.h"

struct NSSetBlockExtras {
    template <typename Set, typename Block>
    static void each(const Set& set, Block&& block) {
        for (const auto& member : set) block(member);
    }

    template <typename Set, typename Block>
    static void apply(const Set& set, Block&& block) {
        std::vector<const typename Set::value_type*> members;
        for (const auto& member : set) members.push_back(&member);
        BXApplyConcurrently(members.size(), [&](std::size_t i) { block(*members[i]); });
    }

    template <typename Set, typename Test>
    static std::optional<typename Set::value_type> match(const Set& set, Test&& test) {
        for (const auto& member : set) {
            if (test(member)) return member;
        }
        return std::nullopt;
    }

    template <typename Set, typename Test>
    static Set select(const Set& set, Test&& test) {
        Set kept;
        for (const auto& member : set) {
            if (test(member)) kept.insert(member);
        }
        return kept;
    }

    template <typename Set, typename Test>
    static Set reject(const Set& set, Test&& test) {
        return select(set, [&](const auto& member) { return !test(member); });
    }

    // A set of the same kind holding the block's results.
    template <template <typename...> class SetKind, typename T, typename... Rest, typename Transform>
    static auto map(const SetKind<T, Rest...>& set, Transform&& transform) {
        SetKind<std::decay_t<std::invoke_result_t<Transform&, const T&>>> results;
        for (const auto& member : set) results.insert(transform(member));
        return results;
    }

    template <typename Set, typename Accumulator, typename Fold>
    static Accumulator reduce(const Set& set, Accumulator initial, Fold&& fold) {
        for (const auto& member : set) initial = fold(std::move(initial), member);
        return initial;
    }

    template <typename Set, typename Test>
    static bool any(const Set& set, Test&& test) {
        return match(set, std::forward<Test>(test)).has_value();
    }

    template <typename Set, typename Test>
    static bool none(const Set& set, Test&& test) {
        return !any(set, std::forward<Test>(test));
    }

    template <typename Set, typename Test>
    static bool all(const Set& set, Test&& test) {
        for (const auto& member : set) {
            if (!test(member)) return false;
        }
        return true;
    }

    // In place: the set becomes its passing members.
    template <typename Set, typename Test>
    static void performSelect(Set& set, Test&& test) {
        set = select(set, std::forward<Test>(test));
    }

    template <typename Set, typename Test>
    static void performReject(Set& set, Test&& test) {
        set = reject(set, std::forward<Test>(test));
    }

    // In place: the set becomes the block's results; nothing is added for a
    // result that is nothing.
    template <typename Set, typename Transform>
    static void performMap(Set& set, Transform&& transform) {
        Set results;
        for (const auto& member : set) {
            auto result = transform(member);
            if (!BXIsNil(result)) results.insert(std::move(result));
        }
        set = std::move(results);
    }
};
