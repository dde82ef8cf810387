#include "networking/foundation/Toolbelt.h"

#include "networking/foundation/TBImageMemoryCache.h"
#include "platform/foundation/NSOperationQueue.h"

namespace {

std::shared_ptr<TBImageMemoryCache>& heldImageMemoryCache() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static auto* cache = new std::shared_ptr<TBImageMemoryCache>;
    return *cache;
}

std::shared_ptr<NSOperationQueue>& heldNetworkOperationQueue() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static auto* queue = new std::shared_ptr<NSOperationQueue>;
    return *queue;
}

}  // namespace

std::shared_ptr<TBImageMemoryCache> Toolbelt::imageMemoryCache() {
    auto& cache = heldImageMemoryCache();
    if (!cache) cache = TBImageMemoryCache::create();
    return cache;
}

void Toolbelt::setImageMemoryCache(std::shared_ptr<TBImageMemoryCache> cache) {
    heldImageMemoryCache() = std::move(cache);
}

std::shared_ptr<NSOperationQueue> Toolbelt::networkOperationQueue() {
    auto& queue = heldNetworkOperationQueue();
    if (!queue) queue = std::make_shared<NSOperationQueue>();
    return queue;
}

void Toolbelt::setNetworkOperationQueue(std::shared_ptr<NSOperationQueue> queue) {
    heldNetworkOperationQueue() = std::move(queue);
}
