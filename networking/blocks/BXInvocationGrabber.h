#pragma once
// BXInvocationGrabber: stands in for a target and records the message sent to
// it instead of performing it, as an NSInvocation ready to be invoked later
// on that target (NSInvocation+BlockExtras.h wraps the whole round). The
// last message sent wins. A message can be recorded only when the target's
// class registered the method (RuntimeClass.h, RuntimeMethod.h): that is
// where its argument types come from.
//
// The recorded invocation keeps its target and its object arguments alive
// and holds its own copies of texts. One grabber belongs to one thread.

#include <memory>
#include <string>
#include <type_traits>

#include "platform/foundation/NSObject.h"
#include "platform/runtime/NSInvocation.h"
#include "platform/runtime/NSMethodSignature.h"
#include "platform/runtime/RuntimeMethod.h"
#include "platform/runtime/Selector.h"

class BXInvocationGrabber final : public NSObject {
    struct Passkey {};

public:
    explicit BXInvocationGrabber(Passkey, std::shared_ptr<NSObject> target) : target_(std::move(target)) {}
    static std::shared_ptr<BXInvocationGrabber> grabberWithTarget(std::shared_ptr<NSObject> target);

    const std::shared_ptr<NSObject>& target() const { return target_; }
    // The last message recorded; nullptr while none was sent.
    const std::shared_ptr<NSInvocation>& invocation() const { return invocation_; }

    // The target's signature for `selector`; nullptr when its class has no such method.
    std::shared_ptr<NSMethodSignature> methodSignatureForSelector(SEL selector) const;
    // Points the invocation at the target and keeps it (arguments retained).
    void forwardInvocation(std::shared_ptr<NSInvocation> invocation);

    // Sends `selector` with `arguments` to the grabber: recorded, not
    // performed. Raises NSInvalidArgumentException when the target's class
    // has no such method or the arguments are not of the method's types.
    template <typename... Args>
    void send(SEL selector, Args... arguments) {
        auto signature = methodSignatureForSelector(selector);
        if (!signature) doesNotRecognizeSelector(selector);
        std::size_t index = 2;
        const bool typesAgree =
            signature->numberOfArguments() == sizeof...(Args) + 2 &&
            (argumentTypeMatches(*signature, index++, RuntimeMethodArgument<Recorded<Args>>::encoding()) && ...);
        if (!typesAgree) refuseArguments(selector);
        auto message = NSInvocation::invocationWithMethodSignature(signature);
        message->setSelector(selector);
        index = 2;
        [[maybe_unused]] auto put = [&](const auto& value) {
            auto carrier = carrierOf(value);
            message->setArgument(&carrier, index++);
        };
        (put(arguments), ...);
        forwardInvocation(std::move(message));  // copies the texts before `arguments` go
    }

private:
    // Texts given as C strings travel like std::string.
    template <typename T>
    using Recorded = std::conditional_t<std::is_convertible_v<T, const char*>, std::string, T>;

    static const char* carrierOf(const std::string& text) { return text.c_str(); }
    static const char* carrierOf(const char* text) { return text; }
    template <typename T>
    static auto carrierOf(const T& value) {
        return BlockArgumentCarrier(value);
    }

    static bool argumentTypeMatches(const NSMethodSignature& signature, std::size_t index, const std::string& type);
    [[noreturn]] void doesNotRecognizeSelector(SEL selector) const;
    [[noreturn]] void refuseArguments(SEL selector) const;

    std::shared_ptr<NSObject> target_;
    std::shared_ptr<NSInvocation> invocation_;
};
