/*
 * Lets one proxy per object and protocol answer delegate messages with blocks checked against the
 * protocol. A process-wide table maps "BDDynamic" plus a protocol name to a factory, and
 * dynamicDelegateForProtocol consults it when it first makes an object's proxy. Block invocations,
 * handlers, the weak real delegate and the lazily made class proxy share mutex_. Replaced values
 * are moved into a local declared before the lock, so their destructors run after the lock is
 * released. Class-method block calls are forwarded to classProxy(), whose own blocks are matched
 * against the protocol's class-side methods.
 */
#include "networking/blocks/BDDynamicDelegate.h"

#include <fmt/format.h>

#include <utility>

#include "networking/blocks/BDDynamicClassDelegate.h"
#include "platform/foundation/NSException.h"
#include "platform/runtime/AssociatedObjects.h"
#include "platform/runtime/TypeEncoding.h"

namespace {

struct ProxyClassTable {
    std::mutex mutex;
    std::map<std::string, BDDynamicDelegate::Factory> byName;
};

ProxyClassTable& proxyClasses() {
    // Never deleted, so lookups still find the table during static destruction at exit.
    static auto* table = new ProxyClassTable;  // lives until the process ends
    return *table;
}

BDDynamicDelegate::Factory proxyClassNamed(const std::string& name) {
    auto& table = proxyClasses();
    std::lock_guard lock(table.mutex);
    auto found = table.byName.find(name);
    return found == table.byName.end() ? nullptr : found->second;
}

}  // namespace

BDDynamicDelegate::BDDynamicDelegate(const Protocol* protocol) : protocol_(protocol) {}

BDDynamicDelegate::~BDDynamicDelegate() = default;

void BDDynamicDelegate::registerProxyClass(const std::string& protocolName, Factory factory) {
    auto& table = proxyClasses();
    std::lock_guard lock(table.mutex);
    table.byName["BDDynamic" + protocolName] = factory;
}

std::shared_ptr<RuntimeBlock> BDDynamicDelegate::blockImplementationForMethod(SEL selector) const {
    auto invocation = blockInvocation(selector);
    return invocation ? invocation->block() : nullptr;
}

std::shared_ptr<BDBlockInvocation> BDDynamicDelegate::blockInvocation(SEL selector) const {
    std::lock_guard lock(mutex_);
    // Keyed by the selector's name string, not by the SEL value.
    auto found = blockInvocations_.find(sel_getName(selector));
    return found == blockInvocations_.end() ? nullptr : found->second;
}

bool BDDynamicDelegate::implementMethod(SEL selector, std::shared_ptr<RuntimeBlock> block, std::string* whyRefused) {
    std::shared_ptr<BDBlockInvocation> released;
    // Removal succeeds whether or not a block was attached.
    if (!block) {
        std::lock_guard lock(mutex_);
        auto found = blockInvocations_.find(sel_getName(selector));
        if (found != blockInvocations_.end()) {
            released = std::move(found->second);
            blockInvocations_.erase(found);
        }
        return true;
    }
    // A class proxy's blocks implement the protocol's class methods.
    const bool instanceSide = !isClassProxy();
    auto description = protocol_getMethodDescription(protocol_, selector, true, instanceSide);
    // Required methods are searched first, then optional ones; either kind accepts a block.
    if (!description.name) description = protocol_getMethodDescription(protocol_, selector, false, instanceSide);
    if (!description.name) {
        if (whyRefused)
            *whyRefused = fmt::format("{} declares no method {}", protocol_ ? protocol_->name() : "<no protocol>",
                                      sel_getName(selector));
        return false;
    }
    // The signature comes from the protocol's declared types, so BDBlockInvocation::create can
    // refuse a block that disagrees with it and fill whyRefused.
    auto invocation = BDBlockInvocation::create(
        std::move(block), NSMethodSignature::signatureWithObjCTypes(description.types), whyRefused);
    if (!invocation) return false;
    std::lock_guard lock(mutex_);
    // operator[] adds the entry when absent; an existing invocation is moved out so it is
    // destroyed after the lock is released.
    auto& slot = blockInvocations_[sel_getName(selector)];
    released = std::move(slot);
    slot = std::move(invocation);
    return true;
}

std::shared_ptr<BDDynamicClassDelegate> BDDynamicDelegate::classProxy() {
    std::lock_guard lock(mutex_);
    if (!classProxy_)
        classProxy_ = std::make_shared<BDDynamicClassDelegate>(protocol_, RuntimeClass::named(className()));
    return classProxy_;
}

void BDDynamicDelegate::setClassProxy(std::shared_ptr<BDDynamicClassDelegate> classProxy) {
    std::shared_ptr<BDDynamicClassDelegate> released;
    std::lock_guard lock(mutex_);
    released = std::exchange(classProxy_, std::move(classProxy));
}

std::shared_ptr<RuntimeBlock> BDDynamicDelegate::blockImplementationForClassMethod(SEL selector) {
    return classProxy()->blockImplementationForMethod(selector);
}

