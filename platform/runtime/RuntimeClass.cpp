/*
 * Keeps one class object per name in a process-wide table, each holding an instance-side and a
 * class-side method table keyed by selector. Adding a method first validates its type encoding
 * through NSMethodSignature, then stores the signature with the implementation under the class's
 * mutex. Lookup checks the class's own table, then follows the superclass chain with no lock held.
 * The invoke methods look the method up, compare its signature with the invocation's, and only
 * then run the implementation.
 */
#include "platform/runtime/RuntimeClass.h"

#include "platform/runtime/NSInvocation.h"
#include "platform/runtime/TypeEncoding.h"

namespace {

// The mutex covers both the find and the insert in named, so two threads asking for a new name
// receive the same object.
struct ClassTable {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<RuntimeClass>, std::less<>> byName;
};

ClassTable& classes() {
    static auto* table = new ClassTable;  // class objects live until the process ends
    return *table;
}

// A method's encoding: a return type, then the receiver and the selector.
std::shared_ptr<NSMethodSignature> methodSignature(std::string_view types) {
    auto signature = NSMethodSignature::signatureWithObjCTypes(types);
    if (!signature || signature->numberOfArguments() < 2) return nullptr;
    // Slots 0 and 1 are compared as exact text, so every stored method has an object receiver and
    // a selector there.
    if (signature->getArgumentTypeAtIndex(0) != "@" || signature->getArgumentTypeAtIndex(1) != ":") return nullptr;
    return signature;
}

// Skips slots 0 and 1, which methodSignature already fixed for the method. The count, the return
// type and arguments 2 onward must agree, each through ObjCTypesMatch, so qualifiers and quoted
// class names are ignored.
bool sameSignature(const NSMethodSignature& method, const NSMethodSignature& invocation) {
    if (method.numberOfArguments() != invocation.numberOfArguments()) return false;
    if (!ObjCTypesMatch(method.methodReturnType(), invocation.methodReturnType())) return false;
    for (std::size_t index = 2; index < method.numberOfArguments(); ++index)
        if (!ObjCTypesMatch(method.getArgumentTypeAtIndex(index), invocation.getArgumentTypeAtIndex(index)))
            return false;
    return true;
}

}  // namespace

RuntimeClass::RuntimeClass(Passkey, std::string name) : name_(std::move(name)) {}

std::shared_ptr<RuntimeClass> RuntimeClass::named(std::string_view name) {
    auto& table = classes();
    std::lock_guard lock(table.mutex);
    // Lookup by string_view needs no temporary string because the map uses the transparent
    // std::less<>.
    auto found = table.byName.find(name);
    if (found != table.byName.end()) return found->second;
    auto made = std::make_shared<RuntimeClass>(Passkey{}, std::string(name));
    table.byName.emplace(std::string(name), made);
    return made;
}

std::shared_ptr<RuntimeClass> RuntimeClass::of(const NSObject& object) { return named(object.className()); }

std::shared_ptr<RuntimeClass> RuntimeClass::superclass() const {
    std::lock_guard lock(mutex_);
    return superclass_;
}

void RuntimeClass::setSuperclass(std::shared_ptr<RuntimeClass> superclass) {
    std::lock_guard lock(mutex_);
    superclass_ = std::move(superclass);
}

bool RuntimeClass::addInstanceMethod(SEL selector, std::string_view types, InstanceImplementation implementation) {
    auto signature = methodSignature(types);
    if (!selector || !signature || !implementation) return false;
    std::lock_guard lock(mutex_);
    // Replaces only this class's own entry. A superclass's method for the same selector stays, and
    // lookup finds this one first.
    instanceMethods_[selector] = {std::move(signature), std::move(implementation)};
    return true;
}

bool RuntimeClass::addClassMethod(SEL selector, std::string_view types, ClassImplementation implementation) {
    auto signature = methodSignature(types);
    if (!selector || !signature || !implementation) return false;
    std::lock_guard lock(mutex_);
    classMethods_[selector] = {std::move(signature), std::move(implementation)};
    return true;
}

std::optional<RuntimeClass::Method<RuntimeClass::InstanceImplementation>> RuntimeClass::instanceMethod(
    SEL selector) const {
    std::shared_ptr<RuntimeClass> superclass;
    {
        std::lock_guard lock(mutex_);
        auto found = instanceMethods_.find(selector);
        if (found != instanceMethods_.end()) return found->second;
        // The superclass is copied while locked and searched after the lock is released, so at
        // most one class lock is held at a time. Example: C registers nothing and names B, which
        // registers foo:; C misses, then B answers.
        superclass = superclass_;
    }
    return superclass ? superclass->instanceMethod(selector) : std::nullopt;
}

std::optional<RuntimeClass::Method<RuntimeClass::ClassImplementation>> RuntimeClass::classMethod(SEL selector) const {
    std::shared_ptr<RuntimeClass> superclass;
    {
        std::lock_guard lock(mutex_);
        auto found = classMethods_.find(selector);
        if (found != classMethods_.end()) return found->second;
        superclass = superclass_;
    }
    return superclass ? superclass->classMethod(selector) : std::nullopt;
}

bool RuntimeClass::instancesRespondToSelector(SEL selector) const { return instanceMethod(selector).has_value(); }

std::shared_ptr<NSMethodSignature> RuntimeClass::instanceMethodSignatureForSelector(SEL selector) const {
    auto method = instanceMethod(selector);
    return method ? method->signature : nullptr;
}

bool RuntimeClass::respondsToSelector(SEL selector) const { return classMethod(selector).has_value(); }

std::shared_ptr<NSMethodSignature> RuntimeClass::methodSignatureForSelector(SEL selector) const {
    auto method = classMethod(selector);
    return method ? method->signature : nullptr;
}

bool RuntimeClass::invokeInstanceMethod(NSObject& receiver, NSInvocation& invocation) const {
    auto method = instanceMethod(invocation.selector());
    if (!method || !sameSignature(*method->signature, *invocation.methodSignature())) return false;
    // method is a copy of the table entry, so the implementation runs with no lock held and may
    // register methods or send more messages.
    method->implementation(receiver, invocation);
    return true;
}

bool RuntimeClass::invokeClassMethod(NSInvocation& invocation) const {
    auto method = classMethod(invocation.selector());
    if (!method || !sameSignature(*method->signature, *invocation.methodSignature())) return false;
    method->implementation(invocation);
    return true;
}
