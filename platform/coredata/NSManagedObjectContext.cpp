/*
 * Tracks inserted, changed and deleted objects, writes them to the coordinator's SQLite store in
 * one transaction on save, and answers fetches. Fetched rows become objects through materialize,
 * which keeps one object per entity and primary key in a weak registry, so a fetch returns the
 * same instance that is being edited. A fetch with no unsaved changes, whose predicate and sort
 * the store can translate, runs wholly in the store; any other fetch is filtered and sorted in
 * memory. Each store access holds the coordinator's lock, and a successful save posts
 * NSManagedObjectContextDidSaveNotification for other contexts to merge.
 */
#include "platform/coredata/NSManagedObjectContext.h"

#include <algorithm>
#include <unordered_set>

#include "platform/coredata/CoreDataErrors.h"
#include "platform/coredata/NSPersistentStore.h"
#include "platform/coredata/SQLiteStore.h"
#include "platform/coredata/StoreQueryTranslation.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSNotificationCenter.h"

namespace {

// Every store and validation error made here is in NSCocoaErrorDomain, with the message under
// NSLocalizedDescriptionKey merged into any extra keys given.
std::shared_ptr<NSError> storeError(long code, const std::string& message, Value extra = Value::dictionary()) {
    extra.set(NSLocalizedDescriptionKey, message);
    return NSError::errorWithDomain(NSCocoaErrorDomain, code, std::move(extra));
}

Value arrayOf(const std::vector<NSManagedObjectPtr>& objects) {
    Value array = Value::array();
    for (const auto& object : objects) array.append(Value(object));
    return array;
}

}  // namespace

// ---------------------------------------------------------------- lists of changes

void NSManagedObjectContext::ObjectList::add(const NSManagedObjectPtr& object) {
    // Adding an object already listed is ignored, so each object appears once and keeps its first
    // position. The index maps the raw pointer to its place in the list, for removal.
    if (index_.contains(object.get())) return;
    index_.emplace(object.get(), objects_.insert(objects_.end(), object));
}

// Removing an object that is not listed does nothing.
void NSManagedObjectContext::ObjectList::remove(const NSManagedObject* object) {
    auto found = index_.find(object);
    if (found == index_.end()) return;
    objects_.erase(found->second);
    index_.erase(found);
}

void NSManagedObjectContext::ObjectList::clear() {
    index_.clear();
    objects_.clear();
}

NSManagedObjectContext::~NSManagedObjectContext() {
    // Inserted objects lose their context link here; fetched ones hold a weak link, which expires
    // with the context.
    for (auto& object : inserted_) object->context_.reset();
}

// ---------------------------------------------------------------- changes

void NSManagedObjectContext::insertObject(const NSManagedObjectPtr& object, const NSEntityDescriptionPtr& entity) {
    // Raises for a null object or entity, an entity not taken from this context's model, or an
    // object that was inserted before or carries another entity.
    if (!object || !entity) throw NSException(NSInvalidArgumentException, "insertObject needs an object and an entity.");
    // The entity must be the very instance the model holds under its name; a different instance
    // with the same name is refused.
    if (!coordinator_ || coordinator_->managedObjectModel()->entityNamed(entity->name()) != entity)
        throw NSException(NSInvalidArgumentException,
                          "The entity " + entity->name() + " is not in this context's model.");
    if (object->state_ != NSManagedObject::State::Detached || (object->entity_ && object->entity_ != entity))
        throw NSException(NSInvalidArgumentException, "An object can be inserted into one context only once.");
    object->entity_ = entity;
    // The new ID stays temporary until save makes it permanent with the store's row key.
    object->objectID_ = std::make_shared<NSManagedObjectID>(entity);
    object->context_ = sharedFromThis<NSManagedObjectContext>();
    object->state_ = NSManagedObject::State::Inserted;
    const auto& properties = entity->properties();
    // Every slot starts null and committed_ stays all null; attributes then take their coerced
    // defaults, and relationships stay unlinked.
    object->values_.assign(properties.size(), Value());
    object->committed_.assign(properties.size(), Value());
    for (std::size_t i = 0; i < properties.size(); ++i)
        if (auto attribute = std::dynamic_pointer_cast<NSAttributeDescription>(properties[i]))
            object->values_[i] = attribute->coerce(attribute->defaultValue());
    inserted_.add(object);
    // Temporary IDs are found later by the address of this ID object, not by value.
    insertedByID_.emplace(object->objectID_.get(), object.get());
    // Runs last, so the subclass sees the object in its context with its defaults already set.
    object->awakeFromInsert();
}

