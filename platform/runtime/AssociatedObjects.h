#pragma once
// Associated values: any object can carry extra values under keys that other
// code chooses (addresses of private statics, selectors, protocols: compared
// by identity). Use writable statics as keys: equal read-only constants may
// be folded into one address by the compiler. They live in storage attached to the object and end with it.
//
// Policies: retain keeps the value alive; copy keeps a copy made at once
// (the value must implement RuntimeCopying, else NSInvalidArgumentException);
// assign keeps a reference that does not keep the value alive and reads as
// nil once the value is gone (a dangling reference is never handed out).
// The atomic and non-atomic variants behave alike here: every store and load
// is made under the object's lock, so none of them tears.
//
// Safe from any thread. A replaced or removed value is released after the
// lock is let go, so its destructor may use associations itself.

#include <functional>
#include <memory>

class NSObject;

enum objc_AssociationPolicy {
    OBJC_ASSOCIATION_ASSIGN = 0,
    OBJC_ASSOCIATION_RETAIN_NONATOMIC = 1,
    OBJC_ASSOCIATION_COPY_NONATOMIC = 3,
    OBJC_ASSOCIATION_RETAIN = 01401,
    OBJC_ASSOCIATION_COPY = 01403,
};

// What an object offers to be associated with a copy policy.
class RuntimeCopying {
public:
    virtual ~RuntimeCopying() = default;
    virtual std::shared_ptr<NSObject> copyObject() const = 0;
};

// A null value removes the key's value.
void objc_setAssociatedObject(const NSObject& object, const void* key, std::shared_ptr<NSObject> value,
                              objc_AssociationPolicy policy);
// nullptr when absent (or, for assign, when the value is gone).
std::shared_ptr<NSObject> objc_getAssociatedObject(const NSObject& object, const void* key);
void objc_removeAssociatedObjects(const NSObject& object);

// The value under `key`, made by `make` when absent and stored with the
// retain policy, in one step under the object's lock: two threads asking at
// once get the same value. `make` must not use this object's associations.
std::shared_ptr<NSObject> objc_getOrMakeAssociatedObject(const NSObject& object, const void* key,
                                                         const std::function<std::shared_ptr<NSObject>()>& make);
