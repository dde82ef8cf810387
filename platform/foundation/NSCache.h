#pragma once
// NSCache: a thread-safe map from text keys to values that discards entries
// by itself to stay within a count and a total-cost limit, least recently
// used first (a read or a write counts as a use).
//
// Limits: 0 means "no limit set". Where the platform would discard entries
// under memory pressure, this system gets no such signal (Linux sends no
// memory warnings to the application on its own), so a cache with no limit
// set still keeps at most kDefaultCountLimit entries and a ceiling of total
// cost: kDefaultTotalCostLimit, or less where a subclass knows its entries are
// large (decoded pictures). The ceiling is not a limit set: totalCostLimit()
// still reads 0. A single entry costlier than the whole limit is not kept.
//
// The delegate (held weakly) hears willEvictObject for every entry that
// leaves the cache other than by replacement: limits, removeObjectForKey and
// removeAllObjects. The delegate property goes through a DelegateSlot, so
// the block library's proxy (with its eviction block) hears them too. It is called on the thread that caused the eviction,
// after the cache's lock is released, so it may use the cache.
// All members are safe from any thread.

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/foundation/DelegateProxy.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSCache;

class NSCacheDelegate {
public:
    virtual ~NSCacheDelegate() = default;
    virtual void willEvictObject(NSCache& cache, const Value& object) = 0;
};

class NSCache : public NSObject {
public:
    static constexpr std::size_t kDefaultCountLimit = 256;
    static constexpr std::size_t kDefaultTotalCostLimit = 128u * 1024 * 1024;

    NSCache() = default;

    // A null Value when absent.
    Value objectForKey(const std::string& key);
    // A null object is ignored. Replacing an entry does not tell the delegate.
    void setObject(Value object, const std::string& key, std::size_t cost = 0);
    void removeObjectForKey(const std::string& key);
    void removeAllObjects();

    std::size_t countLimit() const;
    void setCountLimit(std::size_t limit);
    std::size_t totalCostLimit() const;
    void setTotalCostLimit(std::size_t limit);
    std::string name() const;
    void setName(std::string name);
    std::shared_ptr<NSCacheDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<NSCacheDelegate>& delegate);
    // The delegate property's slot, for the block library's proxy.
    DelegateSlot<NSCacheDelegate>& delegateSlot() { return delegate_; }

protected:
    // For subclasses whose entries need a lower ceiling than
    // kDefaultTotalCostLimit while no cost limit is set.
    explicit NSCache(std::size_t costCeilingWithoutLimit) : costCeilingWithoutLimit_(costCeilingWithoutLimit) {}
    // The cost of the entries kept now.
    std::size_t totalCost() const;

private:
    struct Entry {
        std::string key;
        Value object;
        std::size_t cost = 0;
    };
    using Order = std::list<Entry>;  // most recently used first

    // Moves entries over the limits into `evicted`, oldest first.
    void trimLocked(Order& evicted);
    void tellDelegate(Order& evicted);

    mutable std::mutex mutex_;
    Order order_;
    std::unordered_map<std::string, Order::iterator> index_;
    std::size_t totalCost_ = 0;
    std::size_t countLimit_ = 0;
    std::size_t totalCostLimit_ = 0;
    const std::size_t costCeilingWithoutLimit_ = kDefaultTotalCostLimit;
    std::string name_;
    DelegateSlot<NSCacheDelegate> delegate_{*this};
};