void NSManagedObjectContext::deleteObject(const NSManagedObjectPtr& object) {
    if (!object) return;
    // Only objects of this context can be deleted here; detached objects raise too.
    if (object->managedObjectContext().get() != this)
        throw NSException(NSInvalidArgumentException, "An object can only be deleted in its own context.");
    // An inserted object is simply dropped, while a stored one is marked Deleted and moved from
    // changed_ to deleted_ for the save. Any other state returns at once, which also ends cascades
    // that come back to an object already handled.
    bool wasInserted = object->state_ == NSManagedObject::State::Inserted;
    if (wasInserted) {
        object->state_ = NSManagedObject::State::Detached;
    } else if (object->state_ == NSManagedObject::State::Stored) {
        object->state_ = NSManagedObject::State::Deleted;
        changed_.remove(object.get());
        deleted_.add(object);
    } else {
        return;
    }
    // The rules run while the object still reads its links.
    for (const auto& property : object->entity_->properties()) {
        auto relationship = std::dynamic_pointer_cast<NSRelationshipDescription>(property);
        if (!relationship) continue;
        auto destination = object->objectForKey(relationship->name());
        if (!destination) continue;
        if (relationship->deleteRule() == NSCascadeDeleteRule) {
            // Cascade deletes the destination by recursion through this method.
            deleteObject(destination);
        } else if (relationship->deleteRule() == NSNullifyDeleteRule) {
            if (auto inverse = relationship->inverseRelationship()) {
                // Nullify clears the destination's back link only when it still points at this
                // object.
                int at = destination->entity_->indexOfProperty(inverse->name());
                // Compare the stored link: the deleted object no longer resolves.
                auto back = at >= 0 ? destination->values_[static_cast<std::size_t>(at)].objectAs<NSManagedObjectID>()
                                    : nullptr;
                if (back && (back == object->objectID_ || back->isEqual(*object->objectID_)))
                    destination->setLinkWithoutInverse(static_cast<std::size_t>(at), nullptr);
            }
        }
    }
    // An inserted object leaves the lists and its context only after the rules have run.
    if (wasInserted) {
        insertedByID_.erase(object->objectID_.get());
        inserted_.remove(object.get());
        detach(*object);
    }
}

void NSManagedObjectContext::objectDidChange(NSManagedObject& object) {
    // Only stored objects are tracked here, since inserted ones are written whole, and an object
    // already listed is skipped.
    if (object.state_ != NSManagedObject::State::Stored || changed_.contains(&object)) return;
    changed_.add(object.sharedFromThis<NSManagedObject>());
}

void NSManagedObjectContext::detach(NSManagedObject& object) {
    object.context_.reset();
    object.state_ = NSManagedObject::State::Detached;
}

bool NSManagedObjectContext::hasChanges() const {
    if (!inserted_.empty() || !deleted_.empty()) return true;
    // changed_ can hold objects whose values were set back to the committed ones, so each is asked
    // isUpdated.
    return std::any_of(changed_.begin(), changed_.end(), [](const auto& object) { return object->isUpdated(); });
}

std::vector<NSManagedObjectPtr> NSManagedObjectContext::insertedObjects() const { return inserted_.toVector(); }
std::vector<NSManagedObjectPtr> NSManagedObjectContext::deletedObjects() const { return deleted_.toVector(); }

std::vector<NSManagedObjectPtr> NSManagedObjectContext::updatedObjects() const {
    std::vector<NSManagedObjectPtr> updated;
    for (const auto& object : changed_)
        if (object->isUpdated()) updated.push_back(object);
    return updated;
}

