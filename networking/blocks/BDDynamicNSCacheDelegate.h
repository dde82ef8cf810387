#pragma once
// BDDynamicNSCacheDelegate: the dynamic delegate of a cache. Each eviction
// goes to the real delegate first, then to the block attached to
// "cache:willEvictObject:" (the cache's willEvictBlock). Calls come on the
// thread that caused the eviction (NSCache.h).

#include <memory>

#include "networking/blocks/BDDynamicDelegate.h"
#include "platform/foundation/DelegateProxy.h"
#include "platform/foundation/NSCache.h"

class BDDynamicNSCacheDelegate final : public BDDynamicDelegate, public DelegateProxy<NSCacheDelegate> {
public:
    // The protocol's run-time description, registered on first use.
    static const Protocol* protocolDescription();

    explicit BDDynamicNSCacheDelegate(const Protocol* protocol) : BDDynamicDelegate(protocol) {}

    void willEvictObject(NSCache& cache, const Value& object) override;

    std::shared_ptr<NSCacheDelegate> realDelegate() const override;
    void setRealDelegate(const std::shared_ptr<NSCacheDelegate>& delegate) override;

protected:
    bool implementsSelectorInCode(SEL selector) const override;
    bool realDelegateRespondsToSelector(SEL selector) const override;
};
