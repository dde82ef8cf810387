/*
 * Implements the back end over a vector guarded by one mutex. Add rejects duplicates by a linear
 * scan, find copies matches in insertion order, update validates everything before it writes
 * anything, and remove erases all matches at once.
 */
#include "platform/security/SecMemoryKeychainBackend.h"

#include <algorithm>

OSStatus SecMemoryKeychainBackend::add(const SecGenericPassword& item) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& existing : items_)
        if (existing.service == item.service && existing.account == item.account) return errSecDuplicateItem;
    items_.push_back(item);
    return errSecSuccess;
}

OSStatus SecMemoryKeychainBackend::find(const SecGenericPasswordQuery& query, std::size_t limit, bool withData,
                                        std::vector<SecGenericPassword>& found) {
    std::lock_guard<std::mutex> lock(mutex_);
    found.clear();
    for (const auto& item : items_) {
        if (!query.matches(item)) continue;
        found.push_back(item);
        // The copy drops its data when data was not asked for, so the stored item keeps its bytes.
        if (!withData) found.back().data = NSData();
        // A limit of 0 never equals a size reached after a push, so every match is returned.
        if (limit != 0 && found.size() == limit) break;
    }
    return found.empty() ? errSecItemNotFound : errSecSuccess;
}

OSStatus SecMemoryKeychainBackend::update(const SecGenericPasswordQuery& query,
                                          const SecGenericPasswordChanges& changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<bool> matched(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) matched[i] = query.matches(items_[i]);
    // Both checks run before the loop below, so when they fail no item has been changed.
    if (std::none_of(matched.begin(), matched.end(), [](bool m) { return m; })) return errSecItemNotFound;
    if (!SecGenericPasswordChangesKeepIdentitiesUnique(items_, matched, changes)) return errSecDuplicateItem;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!matched[i]) continue;
        auto& item = items_[i];
        if (changes.service) item.service = *changes.service;
        if (changes.account) item.account = *changes.account;
        if (changes.label) item.label = *changes.label;
        if (changes.data) item.data = *changes.data;
    }
    return errSecSuccess;
}

OSStatus SecMemoryKeychainBackend::remove(const SecGenericPasswordQuery& query) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto before = items_.size();
    // Erase-remove drops every match in one pass, and comparing the size before and after tells
    // whether anything was removed.
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const auto& item) { return query.matches(item); }),
                 items_.end());
    return items_.size() == before ? errSecItemNotFound : errSecSuccess;
}
