#include "platform/foundation/NSURLCache.h"

#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/foundation/NSCachedURLResponse.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/foundation/ReplaceableShared.h"
#include "platform/foundation/TableHash.h"

namespace {

constexpr std::size_t kDefaultMemoryCapacity = 4 * 1024 * 1024;

std::string keyFor(const NSURLRequest& request) {
    return request.URL() ? request.URL()->absoluteString() : std::string();
}

// Connections on other threads reach the shared cache until the process has
// ended, so the slot is never destroyed; a replaced cache goes with its last user.
ReplaceableShared<NSURLCache>& shared() {
    static ProcessLifetime<ReplaceableShared<NSURLCache>> shared;
    return *shared;
}

}  // namespace

// Least recently used order: the front is the oldest.
class URLCacheStore {
public:
    struct Entry {
        std::string key;
        std::shared_ptr<NSCachedURLResponse> response;
    };

    mutable std::mutex mutex;
    std::list<Entry> order;
    // Keyed by URLs that replies name (a card's image, say), and responses
    // without a body cost nothing against the capacity: hashed with the keyed
    // table hash, so URLs chosen to collide cannot pile into one bucket.
    std::unordered_map<std::string, std::list<Entry>::iterator, TableHasher> index;
    std::size_t capacity = 0;
    std::size_t usage = 0;

    void removeLocked(std::list<Entry>::iterator entry) {
        usage -= entry->response->data().length();
        index.erase(entry->key);
        order.erase(entry);
    }
    void trimLocked() {
        while (usage > capacity && !order.empty()) removeLocked(order.begin());
    }
};

NSURLCache::NSURLCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::string diskPath)
    : store_(std::make_unique<URLCacheStore>()), diskCapacity_(diskCapacity), diskPath_(std::move(diskPath)) {
    store_->capacity = memoryCapacity;
}

NSURLCache::~NSURLCache() = default;

std::shared_ptr<NSURLCache> NSURLCache::sharedURLCache() {
    return shared().getOrMake([] { return std::make_shared<NSURLCache>(kDefaultMemoryCapacity, 0, std::string()); });
}

void NSURLCache::setSharedURLCache(std::shared_ptr<NSURLCache> cache) {
    shared().replace(std::move(cache));
}

std::shared_ptr<NSCachedURLResponse> NSURLCache::cachedResponseForRequest(const NSURLRequest& request) const {
    std::lock_guard lock(store_->mutex);
    auto found = store_->index.find(keyFor(request));
    if (found == store_->index.end()) return nullptr;
    store_->order.splice(store_->order.end(), store_->order, found->second);
    return found->second->response;
}

void NSURLCache::storeCachedResponse(const std::shared_ptr<NSCachedURLResponse>& cachedResponse,
                                     const NSURLRequest& request) {
    if (!cachedResponse || cachedResponse->storagePolicy() == NSURLCacheStorageNotAllowed) return;
    std::string key = keyFor(request);
    if (key.empty()) return;
    std::lock_guard lock(store_->mutex);
    auto found = store_->index.find(key);
    if (found != store_->index.end()) store_->removeLocked(found->second);
    std::size_t size = cachedResponse->data().length();
    if (size > store_->capacity / 20) return;
    store_->order.push_back({key, cachedResponse});
    store_->index[key] = std::prev(store_->order.end());
    store_->usage += size;
    store_->trimLocked();
}

void NSURLCache::removeCachedResponseForRequest(const NSURLRequest& request) {
    std::lock_guard lock(store_->mutex);
    auto found = store_->index.find(keyFor(request));
    if (found != store_->index.end()) store_->removeLocked(found->second);
}

void NSURLCache::removeAllCachedResponses() {
    std::list<URLCacheStore::Entry> dropped;
    {
        std::lock_guard lock(store_->mutex);
        dropped.swap(store_->order);
        store_->index.clear();
        store_->usage = 0;
    }
    // The responses are released here, outside the lock.
}

std::size_t NSURLCache::memoryCapacity() const {
    std::lock_guard lock(store_->mutex);
    return store_->capacity;
}

void NSURLCache::setMemoryCapacity(std::size_t capacity) {
    std::lock_guard lock(store_->mutex);
    store_->capacity = capacity;
    store_->trimLocked();
}

std::size_t NSURLCache::currentMemoryUsage() const {
    std::lock_guard lock(store_->mutex);
    return store_->usage;
}
