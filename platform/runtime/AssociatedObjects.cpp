/*
 * Keeps extra values on any NSObject in a per-object map from key address to an Association, held
 * in storage the object creates on first store and destroys with itself. Each map is guarded by
 * its own mutex. Setters build the new entry before taking the lock and move replaced entries out,
 * so no value is made or destroyed while the lock is held. Readers never create storage.
 */
#include "platform/runtime/AssociatedObjects.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSObject.h"

namespace {

// Only one member is in use: `strong` for the retain and copy policies, `weak` for assign.
struct Association {
    std::shared_ptr<NSObject> strong;
    std::weak_ptr<NSObject> weak;  // the assign policy
};

class AssociatedValues final : public NSObject::AttachedStorage {
public:
    std::mutex mutex;
    std::map<const void*, Association> values;
};

std::unique_ptr<NSObject::AttachedStorage> makeStorage() { return std::make_unique<AssociatedValues>(); }

// attachedStorage calls makeStorage only when the object has no storage yet; the cast relies on
// this file being what installs that storage.
AssociatedValues& storageOf(const NSObject& object) {
    return static_cast<AssociatedValues&>(*object.attachedStorage(&makeStorage));
}

bool isCopyPolicy(objc_AssociationPolicy policy) {
    return policy == OBJC_ASSOCIATION_COPY_NONATOMIC || policy == OBJC_ASSOCIATION_COPY;
}

}  // namespace

void objc_setAssociatedObject(const NSObject& object, const void* key, std::shared_ptr<NSObject> value,
                              objc_AssociationPolicy policy) {
    Association association;
    if (value) {
        // The copy is made before the lock is taken, so copyObject may itself use associations.
        if (isCopyPolicy(policy)) {
            auto* copying = dynamic_cast<const RuntimeCopying*>(value.get());
            if (!copying)
                throw NSException(NSInvalidArgumentException,
                                  value->className() + " cannot be copied into an association");
            association.strong = copying->copyObject();
        } else if (policy == OBJC_ASSOCIATION_ASSIGN) {
            association.weak = value;
        } else {
            association.strong = std::move(value);
        }
    }
    auto& storage = storageOf(object);
    // Receives the old entry, so a value whose last reference it holds is destroyed only when this
    // function returns.
    Association released;
    {
        std::lock_guard lock(storage.mutex);
        auto found = storage.values.find(key);
        if (found != storage.values.end()) {
            released = std::move(found->second);
            storage.values.erase(found);
        }
        // A null value, or an assign value that is already gone, stores nothing, so the call just
        // removes the key.
        if (association.strong || !association.weak.expired()) storage.values.emplace(key, std::move(association));
    }
    // `released` ends here, outside the lock.
}

std::shared_ptr<NSObject> objc_getAssociatedObject(const NSObject& object, const void* key) {
    auto* storage = static_cast<AssociatedValues*>(object.attachedStorageIfAny());
    if (!storage) return nullptr;
    std::lock_guard lock(storage->mutex);
    auto found = storage->values.find(key);
    if (found == storage->values.end()) return nullptr;
    // A weak entry whose value has died yields nullptr here, never a dangling pointer.
    return found->second.strong ? found->second.strong : found->second.weak.lock();
}

void objc_removeAssociatedObjects(const NSObject& object) {
    auto* storage = static_cast<AssociatedValues*>(object.attachedStorageIfAny());
    if (!storage) return;
    std::map<const void*, Association> released;
    {
        std::lock_guard lock(storage->mutex);
        // Swapping moves every entry out under the lock; the values are destroyed after it is
        // released.
        released.swap(storage->values);
    }
}

std::shared_ptr<NSObject> objc_getOrMakeAssociatedObject(const NSObject& object, const void* key,
                                                         const std::function<std::shared_ptr<NSObject>()>& make) {
    auto& storage = storageOf(object);
    std::lock_guard lock(storage.mutex);
    auto found = storage.values.find(key);
    // Only a retained entry is reused; an assign entry under the key is replaced by the made
    // value.
    if (found != storage.values.end() && found->second.strong) return found->second.strong;
    auto made = make();
    // A null result from `make` stores nothing and is returned as is.
    if (made) storage.values[key] = Association{made, {}};
    return made;
}
