#pragma once
// Connects a delegate protocol's DelegateSlot (platform/foundation/
// DelegateProxy.h) to the dynamic delegates: once installed, every new
// object whose class keeps a DelegateSlot<P> gets its BDDynamic proxy for
// the protocol at creation. The proxy class registered for the protocol must
// derive from DelegateProxy<P>. BDRegisterDynamicDelegates() installs those
// of the stand-in classes; a new class opts in with one install() line there.

#include <atomic>
#include <memory>

#include "networking/blocks/BDDynamicDelegate.h"
#include "platform/foundation/DelegateProxy.h"

template <typename P>
struct BDDelegateProxyInstaller {
    static void install(const Protocol* protocol) {
        protocol_.store(protocol);
        DelegateProxyFactory<P>::make.store(&make);
    }

    // The object's proxy as the slot wants it (made on first request).
    static std::shared_ptr<DelegateProxy<P>> make(NSObject& owner) {
        return std::dynamic_pointer_cast<DelegateProxy<P>>(dynamicDelegateForProtocol(owner, protocol_.load()));
    }

private:
    static inline std::atomic<const Protocol*> protocol_{nullptr};
};
