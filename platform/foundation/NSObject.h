#pragma once
// The root of every reference-counted object of the system.
//
// Objects are shared through std::shared_ptr; a class that hands itself to
// callbacks uses sharedFromThis<T>() (the base already derives from
// enable_shared_from_this, so subclasses must be created with make_shared or
// a static factory). Equality and hashing are identity unless a subclass says
// otherwise. description() is the human-readable text that logs, query
// strings and value descriptions use.

#include <cstddef>
#include <memory>
#include <string>

class NSObject : public std::enable_shared_from_this<NSObject> {
public:
    NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;
    virtual ~NSObject() = default;

    // The unqualified C++ class name of the dynamic type, e.g. "QDCard".
    virtual std::string className() const;
    // "<ClassName: 0x...>" unless a subclass describes itself.
    virtual std::string description() const;
    virtual bool isEqual(const NSObject& other) const { return this == &other; }
    virtual std::size_t hash() const { return reinterpret_cast<std::size_t>(this); }

    // A shared pointer of the requested type to this object; nullptr when the
    // object is not owned by a shared_ptr or is not a T.
    template <typename T>
    std::shared_ptr<T> sharedFromThis() {
        auto self = weak_from_this().lock();
        return std::dynamic_pointer_cast<T>(self);
    }
    template <typename T>
    std::shared_ptr<const T> sharedFromThis() const {
        auto self = weak_from_this().lock();
        return std::dynamic_pointer_cast<const T>(self);
    }
};

using NSObjectPtr = std::shared_ptr<NSObject>;

// Demangled, namespace-free name of a C++ type name as given by typeid().name().
std::string NSDemangledClassName(const char* mangled);
