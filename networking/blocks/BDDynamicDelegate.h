#pragma once
// BDDynamicDelegate: a proxy bound to one delegate protocol. Each protocol
// method can be answered by a runtime block attached at run time; a message
// with no block goes on to the ordinary (real) delegate, held weakly.
//
// Objects get their proxy through dynamicDelegateForProtocol(): one per
// object and protocol, made on first request and kept as an associated value
// of the object, so it lives exactly as long as the object. The proxy class
// is the one registered for "BDDynamic" + the protocol's name (a subclass
// that implements the protocol's C++ methods, real delegate first, then the
// block), or this base class. Classes whose delegate property goes through a
// DelegateSlot (platform/foundation/DelegateProxy.h) hand the slot this proxy.
//
// Blocks are checked when attached: implementMethod() refuses a block for a
// selector the protocol does not declare, a block without a signature, and
// a block whose signature differs from the method's. A message with neither
// block nor responding real delegate is dropped (the caller gets a zeroed
// answer). The block table and handlers are guarded by the proxy's lock,
// which is never held while a block or a delegate runs, so a block may use
// its own proxy. Safe from any thread.
//
// Blocks for the protocol's class methods live on the proxy's class side:
// classProxy(), a BDDynamicClassDelegate made on first use, which stands for
// the proxy's own class (BDDynamicClassDelegate.h).

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "networking/blocks/BDBlockInvocation.h"
#include "platform/foundation/NSObject.h"
#include "platform/runtime/NSInvocation.h"
#include "platform/runtime/Protocol.h"
#include "platform/runtime/RuntimeClass.h"
#include "platform/runtime/RuntimeBlock.h"
#include "platform/runtime/Selector.h"
#include "platform/runtime/SelectorResponding.h"
#include "platform/runtime/TypeEncodingOf.h"

class BDDynamicClassDelegate;

class BDDynamicDelegate : public NSObject {
public:
    // Handlers keyed by a button index or a fixed name.
    using HandlerKey = std::variant<long, std::string>;
    using Factory = std::shared_ptr<BDDynamicDelegate> (*)(const Protocol* protocol);

    explicit BDDynamicDelegate(const Protocol* protocol);
    ~BDDynamicDelegate() override;

    // Registers the proxy class for a protocol under "BDDynamic" + its name.
    static void registerProxyClass(const std::string& protocolName, Factory factory);

    const Protocol* protocol() const { return protocol_; }

    // ---- Blocks implementing protocol methods ----
    std::shared_ptr<RuntimeBlock> blockImplementationForMethod(SEL selector) const;
    // Attaches `block` to `selector`, replacing any earlier one; a null block
    // removes it. False when the block was refused (see above).
    bool implementMethod(SEL selector, std::shared_ptr<RuntimeBlock> block, std::string* whyRefused = nullptr);
    void removeBlockImplementationForMethod(SEL selector) { implementMethod(selector, nullptr); }
    std::shared_ptr<BDBlockInvocation> blockInvocation(SEL selector) const;

    // ---- The class side ----
    // False here; a class proxy answers true, and its blocks implement the
    // protocol's class methods instead of its instance methods.
    virtual bool isClassProxy() const { return false; }
    // The proxy of this proxy's class, made on first use: same protocol,
    // standing for the class this proxy is an instance of.
    std::shared_ptr<BDDynamicClassDelegate> classProxy();
    void setClassProxy(std::shared_ptr<BDDynamicClassDelegate> classProxy);
    // The three block operations, sent to classProxy(). A class proxy has no
    // class side of its own: there they raise through doesNotRecognizeSelector.
    virtual std::shared_ptr<RuntimeBlock> blockImplementationForClassMethod(SEL selector);
    virtual bool implementClassMethod(SEL selector, std::shared_ptr<RuntimeBlock> block,
                                      std::string* whyRefused = nullptr);
    virtual void removeBlockImplementationForClassMethod(SEL selector);
    // What the proxy reports as its class: its class proxy. (A class proxy
    // reports the class it stands for.)
    virtual std::shared_ptr<NSObject> objectClass();

    // ---- Handlers (button blocks, fixed-name callbacks) ----
    // An empty value removes the entry.
    void setHandler(const HandlerKey& key, std::any handler);
    template <typename F>
    std::optional<F> handler(const HandlerKey& key) const {
        std::lock_guard lock(mutex_);
        auto found = handlers_.find(key);
        if (found == handlers_.end()) return std::nullopt;
        const F* typed = std::any_cast<F>(&found->second);
        return typed ? std::optional<F>(*typed) : std::nullopt;
    }

