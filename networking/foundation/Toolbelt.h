#pragma once
// Toolbelt: two process-wide holders, the image memory cache and the network
// operation queue. Each is made with its defaults the first time it is asked
// for while none is held; setting nullptr clears it, so the next read makes
// a fresh default.
//
// Main thread only: the holders are filled lazily without a lock.

#include <memory>

class NSOperationQueue;
class TBImageMemoryCache;

class Toolbelt final {
public:
    Toolbelt() = delete;

    static std::shared_ptr<TBImageMemoryCache> imageMemoryCache();
    static void setImageMemoryCache(std::shared_ptr<TBImageMemoryCache> cache);
    static std::shared_ptr<NSOperationQueue> networkOperationQueue();
    static void setNetworkOperationQueue(std::shared_ptr<NSOperationQueue> queue);
};
