/*
 * Keeps named entries in a hash map for lookup and in a TBLinkedList that orders the same
 * TBMemoryCacheInfo objects from least recently used at the head to most recently used at the
 * tail. Each info remembers its list location, so a store or a read unlinks it in constant time
 * and re-appends it at the tail. Single removals go through removeObjectWithName, which calls the
 * removal hook and then drops the entry from both structures. The cache must be made through
 * create, so the memory-warning observer is registered once a shared_ptr owns it.
 */
#include "networking/foundation/TBMemoryCache.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "networking/foundation/TBLinkedList.h"
#include "platform/foundation/MemoryWarning.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/Value.h"

bool TBMemoryCacheInfo::hasExpired() const {
    // An entry without a date never expires; otherwise it has expired once now minus the date is
    // zero or more, e.g. a date 5 seconds ago gives 5 and a date exactly now gives 0, both
    // expired.
    return expirationDate_ && NSDate::now().timeIntervalSinceDate(*expirationDate_) >= 0;
}

std::string TBMemoryCacheInfo::description() const {
    return fmt::format("<{} name: {} object: {} expiration date: {} last access time: {}>",
                       NSObject::description(), name_, object_ ? object_->description() : "(null)",
                       expirationDate_ ? expirationDate_->description() : "(null)",
                       lastAccessTime_.description());
}

std::shared_ptr<TBMemoryCache> TBMemoryCache::create(std::size_t capacity) {
    std::shared_ptr<TBMemoryCache> cache(new TBMemoryCache(capacity));
    // Registration needs sharedFromThis, which works only once a shared_ptr owns the object, so it
    // cannot happen in the constructor.
    cache->observeMemoryWarnings();
    return cache;
}

TBMemoryCache::TBMemoryCache(std::size_t capacity) : lruCacheObjects_(TBLinkedList::linkedList()) {
    cacheMap_.reserve(capacity);
}

TBMemoryCache::~TBMemoryCache() = default;

void TBMemoryCache::observeMemoryWarnings() {
    std::weak_ptr<TBMemoryCache> weak = sharedFromThis<TBMemoryCache>();
    memoryWarningObserver_ = std::make_unique<NSNotificationToken>(
        NSNotificationCenter::defaultCenter()->addObserverForName(
            UIApplicationDidReceiveMemoryWarningNotification, nullptr, nullptr, [weak](const NSNotification&) {
                // The observer holds the cache weakly, so the registration does not keep it alive,
                // and a warning that arrives after the cache is gone does nothing.
                if (auto cache = weak.lock()) cache->reduceMemoryUsage();
            }));
}

void TBMemoryCache::storeObject(NSObjectPtr object, const std::string& name, std::optional<NSDate> expiresAfter) {
    if (!object) return;
    if (expiresAfter && NSDate::now().timeIntervalSinceDate(*expiresAfter) >= 0) {
        removeObjectWithName(name);
        return;
    }
    auto found = cacheMap_.find(name);
    NSObjectPtr previous = found != cacheMap_.end() ? found->second->object() : nullptr;
    // A hook that returns false leaves the cache untouched, including the entry's place in the
    // recency order.
    if (!willSetObject(object, name, previous)) return;

    // The hook may have changed the map; look the entry up again.
    found = cacheMap_.find(name);
    std::shared_ptr<TBMemoryCacheInfo> info;
    if (found != cacheMap_.end()) {
        info = found->second;
        // Reusing the existing info keeps its map slot; only its place in the recency list
        // changes, by unlinking it here and re-appending it at the tail below.
        lruCacheObjects_->removeObjectAtLocation(info->lruLocation());
    } else {
        info = std::make_shared<TBMemoryCacheInfo>(name);
        cacheMap_.emplace(name, info);
    }
    info->setObject(object);
    info->setExpirationDate(expiresAfter);
    info->setLastAccessTime(NSDate::now());
    info->setLruLocation(lruCacheObjects_->addObject(info));
    didSetObject(object, name);
}

