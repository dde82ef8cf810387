#pragma once
// A scratch pad of managed objects over a coordinator: objects are fetched
// into it, inserted, changed and deleted there, and nothing reaches the
// store until save(). Each context belongs to one thread (it has no lock of
// its own); contexts of different threads share the coordinator safely.
//
// Within one context a stored object is one C++ object as long as anyone
// holds it. A fetch sees the context's unsaved state: inserted objects that
// match, changed values, and not the deleted objects. save() writes all
// changes in one store transaction, or none of them, and reports validation
// and store failures as errors; rollback() returns to the last saved state.
// When two contexts change the same stored value, the last save wins.

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/coredata/NSFetchRequest.h"
#include "platform/coredata/NSManagedObject.h"
#include "platform/coredata/NSPersistentStoreCoordinator.h"
#include "platform/foundation/NSError.h"

class NSNotification;
struct StoreRow;

// Posted through the default notification centre by a context after each
// successful save that changed something, on the saving thread, with the
// context as object; its user info holds arrays of the inserted, updated and
// deleted objects under these keys.
inline constexpr const char* NSManagedObjectContextDidSaveNotification = "NSManagedObjectContextDidSaveNotification";
inline constexpr const char* NSInsertedObjectsKey = "inserted";
inline constexpr const char* NSUpdatedObjectsKey = "updated";
inline constexpr const char* NSDeletedObjectsKey = "deleted";

class NSManagedObjectContext final : public NSObject {
public:
    NSManagedObjectContext() = default;
    ~NSManagedObjectContext() override;

    const NSPersistentStoreCoordinatorPtr& persistentStoreCoordinator() const { return coordinator_; }
    void setPersistentStoreCoordinator(NSPersistentStoreCoordinatorPtr coordinator) {
        coordinator_ = std::move(coordinator);
    }

    // Inserts an object made for the entity (NSEntityDescription::makeInstance):
    // it gets a temporary ID and the attributes' default values.
    void insertObject(const NSManagedObjectPtr& object, const NSEntityDescriptionPtr& entity);
    // Marks the object deleted (an unsaved insertion is simply dropped) and
    // applies its relationships' delete rules at once.
    void deleteObject(const NSManagedObjectPtr& object);

    bool hasChanges() const;
    std::vector<NSManagedObjectPtr> insertedObjects() const;
    std::vector<NSManagedObjectPtr> updatedObjects() const;
    std::vector<NSManagedObjectPtr> deletedObjects() const;

    bool save(std::shared_ptr<NSError>* error = nullptr);
    void rollback();

    // nullopt with *error when the request names no entity of the model, the
    // coordinator has no store, or the store fails.
    std::optional<std::vector<NSManagedObjectPtr>> executeFetchRequest(const NSFetchRequest& request,
                                                                       std::shared_ptr<NSError>* error = nullptr);
    std::optional<std::size_t> countForFetchRequest(const NSFetchRequest& request,
                                                    std::shared_ptr<NSError>* error = nullptr);

    // The object with that ID in this context, loaded from the store when
    // needed; nullptr when it no longer exists (or was deleted here).
    NSManagedObjectPtr objectWithID(const NSManagedObjectIDPtr& objectID);
    // Reads the object's stored values again; with mergeChanges its unsaved
    // changes stay on top. An object whose row is gone leaves the context.
    void refreshObject(const NSManagedObjectPtr& object, bool mergeChanges);
    // Brings the saves of another context (its did-save user info) into this
    // one: updated objects are refreshed keeping local changes, deleted
    // objects leave this context.
    void mergeChangesFromContextDidSaveNotification(const NSNotification& notification);
    void mergeChangesFromContextDidSaveNotification(const Value& userInfo);

private:
    friend class NSManagedObject;

    // Objects in the order they joined, each at most once, found and removed
    // by address in about constant time (a context may hold the changes of
    // hundreds of thousands of objects).
    class ObjectList {
    public:
        using const_iterator = std::list<NSManagedObjectPtr>::const_iterator;

        bool contains(const NSManagedObject* object) const { return index_.contains(object); }
        // Appends the object unless it is already there.
        void add(const NSManagedObjectPtr& object);
        void remove(const NSManagedObject* object);
        void clear();
        bool empty() const { return objects_.empty(); }
        const_iterator begin() const { return objects_.begin(); }
        const_iterator end() const { return objects_.end(); }
        std::vector<NSManagedObjectPtr> toVector() const { return {objects_.begin(), objects_.end()}; }

    private:
        std::list<NSManagedObjectPtr> objects_;
        std::unordered_map<const NSManagedObject*, std::list<NSManagedObjectPtr>::iterator> index_;
    };

    struct RowKey {
        const NSEntityDescription* entity;
        int64_t primaryKey;
        bool operator<(const RowKey& o) const {
            return entity != o.entity ? entity < o.entity : primaryKey < o.primaryKey;
        }
    };

    NSManagedObjectPtr registeredObject(const NSManagedObjectID& objectID) const;
    NSManagedObjectPtr materialize(const NSEntityDescriptionPtr& entity, StoreRow& row);
    std::vector<Value> storeValuesFromRow(const NSEntityDescription& entity, StoreRow& row) const;
    void objectDidChange(NSManagedObject& object);
    void detach(NSManagedObject& object);
    NSEntityDescriptionPtr resolveEntity(const NSFetchRequest& request, std::shared_ptr<NSError>* error) const;
    bool validateForSave(std::shared_ptr<NSError>* error) const;
    void didSave(const std::vector<NSManagedObjectPtr>& inserted, const std::vector<NSManagedObjectPtr>& updated,
                 const std::vector<NSManagedObjectPtr>& deleted);
    void forgetStoredObject(const NSManagedObjectPtr& object);

    NSPersistentStoreCoordinatorPtr coordinator_;
    // Stored objects by row; weak so that unchanged objects go when unused.
    std::map<RowKey, std::weak_ptr<NSManagedObject>> registered_;
    std::size_t pruneAt_ = 256;
    // Objects with unsaved state are owned here until save or rollback.
    ObjectList inserted_;
    ObjectList changed_;
    ObjectList deleted_;
    // The inserted objects by their temporary IDs.
    std::unordered_map<const NSManagedObjectID*, NSManagedObject*> insertedByID_;
};

using NSManagedObjectContextPtr = std::shared_ptr<NSManagedObjectContext>;
