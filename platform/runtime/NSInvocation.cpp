/*
 * Holds one message as byte buffers, one per argument plus one for the return value, each sized
 * from the method signature. getArgument and setArgument copy raw bytes in and out. Once
 * retainArguments is called, every later setArgument also runs retainSlot, which keeps object
 * arguments alive and swaps C strings for owned copies. invoke reads the target and selector from
 * slots 0 and 1 and passes the whole invocation to the target's RuntimeClass, which reads the
 * arguments and writes the return value.
 */
#include "platform/runtime/NSInvocation.h"

#include <cstring>

#include <fmt/format.h>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSObject.h"
#include "platform/runtime/RuntimeClass.h"
#include "platform/runtime/TypeEncoding.h"

namespace {

// A slot is the type's size rounded up to its alignment. For example, size 12 and alignment 8 give
// (12 + 7) / 8 * 8 = 16 bytes. Alignment 0 leaves the size unchanged.
std::size_t slotSize(const std::string& type) {
    std::size_t size = 0, alignment = 0;
    ObjCTypeLayout(type, &size, &alignment, nullptr);
    return alignment ? (size + alignment - 1) / alignment * alignment : size;
}

// "@" alone: a block ("@?") is not an NSObject.
bool isObjectType(const std::string& type) { return type == "@"; }
bool isCStringType(const std::string& type) { return type == "*"; }

}  // namespace

std::shared_ptr<NSInvocation> NSInvocation::invocationWithMethodSignature(
    std::shared_ptr<NSMethodSignature> signature) {
    if (!signature) return nullptr;
    return std::make_shared<NSInvocation>(Passkey{}, std::move(signature));
}

NSInvocation::NSInvocation(Passkey, std::shared_ptr<NSMethodSignature> signature)
    : signature_(std::move(signature)), returnValue_(signature_->methodReturnLength(), 0) {
    arguments_.reserve(signature_->numberOfArguments());
    for (std::size_t i = 0; i < signature_->numberOfArguments(); ++i)
        arguments_.emplace_back(slotSize(signature_->getArgumentTypeAtIndex(i)), 0);
}

void NSInvocation::checkIndex(std::size_t index) const {
    if (index >= arguments_.size())
        throw NSException(NSInvalidArgumentException, "-[NSInvocation argument]: index (" + std::to_string(index) +
                                                          ") out of bounds [-1, " +
                                                          std::to_string(arguments_.size()) + "]");
}

NSObject* NSInvocation::target() const {
    NSObject* target = nullptr;
    // Slot 0 is read only when it encodes "@". A block signature starts with "@?", so its target
    // reads as nullptr and invoke does nothing.
    if (!arguments_.empty() && isObjectType(signature_->getArgumentTypeAtIndex(0))) getArgument(&target, 0);
    return target;
}

void NSInvocation::setTarget(NSObject* target) {
    if (!arguments_.empty() && isObjectType(signature_->getArgumentTypeAtIndex(0))) setArgument(&target, 0);
}

SEL NSInvocation::selector() const {
    SEL selector = nullptr;
    if (arguments_.size() > 1 && signature_->getArgumentTypeAtIndex(1) == ":") getArgument(&selector, 1);
    return selector;
}

void NSInvocation::setSelector(SEL selector) {
    if (arguments_.size() > 1 && signature_->getArgumentTypeAtIndex(1) == ":") setArgument(&selector, 1);
}

void NSInvocation::getArgument(void* buffer, std::size_t index) const {
    checkIndex(index);
    // Copies the slot's full padded size, so `buffer` must hold at least that many bytes.
    std::memcpy(buffer, arguments_[index].data(), arguments_[index].size());
}

void NSInvocation::setArgument(const void* buffer, std::size_t index) {
    checkIndex(index);
    auto& slot = arguments_[index];
    if (buffer) {
        std::memcpy(slot.data(), buffer, slot.size());
    } else {
        // A null buffer zeroes the slot, which reads as nil for object and C-string arguments.
        std::fill(slot.begin(), slot.end(), 0);
    }
    // Before retainArguments nothing is kept, and the slot holds only the caller's pointer.
    if (retained_) retainSlot(index);
}