void NSManagedObjectContext::rollback() {
    for (auto& object : inserted_) detach(*object);
    // Changed objects take back their committed values and stay Stored.
    for (auto& object : changed_) object->values_ = object->committed_;
    for (auto& object : deleted_) {
        // Deleted objects come back as stored with their committed values. Links that nullify
        // changed on other stored objects are restored through changed_, because those objects
        // were noted there.
        object->values_ = object->committed_;
        object->state_ = NSManagedObject::State::Stored;
    }
    // After a rollback nothing is pending, and the inserted objects are detached.
    inserted_.clear();
    insertedByID_.clear();
    changed_.clear();
    deleted_.clear();
}

// ---------------------------------------------------------------- saving

bool NSManagedObjectContext::validateForSave(std::shared_ptr<NSError>* error) const {
    // Fills error, when one is given, with the key and object of the first missing value, and
    // fails the validation.
    auto missing = [&](const NSManagedObjectPtr& object, const std::string& key) {
        if (error)
            *error = storeError(NSValidationMissingMandatoryPropertyError, key + " is a required value.",
                                Value::dictionary({{NSValidationKeyErrorKey, key},
                                                   {NSValidationObjectErrorKey, Value(object)}}));
        return false;
    };
    // Inserted and changed objects need every non-optional property: an attribute slot must be
    // non-null and a relationship must resolve to an object. The first missing one stops the
    // check.
    for (const auto* list : {&inserted_, &changed_}) {
        for (const auto& object : *list) {
            const auto& properties = object->entity_->properties();
            for (std::size_t i = 0; i < properties.size(); ++i) {
                if (properties[i]->isOptional()) continue;
                bool link = dynamic_cast<NSRelationshipDescription*>(properties[i].get()) != nullptr;
                if (link ? !object->objectForKey(properties[i]->name()) : object->values_[i].isNull())
                    return missing(object, properties[i]->name());
            }
        }
    }
    // A deny rule fails the save while the deleted object still links to a destination that is not
    // itself deleted.
    for (const auto& object : deleted_) {
        for (const auto& property : object->entity_->properties()) {
            auto relationship = std::dynamic_pointer_cast<NSRelationshipDescription>(property);
            if (!relationship || relationship->deleteRule() != NSDenyDeleteRule) continue;
            auto destination = object->objectForKey(relationship->name());
            if (destination && !destination->isDeleted()) {
                if (error)
                    *error = storeError(NSValidationRelationshipDeniedDeleteError,
                                        "The object cannot be deleted while " + relationship->name() + " is set.",
                                        Value::dictionary({{NSValidationKeyErrorKey, relationship->name()}}));
                return false;
            }
        }
    }
    return true;
}

