#pragma once
// Block extras of the cache: a lookup that fills a miss from a getter block,
// and an eviction block that hears every eviction after the real delegate.
//
// The eviction block lives on the cache's dynamic delegate
// (BDDynamicNSCacheDelegate); setting it routes the cache through that proxy
// if it was made before the proxies were installed, keeping its delegate.
// All functions are safe from any thread the cache is.

#include <functional>
#include <string>

#include "platform/foundation/NSCache.h"

struct NSCacheBlockExtras {
    using Getter = std::function<Value()>;
    using WillEvictBlock = std::function<void(NSCache* cache, const Value* object)>;

    // The cached object; on a miss, the getter's result, stored under the key
    // before it is returned. A null result is returned and not stored.
    static Value objectForKey(NSCache& cache, const std::string& key, const Getter& getter);

    static WillEvictBlock willEvictBlock(NSCache& cache);
    // An empty block removes it.
    static void setWillEvictBlock(NSCache& cache, WillEvictBlock block);
};