void NSInvocation::retainSlot(std::size_t index) {
    const auto& type = signature_->getArgumentTypeAtIndex(index);
    if (isObjectType(type)) {
        NSObject* object = nullptr;
        std::memcpy(&object, arguments_[index].data(), sizeof object);
        // An object not owned by a shared pointer cannot be kept alive; the
        // slot still holds it for a call made while its owner keeps it.
        if (object) {
            // The lock yields nullptr when no shared pointer owns the object. The entry is then
            // empty, but the object stays in the slot.
            retainedObjects_[index] = object->weak_from_this().lock();
        } else {
            retainedObjects_.erase(index);
        }
    } else if (isCStringType(type)) {
        const char* text = nullptr;
        std::memcpy(&text, arguments_[index].data(), sizeof text);
        auto existing = copiedStrings_.find(index);
        // The slot already points at this invocation's own copy, for example when retainArguments
        // runs after an earlier retained set. Copying it again would free the string the slot
        // points to.
        if (existing != copiedStrings_.end() && existing->second.c_str() == text) return;
        if (!text) {
            copiedStrings_.erase(index);
            return;
        }
        std::string copy(text);  // the caller's buffer may be reused at once
        copiedStrings_[index] = std::move(copy);
        const char* kept = copiedStrings_[index].c_str();
        // The slot now points into copiedStrings_. A later getArgument therefore returns the kept
        // copy, not the caller's pointer.
        std::memcpy(arguments_[index].data(), &kept, sizeof kept);
    }
}

void NSInvocation::retainArguments() {
    // Retaining is one-way. The first call walks every existing slot, and later setArgument calls
    // retain each slot they store.
    if (retained_) return;
    retained_ = true;
    for (std::size_t i = 0; i < arguments_.size(); ++i) retainSlot(i);
}

void NSInvocation::getReturnValue(void* buffer) const {
    if (!returnValue_.empty()) std::memcpy(buffer, returnValue_.data(), returnValue_.size());
}

void NSInvocation::setReturnValue(const void* buffer) {
    if (returnValue_.empty()) return;
    if (buffer) {
        std::memcpy(returnValue_.data(), buffer, returnValue_.size());
    } else {
        std::fill(returnValue_.begin(), returnValue_.end(), 0);
    }
    if (isObjectType(signature_->methodReturnType())) {
        NSObject* object = nullptr;
        std::memcpy(&object, returnValue_.data(), sizeof object);
        // Unlike the arguments, an object return is kept alive whether or not retainArguments was
        // called.
        retainedReturnObject_ = object ? object->weak_from_this().lock() : nullptr;
    }
}

void NSInvocation::invoke() {
    NSObject* receiver = target();
    if (!receiver) {
        // A nil target zeroes the return value and drops any object kept from an earlier return.
        setReturnValue(nullptr);
        return;
    }
    // A class object is itself a RuntimeClass, so its methods are looked up on the class side.
    if (auto* runtimeClass = dynamic_cast<RuntimeClass*>(receiver)) {
        if (runtimeClass->invokeClassMethod(*this)) return;
        throw NSException(NSInvalidArgumentException,
                          fmt::format("+[{} {}]: unrecognized selector sent to class {}", runtimeClass->name(),
                                      sel_getName(selector()), static_cast<const void*>(runtimeClass)));
    }
    auto runtimeClass = RuntimeClass::of(*receiver);
    if (runtimeClass->invokeInstanceMethod(*receiver, *this)) return;
    throw NSException(NSInvalidArgumentException,
                      fmt::format("-[{} {}]: unrecognized selector sent to instance {}", runtimeClass->name(),
                                  sel_getName(selector()), static_cast<const void*>(receiver)));
}

void NSInvocation::invokeWithTarget(NSObject* target) {
    setTarget(target);
    invoke();
}