bool NSManagedObjectContext::save(std::shared_ptr<NSError>* error) {
    // With nothing to write, changed_ is cleared of objects whose edits all came back to the
    // committed values, and the save succeeds without touching the store.
    if (!hasChanges()) {
        changed_.clear();
        return true;
    }
    auto store = coordinator_ ? coordinator_->store() : nullptr;
    if (!store) {
        if (error) *error = storeError(NSPersistentStoreSaveError, "This coordinator has no persistent stores.");
        return false;
    }
    // Validation runs before any write, so a failed validation leaves both the store and the
    // context untouched.
    if (!validateForSave(error)) return false;

    // The coordinator stays locked through the transaction and the bookkeeping after it.
    auto guard = coordinator_->lock();
    SQLiteStore& backend = store->backend();
    std::map<const NSManagedObjectID*, int64_t> newKeys;
    // A link column holds the destination's row key. A permanent ID gives its primary key, a
    // temporary ID gives the key its row got in this save, and a temporary ID not inserted in this
    // save gives null.
    auto rowOf = [&](const Value& slot) -> Value {
        auto id = slot.objectAs<NSManagedObjectID>();
        if (!id) return Value();
        if (!id->isTemporaryID()) return Value(id->primaryKey());
        auto found = newKeys.find(id.get());
        return found == newKeys.end() ? Value() : Value(found->second);
    };
    auto isLink = [](const NSManagedObject& object, std::size_t i) {
        return dynamic_cast<NSRelationshipDescription*>(object.entity_->properties()[i].get()) != nullptr;
    };
    // Taken once, before writing, so the rows written and the notification use the same objects.
    std::vector<NSManagedObjectPtr> updated = updatedObjects();
    auto write = [&]() {
        if (!backend.begin(error)) return false;
        for (const auto& object : inserted_) {
            std::vector<Value> row = object->values_;
            for (std::size_t i = 0; i < row.size(); ++i)
                if (isLink(*object, i)) row[i] = Value();
            int64_t key = 0;
            if (!backend.insertRow(*object->entity_, row, key, error)) return false;
            newKeys[object->objectID_.get()] = key;
        }
        // Links are written once every new object has its row.
        for (const auto& object : inserted_) {
            std::vector<std::pair<std::size_t, Value>> links;
            for (std::size_t i = 0; i < object->values_.size(); ++i)
                if (isLink(*object, i) && !object->values_[i].isNull()) links.emplace_back(i, rowOf(object->values_[i]));
            // Example: A and B are both inserted and A links to B. Both rows are inserted first,
            // getting keys such as 7 and 8, then A's row is updated to hold 8.
            if (!backend.updateRow(*object->entity_, newKeys[object->objectID_.get()], links, error)) return false;
        }
        for (const auto& object : updated) {
            std::vector<std::pair<std::size_t, Value>> columns;
            for (std::size_t i = 0; i < object->values_.size(); ++i)
                if (!(object->values_[i] == object->committed_[i]))
                    columns.emplace_back(i, isLink(*object, i) ? rowOf(object->values_[i]) : object->values_[i]);
            if (!backend.updateRow(*object->entity_, object->objectID_->primaryKey(), columns, error)) return false;
        }
        for (const auto& object : deleted_)
            if (!backend.deleteRow(*object->entity_, object->objectID_->primaryKey(), error)) return false;
        return backend.commit(error);
    };
    // Any failed step rolls the transaction back; no list or object has been changed yet, so the
    // context stays as it was.
    if (!write()) {
        backend.rollback();
        return false;
    }

    for (const auto& object : inserted_) {
        // The ID is made permanent with the store's identifier and row key, and the object is
        // registered under that key so later fetches return this instance.
        object->objectID_->makePermanent(store->identifier(), newKeys[object->objectID_.get()]);
        object->state_ = NSManagedObject::State::Stored;
        object->committed_ = object->values_;
        registered_[{object->entity_.get(), object->objectID_->primaryKey()}] = object;
    }
    // Updated objects now count as unchanged.
    for (const auto& object : updated) object->committed_ = object->values_;
    for (const auto& object : deleted_) {
        registered_.erase({object->entity_.get(), object->objectID_->primaryKey()});
        detach(*object);
    }
    // Copies are taken before the lists are cleared; the notification is posted last, once the
    // context has no pending changes.
    auto inserted = inserted_.toVector();
    auto deleted = deleted_.toVector();
    inserted_.clear();
    insertedByID_.clear();
    deleted_.clear();
    changed_.clear();
    didSave(inserted, updated, deleted);
    return true;
}

void NSManagedObjectContext::didSave(const std::vector<NSManagedObjectPtr>& inserted,
                                     const std::vector<NSManagedObjectPtr>& updated,
                                     const std::vector<NSManagedObjectPtr>& deleted) {
    // The three lists go under the inserted, updated and deleted keys, and the context is the
    // notification's object.
    Value userInfo = Value::dictionary({{NSInsertedObjectsKey, arrayOf(inserted)},
                                        {NSUpdatedObjectsKey, arrayOf(updated)},
                                        {NSDeletedObjectsKey, arrayOf(deleted)}});
    NSNotificationCenter::defaultCenter()->postNotificationName(NSManagedObjectContextDidSaveNotification,
                                                                sharedFromThis<NSObject>(), std::move(userInfo));
}

// ---------------------------------------------------------------- objects

