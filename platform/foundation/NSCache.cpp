/*
 * Entries live in a list ordered most recently used first, with a hash map from each key to its
 * list node for lookups; a read or write moves the entry to the front. Each change that can exceed
 * a limit runs trimLocked under the mutex, which moves the evicted entries into a local list. The
 * delegate is told only after the lock is released. Removed or replaced entries are destroyed
 * outside the lock too, when the local lists go out of scope.
 */
#include "platform/foundation/NSCache.h"

#include "platform/foundation/CallbackExceptions.h"

Value NSCache::objectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto found = index_.find(key);
    if (found == index_.end()) return Value();
    // Splicing moves the list node itself, so the iterator stored in index_ stays valid while the
    // entry becomes the most recently used.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->object;
}

void NSCache::setObject(Value object, const std::string& key, std::size_t cost) {
    if (object.isNull()) return;
    Order evicted;
    Order replaced;  // destroyed after the lock, with whatever it holds
    {
        std::lock_guard lock(mutex_);
        auto found = index_.find(key);
        if (found != index_.end()) {
            totalCost_ -= found->second->cost;
            // The old entry goes to the local list `replaced`, not to `evicted`, so the delegate
            // hears nothing of it.
            replaced.splice(replaced.begin(), order_, found->second);
            index_.erase(found);
        }
        order_.push_front({key, std::move(object), cost});
        index_[key] = order_.begin();
        totalCost_ += cost;
        // This may evict the entry just pushed to the front if its cost alone exceeds the cost
        // limit.
        trimLocked(evicted);
    }
    // This runs after the lock scope ends because std::mutex is not recursive, so a delegate
    // calling back into the cache would otherwise deadlock.
    tellDelegate(evicted);
}

void NSCache::removeObjectForKey(const std::string& key) {
    Order evicted;
    {
        std::lock_guard lock(mutex_);
        auto found = index_.find(key);
        if (found == index_.end()) return;
        totalCost_ -= found->second->cost;
        evicted.splice(evicted.end(), order_, found->second);
        index_.erase(found);
    }
    tellDelegate(evicted);
}

void NSCache::removeAllObjects() {
    Order evicted;
    {
        std::lock_guard lock(mutex_);
        // Oldest first, as limits evict.
        order_.reverse();
        // Swapping hands every entry to the local list in one step; their Values are destroyed
        // after the delegate is told, outside the lock.
        evicted.swap(order_);
        index_.clear();
        totalCost_ = 0;
    }
    tellDelegate(evicted);
}

void NSCache::trimLocked(Order& evicted) {
    // A count limit of 0 falls back to kDefaultCountLimit, so an unset limit still caps the cache
    // at 256 entries.
    std::size_t countLimit = countLimit_ ? countLimit_ : kDefaultCountLimit;
    std::size_t costLimit = totalCostLimit_ ? totalCostLimit_ : costCeilingWithoutLimit_;
    // With a cost limit of 100 and entries A (30, oldest) and B (40), adding C (50) makes the
    // total 120; A leaves, the total drops to 90, and the loop stops. A lone entry costing 150
    // evicts itself.
    while (!order_.empty() && (order_.size() > countLimit || totalCost_ > costLimit)) {
        auto oldest = std::prev(order_.end());
        totalCost_ -= oldest->cost;
        index_.erase(oldest->key);
        evicted.splice(evicted.end(), order_, oldest);
    }
}

void NSCache::tellDelegate(Order& evicted) {
    if (evicted.empty()) return;
    // When target() gives no delegate, the evicted entries are dropped without notice.
    auto delegate = delegate_.target();
    if (!delegate) return;
    for (const auto& entry : evicted)
        CallCatchingExceptions("a cache delegate", [&] { delegate->willEvictObject(*this, entry.object); });
}

std::size_t NSCache::countLimit() const {
    std::lock_guard lock(mutex_);
    return countLimit_;
}

// Lowering the limit evicts at once; setting 0 falls back to the default count limit.
void NSCache::setCountLimit(std::size_t limit) {
    Order evicted;
    {
        std::lock_guard lock(mutex_);
        countLimit_ = limit;
        trimLocked(evicted);
    }
    tellDelegate(evicted);
}

std::size_t NSCache::totalCost() const {
    std::lock_guard lock(mutex_);
    return totalCost_;
}

std::size_t NSCache::totalCostLimit() const {
    std::lock_guard lock(mutex_);
    return totalCostLimit_;
}

void NSCache::setTotalCostLimit(std::size_t limit) {
    Order evicted;
    {
        std::lock_guard lock(mutex_);
        totalCostLimit_ = limit;
        trimLocked(evicted);
    }
    tellDelegate(evicted);
}

std::string NSCache::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void NSCache::setName(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

std::shared_ptr<NSCacheDelegate> NSCache::delegate() const { return delegate_.get(); }

void NSCache::setDelegate(const std::shared_ptr<NSCacheDelegate>& delegate) { delegate_.set(delegate); }
