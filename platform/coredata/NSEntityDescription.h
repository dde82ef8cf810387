#pragma once
// One kind of stored object: its name, its properties in order (attributes
// and to-one relationships) and the C++ class its objects are made of.
//
// A subclass of NSManagedObject is tied to an entity with setInstanceFactory;
// without one, objects are plain NSManagedObjects. Entities are built in code
// before the model is used and then only read (from any thread).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/coredata/NSAttributeDescription.h"
#include "platform/coredata/NSRelationshipDescription.h"

class NSManagedObject;
class NSManagedObjectContext;
class NSManagedObjectModel;

class NSEntityDescription final : public NSObject {
public:
    using InstanceFactory = std::function<std::shared_ptr<NSManagedObject>()>;

    NSEntityDescription() = default;
    static std::shared_ptr<NSEntityDescription> entityWithName(std::string name);

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& managedObjectClassName() const { return className_; }
    void setManagedObjectClassName(std::string name) { className_ = std::move(name); }
    // Makes the objects of this entity; the default makes NSManagedObject.
    void setInstanceFactory(InstanceFactory factory) { factory_ = std::move(factory); }
    std::shared_ptr<NSManagedObject> makeInstance() const;

    // The properties in the given order; each one learns its entity.
    const std::vector<NSPropertyDescriptionPtr>& properties() const { return properties_; }
    void setProperties(std::vector<NSPropertyDescriptionPtr> properties);
    void addProperty(NSPropertyDescriptionPtr property);

    NSPropertyDescriptionPtr propertyNamed(const std::string& name) const;
    NSAttributeDescriptionPtr attributeNamed(const std::string& name) const;
    NSRelationshipDescriptionPtr relationshipNamed(const std::string& name) const;
    // Position of the property in properties(), or -1.
    int indexOfProperty(const std::string& name) const;
    std::map<std::string, NSAttributeDescriptionPtr> attributesByName() const;
    std::map<std::string, NSRelationshipDescriptionPtr> relationshipsByName() const;

    // The model holding this entity, once it has been added to one.
    std::shared_ptr<NSManagedObjectModel> managedObjectModel() const { return model_.lock(); }

    // The entity of that name in the context's model, or nullptr.
    static std::shared_ptr<NSEntityDescription> entityForName(const std::string& name,
                                                              const std::shared_ptr<NSManagedObjectContext>& context);
    // A new object of the named entity, inserted into the context. Raises
    // NSInvalidArgumentException when the context's model has no such entity.
    static std::shared_ptr<NSManagedObject> insertNewObjectForEntityForName(
        const std::string& name, const std::shared_ptr<NSManagedObjectContext>& context);

private:
    friend class NSManagedObjectModel;
    std::string name_;
    std::string className_ = "NSManagedObject";
    InstanceFactory factory_;
    std::vector<NSPropertyDescriptionPtr> properties_;
    std::weak_ptr<NSManagedObjectModel> model_;
};

using NSEntityDescriptionPtr = std::shared_ptr<NSEntityDescription>;
