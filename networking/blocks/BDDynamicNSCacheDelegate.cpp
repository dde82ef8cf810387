/*
 * Registers a one-method "NSCacheDelegate" description on first use and forwards each eviction to
 * the real delegate, when it answers the selector, and then through callBlock. Only the eviction
 * selector counts as implemented here, while the real delegate is asked about any selector the
 * description declares.
 */
#include "networking/blocks/BDDynamicNSCacheDelegate.h"

namespace {

SEL willEvictSelector() {
    static const SEL selector = sel_registerName("cache:willEvictObject:");
    return selector;
}

}  // namespace

const Protocol* BDDynamicNSCacheDelegate::protocolDescription() {
    static const Protocol* protocol = Protocol::registerProtocol(
        "NSCacheDelegate", {{"cache:willEvictObject:", "v@:@^{Value=}", false, true}});
    return protocol;
}

void BDDynamicNSCacheDelegate::willEvictObject(NSCache& cache, const Value& object) {
    auto real = realDelegate();
    if (real && delegateRespondsToSelector(real.get(), willEvictSelector())) real->willEvictObject(cache, object);
    // Runs after the real delegate, whether or not one exists; the block gets the cache as an
    // NSObject and the evicted value by address.
    callBlock<void>(willEvictSelector(), nullptr, static_cast<NSObject*>(&cache), &object);
}

std::shared_ptr<NSCacheDelegate> BDDynamicNSCacheDelegate::realDelegate() const {
    return std::static_pointer_cast<NSCacheDelegate>(realDelegateObject());
}

void BDDynamicNSCacheDelegate::setRealDelegate(const std::shared_ptr<NSCacheDelegate>& delegate) {
    setRealDelegateObject(delegate);
}

bool BDDynamicNSCacheDelegate::implementsSelectorInCode(SEL selector) const { return selector == willEvictSelector(); }

bool BDDynamicNSCacheDelegate::realDelegateRespondsToSelector(SEL selector) const {
    auto real = realDelegate();
    if (!real) return false;
    const auto* protocol = protocolDescription();
    // A selector counts as declared when it is listed as either a required or an optional instance
    // method; the single registered entry is optional.
    const bool declared = protocol->methodDescription(selector, true, true).name ||
                          protocol->methodDescription(selector, false, true).name;
    return declared && delegateRespondsToSelector(real.get(), selector);
}
