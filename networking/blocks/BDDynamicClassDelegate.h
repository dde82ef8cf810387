#pragma once
// BDDynamicClassDelegate: the class side of a dynamic delegate. It stands
// for one class (proxiedClass, a RuntimeClass) and answers the protocol's
// class methods: a block attached to a class method runs when that message
// is forwarded; any other message goes on to the class itself, which runs
// the class method it registered (RuntimeClass.h).
//
// It looks like the class it stands for: objectClass(), description(),
// hash() and equality are those of proxiedClass. It has no class side of its
// own: the class-method block operations raise through
// doesNotRecognizeSelector. Made by BDDynamicDelegate::classProxy() (same
// protocol, the proxy's own class) or by initWithClass (no protocol). Safe
// from any thread, like its base.

#include <memory>
#include <string>

#include "networking/blocks/BDDynamicDelegate.h"
#include "platform/runtime/RuntimeClass.h"

class BDDynamicClassDelegate final : public BDDynamicDelegate {
public:
    BDDynamicClassDelegate(const Protocol* protocol, std::shared_ptr<RuntimeClass> proxiedClass);
    // A class proxy for `proxiedClass` with no protocol.
    static std::shared_ptr<BDDynamicClassDelegate> initWithClass(std::shared_ptr<RuntimeClass> proxiedClass);

    std::shared_ptr<RuntimeClass> proxiedClass() const;
    void setProxiedClass(std::shared_ptr<RuntimeClass> proxiedClass);

    bool isClassProxy() const override { return true; }
    std::shared_ptr<NSObject> objectClass() override { return proxiedClass(); }

    // A block is attached, or the class registered the class method.
    bool respondsToSelector(SEL selector) const override;
    // The block's signature; else the class's; else the root class's.
    std::shared_ptr<NSMethodSignature> methodSignatureForSelector(SEL selector) const override;
    // The block when one is attached; else the class method, on the class.
    void forwardInvocation(NSInvocation& invocation) override;

    std::shared_ptr<RuntimeBlock> blockImplementationForClassMethod(SEL selector) override;
    bool implementClassMethod(SEL selector, std::shared_ptr<RuntimeBlock> block,
                              std::string* whyRefused = nullptr) override;
    void removeBlockImplementationForClassMethod(SEL selector) override;

    std::string description() const override;
    std::size_t hash() const override;
    bool isEqual(const NSObject& other) const override;

private:
    std::shared_ptr<RuntimeClass> proxiedClass_;  // guarded by mutex_
};