    // ---- Message handling ----
    // A block is attached, or this class implements the method in code, or
    // the real delegate responds.
    virtual bool respondsToSelector(SEL selector) const;
    // The attached block's method signature; else the protocol's; else nullptr.
    virtual std::shared_ptr<NSMethodSignature> methodSignatureForSelector(SEL selector) const;
    // Runs the attached block with the invocation; without one the message is
    // dropped and the return value zeroed. Raises through
    // doesNotRecognizeSelector when no signature is known for it.
    virtual void forwardInvocation(NSInvocation& invocation);
    [[noreturn]] void doesNotRecognizeSelector(SEL selector) const;
    virtual bool conformsToProtocol(const Protocol* protocol) const;
    std::string description() const override;

    // The real delegate as an untyped pointer; typed subclasses read it as
    // their protocol (DelegateProxy::realDelegate).
    std::shared_ptr<void> realDelegateObject() const;
    void setRealDelegateObject(std::shared_ptr<void> delegate);

protected:
    // The protocol methods this class implements in code.
    virtual bool implementsSelectorInCode(SEL) const { return false; }
    // Whether the real delegate implements the method (SelectorResponding).
    virtual bool realDelegateRespondsToSelector(SEL) const { return false; }

    // Calls the block attached to `selector`, if any, with C-form arguments
    // (TypeEncodingOf.h); true when a block ran. `result` receives the
    // block's answer. A call whose argument or result types differ from the
    // method's is refused (false, nothing called).
    template <typename R, typename... Args>
    bool callBlock(SEL selector, R* result, Args... args) {
        auto invocation = blockInvocation(selector);
        if (!invocation) return false;
        const auto& signature = invocation->methodSignature();
        if (signature->numberOfArguments() != sizeof...(Args) + 2) return false;
        if constexpr (!std::is_void_v<R>) {
            if (!ObjCTypesMatchForCall(signature->methodReturnType(), ObjCTypeEncoding<R>::text())) return false;
        }
        std::size_t index = 2;
        const bool typesAgree =
            (ObjCTypesMatchForCall(signature->getArgumentTypeAtIndex(index++), ObjCTypeEncoding<Args>::text()) && ...);
        if (!typesAgree) return false;
        auto message = NSInvocation::invocationWithMethodSignature(signature);
        message->setTarget(this);
        message->setSelector(selector);
        index = 2;
        auto put = [&](auto value) {
            auto carrier = BlockArgumentCarrier(value);
            message->setArgument(&carrier, index++);
        };
        (put(args), ...);
        message->retainArguments();
        if (!invocation->invokeUsingInvocation(*message)) return false;
        if constexpr (!std::is_void_v<R>) {
            if (result) message->getReturnValue(result);
        }
        return true;
    }

    // The answer of a BOOL protocol method: the real delegate's (YES when it
    // has none or does not respond) AND the block's (when one ran).
    static bool combinedAnswer(std::optional<bool> realAnswer, std::optional<bool> blockAnswer) {
        return realAnswer.value_or(true) && blockAnswer.value_or(true);
    }

    static bool ObjCTypesMatchForCall(const std::string& methodType, const std::string& argumentType);

    mutable std::mutex mutex_;

private:
    const Protocol* protocol_ = nullptr;
    std::map<std::string, std::shared_ptr<BDBlockInvocation>> blockInvocations_;  // by selector name
    std::map<HandlerKey, std::any> handlers_;
    std::weak_ptr<void> realDelegate_;
    std::shared_ptr<BDDynamicClassDelegate> classProxy_;
};

// The proxy of `object` for `protocol`, made on first request; nullptr for a
// null protocol. The same object and protocol always give the same proxy.
std::shared_ptr<BDDynamicDelegate> dynamicDelegateForProtocol(const NSObject& object, const Protocol* protocol);
// The proxy for the protocol named after the object's class + "Delegate";
// nullptr when no such protocol is registered.
std::shared_ptr<BDDynamicDelegate> dynamicDelegate(const NSObject& object);
// The same with "DataSource".
std::shared_ptr<BDDynamicDelegate> dynamicDataSource(const NSObject& object);
