/*
 * Makes a class proxy stand in for one RuntimeClass. A message is first matched against the blocks
 * this proxy holds for the protocol's class methods, and otherwise handed to the class itself.
 * proxiedClass_ is read through the locked getter, so each method works on one snapshot even if
 * setProxiedClass runs concurrently. Naming, hashing and equality pass through to the class, so
 * the proxy compares and prints like it.
 */
#include "networking/blocks/BDDynamicClassDelegate.h"

#include <utility>

namespace {

// The class every class descends from: its class methods answer for any class.
std::shared_ptr<RuntimeClass> rootClass() { return RuntimeClass::named("NSObject"); }

}  // namespace

BDDynamicClassDelegate::BDDynamicClassDelegate(const Protocol* protocol, std::shared_ptr<RuntimeClass> proxiedClass)
    : BDDynamicDelegate(protocol), proxiedClass_(std::move(proxiedClass)) {}

std::shared_ptr<BDDynamicClassDelegate> BDDynamicClassDelegate::initWithClass(
    std::shared_ptr<RuntimeClass> proxiedClass) {
    // Without a protocol, implementMethod finds no method description to accept, so a proxy made
    // here runs only what its class provides.
    return std::make_shared<BDDynamicClassDelegate>(nullptr, std::move(proxiedClass));
}

std::shared_ptr<RuntimeClass> BDDynamicClassDelegate::proxiedClass() const {
    std::lock_guard lock(mutex_);
    return proxiedClass_;
}

void BDDynamicClassDelegate::setProxiedClass(std::shared_ptr<RuntimeClass> proxiedClass) {
    std::lock_guard lock(mutex_);
    proxiedClass_ = std::move(proxiedClass);
}

// Blocks are checked first, so an attached block answers even for a selector the class does not
// implement; a null class answers false for the rest.
bool BDDynamicClassDelegate::respondsToSelector(SEL selector) const {
    if (blockInvocation(selector)) return true;
    auto proxied = proxiedClass();
    return proxied && proxied->respondsToSelector(selector);
}

std::shared_ptr<NSMethodSignature> BDDynamicClassDelegate::methodSignatureForSelector(SEL selector) const {
    if (auto invocation = blockInvocation(selector)) return invocation->methodSignature();
    if (auto proxied = proxiedClass())
        if (auto signature = proxied->methodSignatureForSelector(selector)) return signature;
    // When neither the block nor the class knows the selector, the root class still gives its own
    // methods a signature rather than nullptr.
    return rootClass()->methodSignatureForSelector(selector);
}

void BDDynamicClassDelegate::forwardInvocation(NSInvocation& invocation) {
    if (blockInvocation(invocation.selector())) {
        BDDynamicDelegate::forwardInvocation(invocation);
        return;
    }
    auto proxied = proxiedClass();
    // doesNotRecognizeSelector throws, so a null class never reaches invokeWithTarget.
    if (!proxied) doesNotRecognizeSelector(invocation.selector());
    invocation.invokeWithTarget(proxied.get());
}

std::shared_ptr<RuntimeBlock> BDDynamicClassDelegate::blockImplementationForClassMethod(SEL) {
    doesNotRecognizeSelector(sel_registerName("blockImplementationForClassMethod:"));
}

bool BDDynamicClassDelegate::implementClassMethod(SEL, std::shared_ptr<RuntimeBlock>, std::string*) {
    doesNotRecognizeSelector(sel_registerName("implementClassMethod:withBlock:"));
}

void BDDynamicClassDelegate::removeBlockImplementationForClassMethod(SEL) {
    doesNotRecognizeSelector(sel_registerName("removeBlockImplementationForClassMethod:"));
}

std::string BDDynamicClassDelegate::description() const {
    auto proxied = proxiedClass();
    return proxied ? proxied->description() : "(null)";
}

std::size_t BDDynamicClassDelegate::hash() const {
    auto proxied = proxiedClass();
    // When a class is present the hash is the class's, so it agrees with isEqual answering true
    // against that class.
    return proxied ? proxied->hash() : BDDynamicDelegate::hash();
}

bool BDDynamicClassDelegate::isEqual(const NSObject& other) const {
    // Identity through the base comparison first; otherwise the proxy equals whatever its class
    // equals.
    if (BDDynamicDelegate::isEqual(other)) return true;
    auto proxied = proxiedClass();
    return proxied && proxied->isEqual(other);
}
