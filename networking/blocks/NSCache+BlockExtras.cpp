/*
 * Adds a fill-on-miss lookup and a block-based eviction hook to a cache. The eviction block is
 * stored as the block implementation of cache:willEvictObject: on the cache's dynamic delegate
 * proxy, which proxyOf looks up and puts in the cache's delegate slot before each read or write of
 * the block.
 */
#include "networking/blocks/NSCache+BlockExtras.h"

#include "networking/blocks/BDDynamicDelegateRegistration.h"
#include "networking/blocks/BDDynamicNSCacheDelegate.h"

namespace {

SEL willEvictSelector() {
    // Registered once on first use; the getter and setter below must use this same selector for a
    // stored block to be found again.
    static const SEL selector = sel_registerName("cache:willEvictObject:");
    return selector;
}

std::shared_ptr<BDDynamicNSCacheDelegate> proxyOf(NSCache& cache) {
    BDRegisterDynamicDelegates();
    auto proxy = std::dynamic_pointer_cast<BDDynamicNSCacheDelegate>(
        dynamicDelegateForProtocol(cache, BDDynamicNSCacheDelegate::protocolDescription()));
    cache.delegateSlot().adoptProxy(proxy);
    return proxy;
}

}  // namespace

Value NSCacheBlockExtras::objectForKey(NSCache& cache, const std::string& key, const Getter& getter) {
    Value cached = cache.objectForKey(key);
    // A hit, or no getter to fill a miss, returns the lookup as it is, which may be null.
    if (!cached.isNull() || !getter) return cached;
    Value made = getter();
    if (!made.isNull()) cache.setObject(made, key);
    return made;
}

NSCacheBlockExtras::WillEvictBlock NSCacheBlockExtras::willEvictBlock(NSCache& cache) {
    auto block = proxyOf(cache)->blockImplementationForMethod(willEvictSelector());
    auto* function = runtimeBlockFunction<void(NSCache*, const Value*)>(block);
    // A null function pointer gives an empty WillEvictBlock instead of being dereferenced.
    return function ? *function : WillEvictBlock();
}

void NSCacheBlockExtras::setWillEvictBlock(NSCache& cache, WillEvictBlock block) {
    auto proxy = proxyOf(cache);
    if (!block) {
        proxy->removeBlockImplementationForMethod(willEvictSelector());
        return;
    }
    proxy->implementMethod(willEvictSelector(), makeRuntimeBlock<void(NSCache*, const Value*)>(std::move(block)));
}