NSManagedObjectPtr NSManagedObjectContext::registeredObject(const NSManagedObjectID& objectID) const {
    // A temporary ID matches only by the address of the ID object, so a copy of it is not found. A
    // permanent ID matches by entity and primary key.
    if (objectID.isTemporaryID()) {
        auto found = insertedByID_.find(&objectID);
        return found == insertedByID_.end() ? nullptr : found->second->sharedFromThis<NSManagedObject>();
    }
    auto found = registered_.find({objectID.entity().get(), objectID.primaryKey()});
    // The registry holds weak references, so an object nobody holds reads as nullptr.
    return found == registered_.end() ? nullptr : found->second.lock();
}

std::vector<Value> NSManagedObjectContext::storeValuesFromRow(const NSEntityDescription& entity, StoreRow& row) const {
    auto store = coordinator_->store();
    const auto& properties = entity.properties();
    // Row values arrive in property order. Each non-null relationship column holds a row key and
    // becomes a permanent ID of the destination entity.
    std::vector<Value> values = std::move(row.values);
    for (std::size_t i = 0; i < properties.size(); ++i) {
        auto relationship = std::dynamic_pointer_cast<NSRelationshipDescription>(properties[i]);
        if (!relationship || values[i].isNull()) continue;
        values[i] = Value(std::make_shared<NSManagedObjectID>(relationship->destinationEntity(), store->identifier(),
                                                              values[i].integerValue()));
    }
    return values;
}

NSManagedObjectPtr NSManagedObjectContext::materialize(const NSEntityDescriptionPtr& entity, StoreRow& row) {
    RowKey key{entity.get(), row.primaryKey};
    // An object already alive for this entity and key is returned as it is, so fetched rows never
    // overwrite values being edited here.
    auto found = registered_.find(key);
    if (found != registered_.end()) {
        if (auto object = found->second.lock()) return object;
    }
    // Expired entries are dropped only when the registry reaches pruneAt_, and the next threshold
    // is twice the entries left, at least 256. Example: with 300 entries of which 100 are alive,
    // 100 remain and the threshold becomes 256; with 200 alive it becomes 400.
    if (registered_.size() >= pruneAt_) {
        // Drop the entries of objects nobody holds any more.
        for (auto it = registered_.begin(); it != registered_.end();)
            it = it->second.expired() ? registered_.erase(it) : std::next(it);
        pruneAt_ = std::max<std::size_t>(256, registered_.size() * 2);
    }
    auto object = entity->makeInstance();
    object->entity_ = entity;
    object->objectID_ = std::make_shared<NSManagedObjectID>(entity, coordinator_->store()->identifier(), row.primaryKey);
    object->context_ = sharedFromThis<NSManagedObjectContext>();
    // A materialized object starts with committed_ equal to values_, so it has no changes.
    object->state_ = NSManagedObject::State::Stored;
    object->values_ = storeValuesFromRow(*entity, row);
    object->committed_ = object->values_;
    registered_[key] = object;
    return object;
}

NSManagedObjectPtr NSManagedObjectContext::objectWithID(const NSManagedObjectIDPtr& objectID) {
    if (!objectID || !objectID->entity()) return nullptr;
    // A registered object in the Deleted state reads as nullptr, as if it were gone.
    if (auto object = registeredObject(*objectID))
        return object->state_ == NSManagedObject::State::Deleted ? nullptr : object;
    // An unregistered temporary ID has no row to read.
    if (objectID->isTemporaryID() || !coordinator_) return nullptr;
    auto entity = coordinator_->managedObjectModel()->entityNamed(objectID->entity()->name());
    auto guard = coordinator_->lock();
    auto store = coordinator_->store();
    if (!entity || !store) return nullptr;
    std::optional<StoreRow> row;
    // A failed read and a missing row both give nullptr; the error is not reported.
    if (!store->backend().fetchRow(*entity, objectID->primaryKey(), row, nullptr) || !row) return nullptr;
    return materialize(entity, *row);
}

void NSManagedObjectContext::forgetStoredObject(const NSManagedObjectPtr& object) {
    // Drops the object from the registry and from pending updates and deletions, then detaches it.
    // Callers pass only objects with permanent IDs.
    registered_.erase({object->entity_.get(), object->objectID_->primaryKey()});
    changed_.remove(object.get());
    deleted_.remove(object.get());
    detach(*object);
}

