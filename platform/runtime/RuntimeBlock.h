#pragma once
// RuntimeBlock: a block that the runtime can call with an argument list known
// only at run time. It carries a C-callable invoke function, whose first
// parameter is the block itself and whose others are the block's parameters
// in C form (TypeEncodingOf.h), and the type encoding of that function: the
// return type, "@?" for the block, then each parameter.
//
// makeRuntimeBlock<R(Args...)>(callable) writes both from the C++ types, so a
// made block's signature is always true; a block built by hand from a raw
// function may have an empty signature, which callers must treat as unknown.
// The invoke function never lets an exception out (it is called from C call
// frames): one thrown by the callable is reported (CallbackExceptions.h) and
// a zeroed value is returned. An object returned as std::shared_ptr stays
// alive in a per-thread slot until the thread's next such return, so the
// caller can take its own reference. A block is immutable and may be called
// from any thread its callable tolerates.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/foundation/CallbackExceptions.h"
#include "platform/runtime/NSMethodSignature.h"
#include "platform/runtime/TypeEncodingOf.h"

class RuntimeBlock {
public:
    using InvokeFunction = void (*)();

    RuntimeBlock(InvokeFunction invoke, std::string signature);
    virtual ~RuntimeBlock();
    RuntimeBlock(const RuntimeBlock&) = delete;
    RuntimeBlock& operator=(const RuntimeBlock&) = delete;

    InvokeFunction invokeFunction() const { return invoke_; }
    // Empty when the block does not say what it takes.
    const std::string& signature() const { return signature_; }
    // The parsed signature; nullptr when it is empty or malformed.
    std::shared_ptr<NSMethodSignature> blockSignature() const;

private:
    InvokeFunction invoke_;
    std::string signature_;
};

// Keeps the last object a block returned alive for the caller (see above).
void RuntimeBlockKeepReturnedObject(std::shared_ptr<NSObject> object);

template <typename T, typename = void>
struct BlockReturn {
    static_assert(std::is_trivially_copyable_v<T>,
                  "a runtime block returns a plain C type or an object");
    using Carrier = T;
    static std::string encoding() { return ObjCTypeEncoding<T>::text(); }
    static Carrier to(T value) { return value; }
};

template <>
struct BlockReturn<void> {
    using Carrier = void;
    static std::string encoding() { return "v"; }
};

template <typename T>
struct BlockReturn<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<NSObject, T>>> {
    using Carrier = NSObject*;
    static std::string encoding() { return "@"; }
    static Carrier to(std::shared_ptr<T> value) {
        NSObject* raw = value.get();
        RuntimeBlockKeepReturnedObject(std::move(value));
        return raw;
    }
};

template <typename Signature>
class RuntimeBlockOf;

template <typename R, typename... Args>
class RuntimeBlockOf<R(Args...)> final : public RuntimeBlock {
public:
    using Function = std::function<R(Args...)>;

    explicit RuntimeBlockOf(Function function)
        : RuntimeBlock(reinterpret_cast<InvokeFunction>(&RuntimeBlockOf::trampoline), encoding()),
          function_(std::move(function)) {}

    const Function& function() const { return function_; }

private:
    static std::string encoding() {
        std::string text = BlockReturn<R>::encoding() + "@?";
        ((text += ObjCTypeEncoding<Args>::text()), ...);
        return text;
    }

    static typename BlockReturn<R>::Carrier trampoline(RuntimeBlock* self,
                                                       typename BlockArgument<Args>::Carrier... args) {
        auto* block = static_cast<RuntimeBlockOf*>(self);
        try {
            if constexpr (std::is_void_v<R>) {
                block->function_(BlockArgument<Args>::from(args)...);
                return;
            } else {
                return BlockReturn<R>::to(block->function_(BlockArgument<Args>::from(args)...));
            }
        } catch (...) {
            ReportCallbackException("a runtime block");
        }
        if constexpr (!std::is_void_v<R>) return typename BlockReturn<R>::Carrier{};
    }

    Function function_;
};

template <typename Signature, typename F>
std::shared_ptr<RuntimeBlock> makeRuntimeBlock(F&& callable) {
    return std::make_shared<RuntimeBlockOf<Signature>>(std::function<Signature>(std::forward<F>(callable)));
}

// The callable of a block made by makeRuntimeBlock<Signature>, or nullptr
// when the block is of another shape.
template <typename Signature>
const std::function<Signature>* runtimeBlockFunction(const std::shared_ptr<RuntimeBlock>& block) {
    auto* typed = dynamic_cast<const RuntimeBlockOf<Signature>*>(block.get());
    return typed ? &typed->function() : nullptr;
}
