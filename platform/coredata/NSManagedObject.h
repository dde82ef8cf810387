#pragma once
// One stored object: the values of its entity's properties, read and written
// by key, with the changes since it was last saved or fetched.
//
// An object belongs to at most one context and is used only on that
// context's thread. Attribute values are Values of the attribute's kind;
// a to-one relationship's value is the destination object (Value holding an
// NSManagedObject, or null). Unknown keys and values of the wrong kind raise
// NSInvalidArgumentException. Subclasses (made through the entity's instance
// factory) add typed accessors on top of valueForKey/setValue.

#include <memory>
#include <string>
#include <vector>

#include "platform/coredata/NSEntityDescription.h"
#include "platform/coredata/NSManagedObjectID.h"
#include "platform/foundation/Value.h"

class NSManagedObjectContext;

class NSManagedObject : public NSObject {
public:
    NSManagedObject() = default;

    const NSEntityDescriptionPtr& entity() const { return entity_; }
    const NSManagedObjectIDPtr& objectID() const { return objectID_; }
    // nullptr once the object was deleted and saved, rolled back out of its
    // context, or never inserted.
    std::shared_ptr<NSManagedObjectContext> managedObjectContext() const { return context_.lock(); }

    Value valueForKey(const std::string& key) const;
    void setValue(Value value, const std::string& key);
    // Follows to-one relationships: "ParentService.Name". A null link on
    // the way gives null.
    Value valueForKeyPath(const std::string& keyPath) const;
    // The destination of a to-one relationship, or nullptr.
    std::shared_ptr<NSManagedObject> objectForKey(const std::string& key) const;

    bool isInserted() const { return state_ == State::Inserted; }
    bool isDeleted() const { return state_ == State::Deleted; }
    // A fetched object whose values differ from the stored ones.
    bool isUpdated() const;
    bool hasChanges() const { return isInserted() || isDeleted() || isUpdated(); }
    // Keys whose value differs from the stored one, with the new values.
    Value changedValues() const;

    std::string description() const override;

protected:
    // Called once the object is in its context, after defaults are set.
    virtual void awakeFromInsert() {}

private:
    friend class NSManagedObjectContext;
    enum class State { Detached, Inserted, Stored, Deleted };

    std::size_t indexOfKey(const std::string& key) const;
    // Sets a relationship slot without touching the inverse side.
    void setLinkWithoutInverse(std::size_t index, const std::shared_ptr<NSManagedObject>& destination);
    void noteChange();

    NSEntityDescriptionPtr entity_;
    NSManagedObjectIDPtr objectID_;
    std::weak_ptr<NSManagedObjectContext> context_;
    State state_ = State::Detached;
    // One slot per property of the entity; a relationship holds the
    // destination's NSManagedObjectID (not the object, so links never own).
    std::vector<Value> values_;
    std::vector<Value> committed_;
};

using NSManagedObjectPtr = std::shared_ptr<NSManagedObject>;