void NSManagedObjectContext::refreshObject(const NSManagedObjectPtr& object, bool mergeChanges) {
    // Inserted objects have no row to read, and objects of other contexts are ignored.
    if (!object || object->managedObjectContext().get() != this || object->state_ == NSManagedObject::State::Inserted)
        return;
    auto guard = coordinator_->lock();
    auto store = coordinator_->store();
    std::optional<StoreRow> row;
    // A failed read leaves the object as it is. A missing row means the row is gone from the
    // store, so the object is forgotten.
    if (!store || !store->backend().fetchRow(*object->entity_, object->objectID_->primaryKey(), row, nullptr)) return;
    if (!row) {
        forgetStoredObject(object);
        return;
    }
    std::vector<Value> stored = storeValuesFromRow(*object->entity_, *row);
    // Without merging, every slot takes the stored value; with merging, slots edited here keep
    // their value. Example: committed "A", edited to "B", stored now "C". Merging keeps "B" and
    // commits "C", so the object still counts as updated; without merging it reads "C".
    for (std::size_t i = 0; i < stored.size(); ++i) {
        bool locallyChanged = !(object->values_[i] == object->committed_[i]);
        if (!mergeChanges || !locallyChanged) object->values_[i] = stored[i];
    }
    object->committed_ = std::move(stored);
    // Without merging the object has no local changes left, so it leaves changed_.
    if (!mergeChanges && object->state_ == NSManagedObject::State::Stored) changed_.remove(object.get());
}

void NSManagedObjectContext::mergeChangesFromContextDidSaveNotification(const NSNotification& notification) {
    mergeChangesFromContextDidSaveNotification(notification.userInfo());
}

void NSManagedObjectContext::mergeChangesFromContextDidSaveNotification(const Value& userInfo) {
    // Only objects with a permanent ID that this context has registered and alive are touched;
    // unknown objects are not fetched.
    auto each = [&](const char* key, auto&& action) {
        const Value& list = userInfo[key];
        for (std::size_t i = 0; i < list.count(); ++i) {
            auto other = list[i].objectAs<NSManagedObject>();
            if (!other || !other->objectID_ || other->objectID_->isTemporaryID()) continue;
            if (auto mine = registeredObject(*other->objectID_)) action(mine);
        }
    };
    // Updates merge into this context's objects and keep local edits; deletions detach them.
    // Inserted objects of the other context are not read here.
    each(NSUpdatedObjectsKey, [&](const NSManagedObjectPtr& object) { refreshObject(object, true); });
    each(NSDeletedObjectsKey, [&](const NSManagedObjectPtr& object) { forgetStoredObject(object); });
}

// ---------------------------------------------------------------- fetching

NSEntityDescriptionPtr NSManagedObjectContext::resolveEntity(const NSFetchRequest& request,
                                                             std::shared_ptr<NSError>* error) const {
    // The name is resolved in this context's model even when the request carries an entity, so an
    // entity of another model is replaced by the one of the same name here.
    auto entity = coordinator_ ? coordinator_->managedObjectModel()->entityNamed(request.entityName()) : nullptr;
    if (!entity && error)
        *error = storeError(NSCoreDataError, "The fetch request names no entity of this model: \"" +
                                                 request.entityName() + "\".");
    return entity;
}

