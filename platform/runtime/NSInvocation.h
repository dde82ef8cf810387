#pragma once
// NSInvocation: one message held as data: a method signature and a typed
// buffer for each argument (0 the receiver, 1 the selector, then the
// method's own) and for the return value. The block library fills one from a
// delegate call and hands it to a block (BDBlockInvocation), which reads the
// arguments and writes the return value back.
//
// Argument slots hold what the call frame holds: an object argument ("@") is
// an NSObject* (nullptr for nil), a C string ("*") a const char*. After
// retainArguments() the invocation keeps every object argument alive (when
// it is owned by a shared pointer) and keeps its own copy of every C string,
// so the invocation may outlive the caller's buffers. Buffers start zeroed.
//
// invoke() sends the held message: it runs the method that the target's
// class registered for the selector (RuntimeClass.h), on the class side when
// the target is a class object. A nil target does nothing and leaves the
// return value zeroed; a target whose class registered no such method raises
// NSInvalidArgumentException ("unrecognized selector").
//
// Not thread-safe: one invocation belongs to one thread at a time.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/NSMethodSignature.h"
#include "platform/runtime/Selector.h"

class NSObject;

class NSInvocation final {
    struct Passkey {};

public:
    // nullptr for a null signature.
    static std::shared_ptr<NSInvocation> invocationWithMethodSignature(std::shared_ptr<NSMethodSignature> signature);

    const std::shared_ptr<NSMethodSignature>& methodSignature() const { return signature_; }

    // Argument 0 and 1 of a method's signature.
    NSObject* target() const;
    void setTarget(NSObject* target);
    SEL selector() const;
    void setSelector(SEL selector);

    // Copy the argument's bytes (its type's size) out of or into its slot.
    // Raise NSInvalidArgumentException for an index past the arguments.
    void getArgument(void* buffer, std::size_t index) const;
    void setArgument(const void* buffer, std::size_t index);
    // Copy the return value (methodReturnLength bytes); nothing for void.
    void getReturnValue(void* buffer) const;
    void setReturnValue(const void* buffer);

    void retainArguments();
    bool argumentsRetained() const { return retained_; }

    // Sends the message to target() (see above).
    void invoke();
    // Sets the target, then sends the message to it.
    void invokeWithTarget(NSObject* target);

    NSInvocation(Passkey, std::shared_ptr<NSMethodSignature> signature);

private:
    void retainSlot(std::size_t index);
    void checkIndex(std::size_t index) const;

    std::shared_ptr<NSMethodSignature> signature_;
    std::vector<std::vector<unsigned char>> arguments_;
    std::vector<unsigned char> returnValue_;
    bool retained_ = false;
    // Kept alive for retained object and C-string slots, by argument index.
    std::map<std::size_t, std::shared_ptr<const NSObject>> retainedObjects_;
    std::map<std::size_t, std::string> copiedStrings_;
    std::shared_ptr<const NSObject> retainedReturnObject_;
};
