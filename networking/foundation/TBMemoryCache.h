#pragma once
// TBMemoryCache: an in-memory map from names to objects that keeps the
// least-recently-used order of its entries and lets an entry expire at a date.
//
// Storing and reading an entry make it the most recently used; existence and
// date queries do not. Expiry is lazy: an expired entry stays until a read, a
// query that meets it or reduceMemoryUsage removes it. Subclasses take part in
// every store and removal through three hooks (willSetObject, didSetObject,
// willRemoveObject). A cache sheds its expired entries on every memory
// warning from its creation until it is destroyed.
// No locking: a cache belongs to the main thread, where memory warnings arrive.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSObject.h"

class NSNotificationToken;
class TBLinkedList;
class TBLinkedListLocation;

// One entry of a TBMemoryCache.
class TBMemoryCacheInfo final : public NSObject {
public:
    explicit TBMemoryCacheInfo(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    const NSObjectPtr& object() const { return object_; }
    void setObject(NSObjectPtr object) { object_ = std::move(object); }
    // Empty: never expires.
    const std::optional<NSDate>& expirationDate() const { return expirationDate_; }
    void setExpirationDate(std::optional<NSDate> date) { expirationDate_ = date; }
    const NSDate& lastAccessTime() const { return lastAccessTime_; }
    void setLastAccessTime(NSDate time) { lastAccessTime_ = time; }
    const std::shared_ptr<TBLinkedListLocation>& lruLocation() const { return lruLocation_; }
    void setLruLocation(std::shared_ptr<TBLinkedListLocation> location) { lruLocation_ = std::move(location); }

    // True once the expiration date has been reached (now minus it is 0 or more).
    bool hasExpired() const;
    std::string description() const override;

private:
    std::string name_;
    NSObjectPtr object_;
    std::optional<NSDate> expirationDate_;
    NSDate lastAccessTime_;
    std::shared_ptr<TBLinkedListLocation> lruLocation_;
};

class TBMemoryCache : public NSObject {
public:
    // A cache sized for `capacity` entries, observing memory warnings.
    static std::shared_ptr<TBMemoryCache> create(std::size_t capacity = 0);
    ~TBMemoryCache() override;

    // Stores `object` as the most recently used entry under `name`. A null
    // object does nothing; an expiration date already reached removes the
    // name's entry instead. No date clears an earlier one.
    void storeObject(NSObjectPtr object, const std::string& name,
                     std::optional<NSDate> expiresAfter = std::nullopt);
    // The unexpired object under `name` (now the most recently used), or nullptr.
    NSObjectPtr objectWithName(const std::string& name);
    // Whether an unexpired entry exists; does not count as a use.
    bool containsObjectWithName(const std::string& name);
    std::optional<NSDate> dateOfLastAccessWithName(const std::string& name);
    // The name at either end of the recency order; empty when the cache is
    // empty or that entry has expired (it is then removed).
    std::optional<std::string> nameOfLeastRecentlyUsedObject();
    std::optional<std::string> nameOfMostRecentlyUsedObject();

    void removeObjectWithName(const std::string& name);
    void removeAllObjectsWithPrefix(const std::string& prefix);
    // Drops every entry at once, without calling the hooks.
    virtual void removeAllObjects();
    // Removes every expired entry; also runs on each memory warning.
    virtual void reduceMemoryUsage();

    std::size_t count() const { return cacheMap_.size(); }
    std::string description() const override;

protected:
    explicit TBMemoryCache(std::size_t capacity);
    // Registers for memory warnings; the factories call it once the cache is shared.
    void observeMemoryWarnings();

    // Asked before `object` is stored under `name`; false refuses the store.
    virtual bool willSetObject(const NSObjectPtr& object, const std::string& name,
                               const NSObjectPtr& previousObject);
    virtual void didSetObject(const NSObjectPtr& object, const std::string& name);
    // Told before an entry goes; `object` is null when there is no entry.
    virtual void willRemoveObject(const NSObjectPtr& object, const std::string& name);

private:
    std::optional<std::string> nameAtEnd(bool mostRecent);

    std::unordered_map<std::string, std::shared_ptr<TBMemoryCacheInfo>> cacheMap_;
    std::shared_ptr<TBLinkedList> lruCacheObjects_;
    std::unique_ptr<NSNotificationToken> memoryWarningObserver_;
};