std::optional<std::vector<NSManagedObjectPtr>> NSManagedObjectContext::executeFetchRequest(
    const NSFetchRequest& request, std::shared_ptr<NSError>* error) {
    // Returns nullopt, with error filled, for an unknown entity, a coordinator without store or a
    // failed store read; an empty vector means no matches.
    auto entity = resolveEntity(request, error);
    if (!entity) return std::nullopt;
    auto guard = coordinator_->lock();
    auto store = coordinator_->store();
    if (!store) {
        if (error) *error = storeError(NSPersistentStoreOperationError, "This coordinator has no persistent stores.");
        return std::nullopt;
    }
    const NSPredicate* predicate = request.predicate().get();
    // Either translation can give nothing when the store cannot express the predicate or the sort,
    // and the store-only path needs both.
    auto query = storeQueryForPredicate(predicate, *entity);
    auto order = storeOrderForSortDescriptors(request.sortDescriptors(), *entity);
    std::vector<StoreRow> rows;
    std::vector<NSManagedObjectPtr> objects;

    if (!hasChanges() && query && order) {
        // Nothing unsaved here: the store answers the whole request.
        query->orderBy = *order;
        // A fetch limit of 0 is passed as -1 for no limit.
        query->limit = request.fetchLimit() > 0 ? static_cast<int64_t>(request.fetchLimit()) : -1;
        query->offset = static_cast<int64_t>(request.fetchOffset());
        if (!store->backend().fetchRows(*entity, *query, rows, error)) return std::nullopt;
        for (auto& row : rows) objects.push_back(materialize(entity, row));
        return objects;
    }

    // Unsaved changes or forms the store cannot answer: take the candidates
    // and decide in memory, as the objects stand in this context.
    StoreQuery candidates = query ? *query : StoreQuery();
    // The candidates use the predicate when it translates, else all rows, with no order, limit or
    // offset; those are applied after the in-memory filter.
    if (!store->backend().fetchRows(*entity, candidates, rows, error)) return std::nullopt;
    std::unordered_set<const NSManagedObject*> seen;
    auto consider = [&](const NSManagedObjectPtr& object) {
        // Deleted and detached objects never appear in results, even when their row is still in
        // the store.
        if (object->state_ == NSManagedObject::State::Deleted || object->state_ == NSManagedObject::State::Detached)
            return;
        // An object can come both from a row and from changed_; seen keeps it once, at its first
        // place.
        if (!seen.insert(object.get()).second) return;
        // The predicate runs again in memory, so a changed object is judged by its current values,
        // not its stored ones.
        if (!predicate || predicate->evaluateWithObject(*object)) objects.push_back(object);
    };
    for (auto& row : rows) consider(materialize(entity, row));
    // Changed objects are added because their new values may match even when their stored row did
    // not; inserted objects have no row yet.
    for (const auto& object : changed_.toVector())
        if (object->entity_ == entity) consider(object);
    for (const auto& object : inserted_.toVector())
        if (object->entity_ == entity) consider(object);
    if (!request.sortDescriptors().empty()) {
        // A stable sort keeps equal objects in candidate order; null descriptors are skipped, and
        // the first non-zero comparison decides.
        std::stable_sort(objects.begin(), objects.end(), [&](const auto& a, const auto& b) {
            for (const auto& descriptor : request.sortDescriptors()) {
                if (!descriptor) continue;
                int order = descriptor->compareObject(*a, *b);
                if (order != 0) return order < 0;
            }
            return false;
        });
    }
    // The offset is clamped: an offset of 5 on 3 matches gives an empty result.
    std::size_t offset = std::min(request.fetchOffset(), objects.size());
    objects.erase(objects.begin(), objects.begin() + static_cast<std::ptrdiff_t>(offset));
    if (request.fetchLimit() > 0 && objects.size() > request.fetchLimit()) objects.resize(request.fetchLimit());
    return objects;
}

std::optional<std::size_t> NSManagedObjectContext::countForFetchRequest(const NSFetchRequest& request,
                                                                        std::shared_ptr<NSError>* error) {
    auto entity = resolveEntity(request, error);
    if (!entity) return std::nullopt;
    auto guard = coordinator_->lock();
    auto store = coordinator_->store();
    if (!store) {
        if (error) *error = storeError(NSPersistentStoreOperationError, "This coordinator has no persistent stores.");
        return std::nullopt;
    }
    auto query = storeQueryForPredicate(request.predicate().get(), *entity);
    // The store counts only when nothing is unsaved, the predicate translates and there is no
    // limit or offset; otherwise the full fetch runs and its results are counted.
    if (!hasChanges() && query && request.fetchLimit() == 0 && request.fetchOffset() == 0) {
        int64_t count = 0;
        if (!store->backend().count(*entity, *query, count, error)) return std::nullopt;
        return static_cast<std::size_t>(count);
    }
    auto objects = executeFetchRequest(request, error);
    if (!objects) return std::nullopt;
    return objects->size();
}
