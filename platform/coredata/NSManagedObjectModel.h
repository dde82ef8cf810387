#pragma once
// The set of entities a store holds, built in code.
//
// A model is complete once a coordinator has been made on it; from then on
// it is only read, from any thread. schemaSignature() is what a store file
// remembers of the model that made it, so that a file made by another
// model is refused instead of misread.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/coredata/NSEntityDescription.h"

class NSManagedObjectModel final : public NSObject {
public:
    NSManagedObjectModel() = default;

    const std::vector<NSEntityDescriptionPtr>& entities() const { return entities_; }
    void setEntities(std::vector<NSEntityDescriptionPtr> entities);
    std::map<std::string, NSEntityDescriptionPtr> entitiesByName() const;
    NSEntityDescriptionPtr entityNamed(const std::string& name) const;

    // One line per entity: its name and its properties with their types.
    std::string schemaSignature() const;
    // Raises NSInvalidArgumentException for what this stand-in cannot store:
    // unnamed or duplicate entities or properties, to-many relationships,
    // relationships without a destination in this model.
    void validate() const;

private:
    std::vector<NSEntityDescriptionPtr> entities_;
};

using NSManagedObjectModelPtr = std::shared_ptr<NSManagedObjectModel>;
