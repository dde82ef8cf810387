/*
 * Reads and writes an object's property slots by key and keeps both sides of to-one relationships
 * in step. Relationship slots hold the destination's object ID, which valueForKey turns back into
 * an object through the owning context. Writes report to the context through noteChange, so it can
 * track the object as changed. Change state comes from comparing values_ with committed_, the
 * values last saved or fetched.
 */
#include "platform/coredata/NSManagedObject.h"

#include <fmt/format.h>

#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/foundation/NSException.h"

namespace {
[[noreturn]] void raiseUnknownKey(const NSEntityDescription* entity, const std::string& key) {
    // An object without entity is named "(no entity)" in the exception text.
    std::string name = entity ? entity->name() : "(no entity)";
    throw NSException(NSInvalidArgumentException,
                      fmt::format("[<{} {}> valueForUndefinedKey:]: the entity {} is not key value coding-compliant "
                                  "for the key \"{}\".",
                                  name, "managed object", name, key));
}
}  // namespace

std::size_t NSManagedObject::indexOfKey(const std::string& key) const {
    // An object without entity has no keys, so every read or write on it raises.
    int index = entity_ ? entity_->indexOfProperty(key) : -1;
    if (index < 0) raiseUnknownKey(entity_.get(), key);
    return static_cast<std::size_t>(index);
}

Value NSManagedObject::valueForKey(const std::string& key) const {
    std::size_t index = indexOfKey(key);
    const Value& slot = values_[index];
    // Attributes return the slot as stored; only relationship slots need resolving.
    if (!dynamic_cast<const NSRelationshipDescription*>(entity_->properties()[index].get())) return slot;
    auto destinationID = slot.objectAs<NSManagedObjectID>();
    auto context = context_.lock();
    // A detached object, or a null link, reads as null.
    if (!destinationID || !context) return Value();
    return Value(context->objectWithID(destinationID));
}

std::shared_ptr<NSManagedObject> NSManagedObject::objectForKey(const std::string& key) const {
    return valueForKey(key).objectAs<NSManagedObject>();
}

Value NSManagedObject::valueForKeyPath(const std::string& keyPath) const {
    std::size_t start = 0;
    const NSManagedObject* current = this;
    // Keeps each intermediate object alive while current points into it as a raw pointer.
    std::shared_ptr<NSManagedObject> hold;
    while (true) {
        std::size_t dot = keyPath.find('.', start);
        // Each segment between dots is one key. An empty segment, as in "a..b", is looked up as
        // the key "" and raises.
        std::string key = keyPath.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        Value value = current->valueForKey(key);
        if (dot == std::string::npos) return value;
        hold = value.objectAs<NSManagedObject>();
        // A null link, or a value that is not an object, ends the path with null even when keys
        // remain.
        if (!hold) return Value();
        current = hold.get();
        start = dot + 1;
    }
}

void NSManagedObject::setValue(Value value, const std::string& key) {
    std::size_t index = indexOfKey(key);
    const auto& property = entity_->properties()[index];
    auto relationship = std::dynamic_pointer_cast<NSRelationshipDescription>(property);
    if (!relationship) {
        Value stored = static_cast<const NSAttributeDescription&>(*property).coerce(value);
        // Assigning an equal value of the same type does not mark the object changed.
        if (stored == values_[index] && stored.type() == values_[index].type()) return;
        values_[index] = std::move(stored);
        noteChange();
        return;
    }
    auto destination = value.objectAs<NSManagedObject>();
    // Null clears the link; any other value that is not an object raises.
    if (!value.isNull() && !destination)
        throw NSException(NSInvalidArgumentException,
                          "Unacceptable type of value for to-one relationship: property = \"" + key + "\".");
    if (destination) {
        auto expected = relationship->destinationEntity();
        // Entities compare by pointer, so the destination must be an object of exactly the
        // relationship's destination entity.
        if (destination->entity_ != expected)
            throw NSException(NSInvalidArgumentException,
                              "Unacceptable type of value for to-one relationship: property = \"" + key +
                                  "\"; desired type = " + (expected ? expected->name() : "") + ".");
        if (destination->managedObjectContext() != managedObjectContext())
            throw NSException(NSInvalidArgumentException,
                              "Illegal attempt to establish a relationship '" + key +
                                  "' between objects in different contexts.");
    }
    auto previous = objectForKey(key);
    // Setting the current destination again changes nothing, including the inverse side.
    if (previous == destination) return;
    auto self = sharedFromThis<NSManagedObject>();
    // The forward link is set first, and the inverse side follows in up to three steps. Example:
    // A.partner = B while A pointed at P and B pointed at C. P's back link to A is cleared, C's
    // link to B is cleared, and B points at A.
    setLinkWithoutInverse(index, destination);
    auto inverse = relationship->inverseRelationship();
    if (!inverse) return;
    int inverseIndex = relationship->destinationEntity()->indexOfProperty(inverse->name());
    // When the destination entity has no property of the inverse's name, only the forward link is
    // set.
    if (inverseIndex < 0) return;
    auto at = static_cast<std::size_t>(inverseIndex);
    if (previous && previous->objectForKey(inverse->name()).get() == this)
        previous->setLinkWithoutInverse(at, nullptr);
    if (destination) {
        auto displaced = destination->objectForKey(inverse->name());
        // The displaced object is of this entity, so its forward slot sits at the same index.
        if (displaced && displaced.get() != this) displaced->setLinkWithoutInverse(index, nullptr);
        destination->setLinkWithoutInverse(at, self);
    }
}

void NSManagedObject::setLinkWithoutInverse(std::size_t index, const std::shared_ptr<NSManagedObject>& destination) {
    // Only the ID is stored, so a link never keeps its destination alive; an unchanged link does
    // not call noteChange.
    Value link = destination ? Value(destination->objectID_) : Value();
    if (link == values_[index]) return;
    values_[index] = std::move(link);
    noteChange();
}

void NSManagedObject::noteChange() {
    // Without a context the change is not recorded anywhere.
    if (auto context = context_.lock()) context->objectDidChange(*this);
}

bool NSManagedObject::isUpdated() const {
    // Inserted, deleted and detached objects never count as updated, even with new values.
    if (state_ != State::Stored) return false;
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (!(values_[i] == committed_[i])) return true;
    return false;
}

Value NSManagedObject::changedValues() const {
    Value changes = Value::dictionary();
    if (!entity_) return changes;
    const auto& properties = entity_->properties();
    for (std::size_t i = 0; i < values_.size(); ++i) {
        // For an inserted object every non-null slot counts, defaults included; for the others a
        // slot counts when it differs from committed_. Relationship entries are read through
        // valueForKey, so they hold the destination object.
        bool changed = state_ == State::Inserted ? !values_[i].isNull() : !(values_[i] == committed_[i]);
        if (changed) changes.set(properties[i]->name(), valueForKey(properties[i]->name()));
    }
    return changes;
}

std::string NSManagedObject::description() const {
    return fmt::format("<{}: {}> (entity: {}; id: {})", className(), static_cast<const void*>(this),
                       entity_ ? entity_->name() : "(none)", objectID_ ? objectID_->URIRepresentation() : "(none)");
}
