/*
 * Builds entities, looks up their properties by name, and connects the model to contexts.
 * entityForName finds an entity in a context's model, and insertNewObjectForEntityForName makes an
 * object through the entity's instance factory and inserts it. Property lookups scan the ordered
 * property list, whose positions are also each managed object's value slots.
 */
#include "platform/coredata/NSEntityDescription.h"

#include "platform/coredata/NSManagedObject.h"
#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/coredata/NSManagedObjectModel.h"
#include "platform/coredata/NSPersistentStoreCoordinator.h"
#include "platform/foundation/NSException.h"

std::shared_ptr<NSEntityDescription> NSEntityDescription::entityWithName(std::string name) {
    auto entity = std::make_shared<NSEntityDescription>();
    entity->setName(std::move(name));
    return entity;
}

// A factory that is unset or returns nullptr falls back to a plain NSManagedObject, so the result
// is never null.
std::shared_ptr<NSManagedObject> NSEntityDescription::makeInstance() const {
    std::shared_ptr<NSManagedObject> object = factory_ ? factory_() : nullptr;
    return object ? object : std::make_shared<NSManagedObject>();
}

// Replaces the whole list. Null entries are dropped by addProperty, so positions follow only the
// non-null properties.
void NSEntityDescription::setProperties(std::vector<NSPropertyDescriptionPtr> properties) {
    properties_.clear();
    for (auto& property : properties) addProperty(std::move(property));
}

void NSEntityDescription::addProperty(NSPropertyDescriptionPtr property) {
    if (!property) return;
    // Each property points back at the entity it was last added to.
    property->entity_ = sharedFromThis<NSEntityDescription>();
    properties_.push_back(std::move(property));
}

// A linear scan. When two properties share a name the first one wins, here and in every lookup
// built on it.
int NSEntityDescription::indexOfProperty(const std::string& name) const {
    for (std::size_t i = 0; i < properties_.size(); ++i)
        if (properties_[i]->name() == name) return static_cast<int>(i);
    return -1;
}

NSPropertyDescriptionPtr NSEntityDescription::propertyNamed(const std::string& name) const {
    int index = indexOfProperty(name);
    return index < 0 ? nullptr : properties_[static_cast<std::size_t>(index)];
}

// Gives nullptr both for an unknown name and for a name that belongs to a relationship.
NSAttributeDescriptionPtr NSEntityDescription::attributeNamed(const std::string& name) const {
    return std::dynamic_pointer_cast<NSAttributeDescription>(propertyNamed(name));
}

NSRelationshipDescriptionPtr NSEntityDescription::relationshipNamed(const std::string& name) const {
    return std::dynamic_pointer_cast<NSRelationshipDescription>(propertyNamed(name));
}

// With duplicate names the later property overwrites the earlier one in the map, unlike
// indexOfProperty. The map is sorted by name, not by property order.
std::map<std::string, NSAttributeDescriptionPtr> NSEntityDescription::attributesByName() const {
    std::map<std::string, NSAttributeDescriptionPtr> result;
    for (const auto& property : properties_)
        if (auto attribute = std::dynamic_pointer_cast<NSAttributeDescription>(property))
            result[attribute->name()] = attribute;
    return result;
}

std::map<std::string, NSRelationshipDescriptionPtr> NSEntityDescription::relationshipsByName() const {
    std::map<std::string, NSRelationshipDescriptionPtr> result;
    for (const auto& property : properties_)
        if (auto relationship = std::dynamic_pointer_cast<NSRelationshipDescription>(property))
            result[relationship->name()] = relationship;
    return result;
}

std::shared_ptr<NSEntityDescription> NSEntityDescription::entityForName(
    const std::string& name, const std::shared_ptr<NSManagedObjectContext>& context) {
    // A null context, a context without coordinator, or a coordinator without model all give
    // nullptr rather than raising.
    if (!context) return nullptr;
    auto coordinator = context->persistentStoreCoordinator();
    if (!coordinator || !coordinator->managedObjectModel()) return nullptr;
    return coordinator->managedObjectModel()->entityNamed(name);
}

std::shared_ptr<NSManagedObject> NSEntityDescription::insertNewObjectForEntityForName(
    const std::string& name, const std::shared_ptr<NSManagedObjectContext>& context) {
    auto entity = entityForName(name, context);
    if (!entity)
        throw NSException(NSInvalidArgumentException,
                          "+entityForName: could not locate an entity named '" + name + "' in this model.");
    // The object comes from the factory and gets its entity, ID and default values only in
    // insertObject, which can still raise.
    auto object = entity->makeInstance();
    context->insertObject(object, entity);
    return object;
}
