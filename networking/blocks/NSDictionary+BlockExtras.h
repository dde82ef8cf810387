#pragma once
// Block operations on dictionaries: visit, find, keep or drop, transform and
// test the (key, value) entries of a ValueDictionary (the system's dynamic
// dictionary, insertion order kept) or a std::map / std::unordered_map.
// Called as NSDictionaryBlockExtras::select(dictionary, block).
//
// Entries are visited in the dictionary's own order on the calling thread,
// except apply() and the key test of performSelect()/performReject(), whose
// blocks may run on several threads at once (they must be safe for that).
// match(), any() and none() stop at the first passing entry; all() at the
// first failing one. map() keeps every key, also where the block gives back
// nothing. The in-place forms change the dictionary they are given. Nothing
// here locks: changing a dictionary while one of its operations runs is not
// supported.

#include <optional>
#include <utility>
#include <vector>

#include "networking/blocks/NSArray+BlockExtras.h"

struct NSDictionaryBlockExtras {
    template <typename Dictionary, typename Block>
    static void each(const Dictionary& dictionary, Block&& block) {
        for (const auto& [key, value] : dictionary) block(key, value);
    }

    template <typename Dictionary, typename Block>
    static void apply(const Dictionary& dictionary, Block&& block) {
        const auto entries = entryPointers(dictionary);
        BXApplyConcurrently(entries.size(), [&](std::size_t i) { block(entries[i]->first, entries[i]->second); });
    }

    // The value of the first passing entry, or nothing.
    template <typename Dictionary, typename Test>
    static auto match(const Dictionary& dictionary, Test&& test)
        -> std::optional<std::decay_t<decltype(dictionary.begin()->second)>> {
        for (const auto& [key, value] : dictionary) {
            if (test(key, value)) return value;
        }
        return std::nullopt;
    }

    template <typename Dictionary, typename Test>
    static Dictionary select(const Dictionary& dictionary, Test&& test) {
        Dictionary kept;
        for (const auto& [key, value] : dictionary) {
            if (test(key, value)) put(kept, key, value);
        }
        return kept;
    }

    template <typename Dictionary, typename Test>
    static Dictionary reject(const Dictionary& dictionary, Test&& test) {
        return select(dictionary, [&](const auto& key, const auto& value) { return !test(key, value); });
    }

    // Each key maps to the block's result for its entry.
    template <typename Dictionary, typename Transform>
    static Dictionary map(const Dictionary& dictionary, Transform&& transform) {
        Dictionary results;
        for (const auto& [key, value] : dictionary) put(results, key, transform(key, value));
        return results;
    }

    template <typename Dictionary, typename Test>
    static bool any(const Dictionary& dictionary, Test&& test) {
        return match(dictionary, std::forward<Test>(test)).has_value();
    }

    template <typename Dictionary, typename Test>
    static bool none(const Dictionary& dictionary, Test&& test) {
        return !any(dictionary, std::forward<Test>(test));
    }

    template <typename Dictionary, typename Test>
    static bool all(const Dictionary& dictionary, Test&& test) {
        for (const auto& [key, value] : dictionary) {
            if (!test(key, value)) return false;
        }
        return true;
    }

    // In place: keeps the passing entries. The test runs concurrently.
    template <typename Dictionary, typename Test>
    static void performSelect(Dictionary& dictionary, Test&& test) {
        const auto entries = entryPointers(dictionary);
        std::vector<char> failed(entries.size(), 0);
        BXApplyConcurrently(entries.size(),
                            [&](std::size_t i) { failed[i] = !test(entries[i]->first, entries[i]->second); });
        std::vector<std::decay_t<decltype(dictionary.begin()->first)>> doomed;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (failed[i]) doomed.push_back(entries[i]->first);
        }
        for (const auto& key : doomed) erase(dictionary, key);
    }

    template <typename Dictionary, typename Test>
    static void performReject(Dictionary& dictionary, Test&& test) {
        performSelect(dictionary, [&](const auto& key, const auto& value) { return !test(key, value); });
    }

    // In place: each value becomes the block's result for its entry, unless
    // the result equals it.
    template <typename Dictionary, typename Transform>
    static void performMap(Dictionary& dictionary, Transform&& transform) {
        Dictionary copy = dictionary;
        for (const auto& [key, value] : dictionary) {
            auto result = transform(key, value);
            if (!(result == value)) put(copy, key, std::move(result));
        }
        dictionary = std::move(copy);
    }

private:
    template <typename Dictionary>
    static auto entryPointers(const Dictionary& dictionary) {
        std::vector<const std::decay_t<decltype(*dictionary.begin())>*> entries;
        for (const auto& entry : dictionary) entries.push_back(&entry);
        return entries;
    }

    template <typename Dictionary, typename Key, typename Result>
    static void put(Dictionary& dictionary, const Key& key, Result&& value) {
        if constexpr (requires { dictionary.set(key, std::forward<Result>(value)); }) {
            dictionary.set(key, std::forward<Result>(value));
        } else {
            dictionary.insert_or_assign(key, std::forward<Result>(value));
        }
    }

    template <typename Dictionary, typename Key>
    static void erase(Dictionary& dictionary, const Key& key) {
        if constexpr (requires { dictionary.remove(key); }) {
            dictionary.remove(key);
        } else {
            dictionary.erase(key);
        }
    }
};
