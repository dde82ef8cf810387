#pragma once
// Associated values of any object under the library's names: thin forms of
// the runtime's associations (platform/runtime/AssociatedObjects.h), which
// say what each policy keeps and how they behave across threads. Storing
// nothing removes the key's value. The class-side forms are the same calls
// on a class object (RuntimeClass::named("QDCard")), which carries its own
// values for the whole run.

#include <memory>

#include "platform/runtime/AssociatedObjects.h"

struct NSObjectAssociatedObjects {
    static void associateValue(const NSObject& object, std::shared_ptr<NSObject> value, const void* key) {
        objc_setAssociatedObject(object, key, std::move(value), OBJC_ASSOCIATION_RETAIN_NONATOMIC);
    }
    static void atomicallyAssociateValue(const NSObject& object, std::shared_ptr<NSObject> value, const void* key) {
        objc_setAssociatedObject(object, key, std::move(value), OBJC_ASSOCIATION_RETAIN);
    }
    static void associateCopyOfValue(const NSObject& object, std::shared_ptr<NSObject> value, const void* key) {
        objc_setAssociatedObject(object, key, std::move(value), OBJC_ASSOCIATION_COPY_NONATOMIC);
    }
    static void atomicallyAssociateCopyOfValue(const NSObject& object, std::shared_ptr<NSObject> value,
                                               const void* key) {
        objc_setAssociatedObject(object, key, std::move(value), OBJC_ASSOCIATION_COPY);
    }
    // Does not keep the value alive; reads as nothing once it is gone.
    static void weaklyAssociateValue(const NSObject& object, std::shared_ptr<NSObject> value, const void* key) {
        objc_setAssociatedObject(object, key, std::move(value), OBJC_ASSOCIATION_ASSIGN);
    }
    static std::shared_ptr<NSObject> associatedValueForKey(const NSObject& object, const void* key) {
        return objc_getAssociatedObject(object, key);
    }
    static void removeAllAssociatedObjects(const NSObject& object) { objc_removeAssociatedObjects(object); }
};