bool BDDynamicDelegate::implementClassMethod(SEL selector, std::shared_ptr<RuntimeBlock> block,
                                             std::string* whyRefused) {
    return classProxy()->implementMethod(selector, std::move(block), whyRefused);
}

void BDDynamicDelegate::removeBlockImplementationForClassMethod(SEL selector) {
    classProxy()->removeBlockImplementationForMethod(selector);
}

std::shared_ptr<NSObject> BDDynamicDelegate::objectClass() { return classProxy(); }

void BDDynamicDelegate::setHandler(const HandlerKey& key, std::any handler) {
    std::any released;
    std::lock_guard lock(mutex_);
    auto found = handlers_.find(key);
    if (found != handlers_.end()) {
        released = std::move(found->second);
        handlers_.erase(found);
    }
    // An empty std::any only removes, which is how setHandler deletes an entry.
    if (handler.has_value()) handlers_.emplace(key, std::move(handler));
}

bool BDDynamicDelegate::respondsToSelector(SEL selector) const {
    if (blockInvocation(selector)) return true;
    // Only a block, code in a subclass, or a responding real delegate count; the protocol
    // declaring the method is not enough.
    if (implementsSelectorInCode(selector)) return true;
    return realDelegateRespondsToSelector(selector);
}

std::shared_ptr<NSMethodSignature> BDDynamicDelegate::methodSignatureForSelector(SEL selector) const {
    if (auto invocation = blockInvocation(selector)) return invocation->methodSignature();
    for (bool required : {true, false}) {
        auto description = protocol_getMethodDescription(protocol_, selector, required, !isClassProxy());
        if (description.name) return NSMethodSignature::signatureWithObjCTypes(description.types);
    }
    return nullptr;
}

void BDDynamicDelegate::forwardInvocation(NSInvocation& invocation) {
    const SEL selector = invocation.selector();
    if (auto block = blockInvocation(selector)) {
        // A block that refuses the invocation falls through to the dropped-message path below.
        if (block->invokeUsingInvocation(invocation)) return;
    }
    // Only a selector the protocol does not declare raises; a declared one with no block answers
    // zero.
    if (!methodSignatureForSelector(selector)) doesNotRecognizeSelector(selector);
    // Neither block nor delegate: the message is dropped with a zeroed answer.
    invocation.setReturnValue(nullptr);
}

void BDDynamicDelegate::doesNotRecognizeSelector(SEL selector) const {
    throw NSException(NSInvalidArgumentException,
                      fmt::format("-[{} {}]: unrecognized selector sent to instance {}", className(),
                                  sel_getName(selector), static_cast<const void*>(this)));
}

bool BDDynamicDelegate::conformsToProtocol(const Protocol* protocol) const {
    // Only the single bound protocol conforms; a null argument is false.
    return protocol && protocol == protocol_;
}

std::string BDDynamicDelegate::description() const {
    return fmt::format("<BDDynamicDelegate: {}; protocol = {}>", static_cast<const void*>(this),
                       protocol_ ? protocol_->name() : "(null)");
}

std::shared_ptr<void> BDDynamicDelegate::realDelegateObject() const {
    std::lock_guard lock(mutex_);
    return realDelegate_.lock();
}

void BDDynamicDelegate::setRealDelegateObject(std::shared_ptr<void> delegate) {
    std::lock_guard lock(mutex_);
    realDelegate_ = delegate;
}

bool BDDynamicDelegate::ObjCTypesMatchForCall(const std::string& methodType, const std::string& argumentType) {
    return ObjCTypesMatch(methodType, argumentType);
}

std::shared_ptr<BDDynamicDelegate> dynamicDelegateForProtocol(const NSObject& object, const Protocol* protocol) {
    if (!protocol) return nullptr;
    // One lock per object, not a process-wide queue that callers wait on:
    // asking again from inside a proxy's own work can never deadlock.
    auto proxy = objc_getOrMakeAssociatedObject(object, protocol, [&]() -> std::shared_ptr<NSObject> {
        // The factory runs only when the object has no proxy for this protocol yet; without a
        // registered class, the base proxy is used.
        if (auto factory = proxyClassNamed("BDDynamic" + protocol->name())) return factory(protocol);
        return std::make_shared<BDDynamicDelegate>(protocol);
    });
    // nullptr when the stored associated value is not a BDDynamicDelegate.
    return std::dynamic_pointer_cast<BDDynamicDelegate>(proxy);
}

std::shared_ptr<BDDynamicDelegate> dynamicDelegate(const NSObject& object) {
    // For example an object whose class is named "UIAlertView" asks for the protocol
    // "UIAlertViewDelegate".
    return dynamicDelegateForProtocol(object, objc_getProtocol(object.className() + "Delegate"));
}

std::shared_ptr<BDDynamicDelegate> dynamicDataSource(const NSObject& object) {
    return dynamicDelegateForProtocol(object, objc_getProtocol(object.className() + "DataSource"));
}
