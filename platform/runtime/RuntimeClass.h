#pragma once
// RuntimeClass: the run-time face of a C++ class, for code that sends
// messages by selector (an invocation recorded now and invoked later, the
// class side of a dynamic delegate). It holds the class's name, the
// superclass the class named, and the method table the class filled itself:
// selector -> type encoding and implementation, on the instance side and on
// the class side. Only registered methods can be sent by selector; a class
// registers those that its users record or forward (RuntimeMethod.h makes an
// entry from a typed member function or a static function).
//
// Lookups walk the superclass chain, so a subclass that registers nothing of
// its own answers with what its superclass registered once it names that
// superclass (setSuperclass).
//
// A class object is an object itself: values can be associated with it
// (AssociatedObjects.h), which is how class-side associated values are kept.
// Class objects are made on first request by name, live for the whole run
// and are never destroyed. Registering and looking up are safe from any
// thread; implementations run on the caller's thread, outside every lock.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NSObject.h"
#include "platform/runtime/NSMethodSignature.h"
#include "platform/runtime/Selector.h"

class NSInvocation;

class RuntimeClass final : public NSObject {
    struct Passkey {};

public:
    // Reads the invocation's arguments 2... and writes its return value.
    using InstanceImplementation = std::function<void(NSObject& receiver, NSInvocation& invocation)>;
    using ClassImplementation = std::function<void(NSInvocation& invocation)>;

    RuntimeClass(Passkey, std::string name);

    // The class of this name, made on first request.
    static std::shared_ptr<RuntimeClass> named(std::string_view name);
    // The class of the object's dynamic type (NSObject::className()).
    static std::shared_ptr<RuntimeClass> of(const NSObject& object);

    const std::string& name() const { return name_; }
    std::shared_ptr<RuntimeClass> superclass() const;
    void setSuperclass(std::shared_ptr<RuntimeClass> superclass);

    // Adds a method, or replaces the class's own one for that selector.
    // False (nothing added) when `types` is not a method's type encoding
    // (return type, "@", ":", then the arguments).
    bool addInstanceMethod(SEL selector, std::string_view types, InstanceImplementation implementation);
    bool addClassMethod(SEL selector, std::string_view types, ClassImplementation implementation);

    bool instancesRespondToSelector(SEL selector) const;
    // nullptr when neither the class nor a superclass registered the method.
    std::shared_ptr<NSMethodSignature> instanceMethodSignatureForSelector(SEL selector) const;
    // The class side.
    bool respondsToSelector(SEL selector) const;
    std::shared_ptr<NSMethodSignature> methodSignatureForSelector(SEL selector) const;

    // Runs the method the invocation's selector names, on `receiver` or on
    // the class. False, and nothing run, when no method is registered for it
    // or when the invocation's signature is not the method's.
    bool invokeInstanceMethod(NSObject& receiver, NSInvocation& invocation) const;
    bool invokeClassMethod(NSInvocation& invocation) const;

    std::string description() const override { return name_; }
    bool isEqual(const NSObject& other) const override { return this == &other; }
    std::size_t hash() const override { return std::hash<std::string>{}(name_); }

private:
    template <typename Implementation>
    struct Method {
        std::shared_ptr<NSMethodSignature> signature;
        Implementation implementation;
    };
    std::optional<Method<InstanceImplementation>> instanceMethod(SEL selector) const;
    std::optional<Method<ClassImplementation>> classMethod(SEL selector) const;

    const std::string name_;
    mutable std::mutex mutex_;
    std::shared_ptr<RuntimeClass> superclass_;
    std::map<SEL, Method<InstanceImplementation>> instanceMethods_;
    std::map<SEL, Method<ClassImplementation>> classMethods_;
};
