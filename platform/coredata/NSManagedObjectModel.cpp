/*
 * Keeps a model's entity descriptions, looks them up by name, and checks them. setEntities must
 * run first, because it links each entity back to its model. schemaSignature renders every
 * entity's attributes and relationships as text, so any change to names, types, destinations or
 * their order gives a different string. validate throws NSException at the first problem it finds.
 */
#include "platform/coredata/NSManagedObjectModel.h"

#include <fmt/format.h>

#include <set>

#include "platform/foundation/NSException.h"

void NSManagedObjectModel::setEntities(std::vector<NSEntityDescriptionPtr> entities) {
    entities_ = std::move(entities);
    // Each non-null entity gets this model as its model_; null entries stay in the list but are
    // skipped.
    auto self = sharedFromThis<NSManagedObjectModel>();
    for (auto& entity : entities_)
        if (entity) entity->model_ = self;
}

std::map<std::string, NSEntityDescriptionPtr> NSManagedObjectModel::entitiesByName() const {
    std::map<std::string, NSEntityDescriptionPtr> result;
    // With duplicate names the later entity replaces the earlier one in the map.
    for (const auto& entity : entities_) result[entity->name()] = entity;
    return result;
}

NSEntityDescriptionPtr NSManagedObjectModel::entityNamed(const std::string& name) const {
    // Linear scan in list order, so with duplicate names the first entity wins.
    for (const auto& entity : entities_)
        if (entity->name() == name) return entity;
    return nullptr;
}

std::string NSManagedObjectModel::schemaSignature() const {
    std::string signature;
    for (const auto& entity : entities_) {
        signature += entity->name() + ":";
        for (const auto& property : entity->properties()) {
            if (auto attribute = std::dynamic_pointer_cast<NSAttributeDescription>(property)) {
                // An attribute "age" whose type converts to 3 adds " age/3", and a relationship
                // "owner" to Person adds " owner->Person", giving a line such as "Car: age/3
                // owner->Person".
                signature += fmt::format(" {}/{}", attribute->name(), unsigned(attribute->attributeType()));
            } else if (auto relationship = std::dynamic_pointer_cast<NSRelationshipDescription>(property)) {
                auto destination = relationship->destinationEntity();
                signature += fmt::format(" {}->{}", relationship->name(), destination ? destination->name() : "");
            }
        }
        signature += "\n";
    }
    return signature;
}

void NSManagedObjectModel::validate() const {
    // Throwing stops the check, so only the first violation is reported.
    auto fail = [](const std::string& reason) { throw NSException(NSInvalidArgumentException, reason); };
    std::set<std::string> entityNames;
    for (const auto& entity : entities_) {
        if (!entity || entity->name().empty()) fail("An entity of the model has no name.");
        if (!entityNames.insert(entity->name()).second) fail("Duplicate entity name " + entity->name() + ".");
        std::set<std::string> propertyNames;
        for (const auto& property : entity->properties()) {
            if (property->name().empty()) fail("A property of " + entity->name() + " has no name.");
            // A prefix test: rfind starting at position 0 only matches at the very start, so "Z_x"
            // fails and "xZ_" passes.
            if (property->name().rfind("Z_", 0) == 0)
                fail("Property names beginning with Z_ are reserved: " + property->name() + ".");
            if (!propertyNames.insert(property->name()).second)
                fail("Duplicate property " + property->name() + " in " + entity->name() + ".");
            if (auto relationship = std::dynamic_pointer_cast<NSRelationshipDescription>(property)) {
                // To-many relationships are rejected, so only to-one relationships pass
                // validation.
                if (relationship->isToMany())
                    fail("To-many relationship " + relationship->name() + " is not supported.");
                auto destination = relationship->destinationEntity();
                // The destination must be the very object this model finds under that name, so an
                // entity of the same name that belongs to another model fails.
                if (!destination || entityNamed(destination->name()) != destination)
                    fail("Relationship " + relationship->name() + " has no destination in this model.");
            }
        }
    }
}