NSObjectPtr TBMemoryCache::objectWithName(const std::string& name) {
    auto found = cacheMap_.find(name);
    if (found == cacheMap_.end()) return nullptr;
    auto info = found->second;
    if (info->hasExpired()) {
        removeObjectWithName(name);
        return nullptr;
    }
    info->setLastAccessTime(NSDate::now());
    // A read counts as a use: the entry moves from wherever it was to the tail, so the head stays
    // the least recently used entry.
    lruCacheObjects_->removeObjectAtLocation(info->lruLocation());
    info->setLruLocation(lruCacheObjects_->addObject(info));
    return info->object();
}

bool TBMemoryCache::containsObjectWithName(const std::string& name) {
    auto found = cacheMap_.find(name);
    if (found == cacheMap_.end()) return false;
    if (found->second->hasExpired()) {
        removeObjectWithName(name);
        return false;
    }
    return true;
}

std::optional<NSDate> TBMemoryCache::dateOfLastAccessWithName(const std::string& name) {
    auto found = cacheMap_.find(name);
    if (found == cacheMap_.end()) return std::nullopt;
    if (found->second->hasExpired()) {
        removeObjectWithName(name);
        return std::nullopt;
    }
    return found->second->lastAccessTime();
}

std::optional<std::string> TBMemoryCache::nameAtEnd(bool mostRecent) {
    // On an empty list the object is null, the cast stays null, and the result is empty.
    auto object = mostRecent ? lruCacheObjects_->lastObject() : lruCacheObjects_->firstObject();
    auto info = std::static_pointer_cast<TBMemoryCacheInfo>(object);
    if (!info) return std::nullopt;
    if (info->hasExpired()) {
        removeObjectWithName(info->name());
        return std::nullopt;
    }
    return info->name();
}

std::optional<std::string> TBMemoryCache::nameOfLeastRecentlyUsedObject() {
    return nameAtEnd(false);
}

std::optional<std::string> TBMemoryCache::nameOfMostRecentlyUsedObject() {
    return nameAtEnd(true);
}

void TBMemoryCache::removeObjectWithName(const std::string& name) {
    auto found = cacheMap_.find(name);
    willRemoveObject(found != cacheMap_.end() ? found->second->object() : nullptr, name);
    // The hook may have changed the map; look the entry up again.
    found = cacheMap_.find(name);
    if (found == cacheMap_.end()) return;
    // Unlinking from the list as well as erasing from the map keeps both structures holding the
    // same entries.
    lruCacheObjects_->removeObjectAtLocation(found->second->lruLocation());
    cacheMap_.erase(found);
}

void TBMemoryCache::removeAllObjectsWithPrefix(const std::string& prefix) {
    std::vector<std::string> names;
    // Names are collected before any removal because removeObjectWithName erases from the map,
    // which would break iteration over it; reduceMemoryUsage does the same for expired entries.
    for (const auto& [name, info] : cacheMap_)
        if (name.starts_with(prefix)) names.push_back(name);
    for (const auto& name : names) removeObjectWithName(name);
}

void TBMemoryCache::removeAllObjects() {
    cacheMap_.clear();
    // A fresh list replaces the old one instead of unlinking node by node; the old nodes go once
    // nothing holds the old list.
    lruCacheObjects_ = TBLinkedList::linkedList();
}

void TBMemoryCache::reduceMemoryUsage() {
    std::vector<std::string> expired;
    for (const auto& [name, info] : cacheMap_)
        if (info->hasExpired()) expired.push_back(name);
    for (const auto& name : expired) removeObjectWithName(name);
}

std::string TBMemoryCache::description() const {
    std::vector<std::string> names;
    for (const auto& [name, info] : cacheMap_) names.push_back(name);
    // Sorting the names gives a stable description, since the map's own order is unspecified.
    std::sort(names.begin(), names.end());
    Value map = Value::dictionary();
    for (const auto& name : names) map.set(name, Value(cacheMap_.at(name)));
    return fmt::format("<{} lruObjects: {} cache map: {}>", NSObject::description(),
                       lruCacheObjects_->description(), map.description());
}

bool TBMemoryCache::willSetObject(const NSObjectPtr&, const std::string&, const NSObjectPtr&) {
    return true;
}

void TBMemoryCache::didSetObject(const NSObjectPtr&, const std::string&) {}

void TBMemoryCache::willRemoveObject(const NSObjectPtr&, const std::string&) {}
