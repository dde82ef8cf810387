#pragma once
// A to-one link from an object of one entity to an object of another, with
// its inverse and what deleting the source does to the destination.
//
// Only to-one relationships exist here (maxCount 1, the default); a model
// with another maximum is refused when a coordinator is made on it. Setting
// one side of a relationship that has an inverse sets the other side too, and
// clears the links it replaces.

#include <memory>
#include <string>

#include "platform/coredata/NSPropertyDescription.h"

enum NSDeleteRule : unsigned {
    NSNoActionDeleteRule = 0,
    NSNullifyDeleteRule = 1,
    NSCascadeDeleteRule = 2,
    NSDenyDeleteRule = 3,
};

class NSRelationshipDescription final : public NSPropertyDescription {
public:
    NSRelationshipDescription() = default;

    std::shared_ptr<NSEntityDescription> destinationEntity() const { return destination_.lock(); }
    void setDestinationEntity(const std::shared_ptr<NSEntityDescription>& entity) { destination_ = entity; }
    std::shared_ptr<NSRelationshipDescription> inverseRelationship() const { return inverse_.lock(); }
    void setInverseRelationship(const std::shared_ptr<NSRelationshipDescription>& inverse) { inverse_ = inverse; }

    unsigned minCount() const { return minCount_; }
    void setMinCount(unsigned count) { minCount_ = count; }
    unsigned maxCount() const { return maxCount_; }
    void setMaxCount(unsigned count) { maxCount_ = count; }
    bool isToMany() const { return maxCount_ != 1; }

    NSDeleteRule deleteRule() const { return deleteRule_; }
    void setDeleteRule(NSDeleteRule rule) { deleteRule_ = rule; }

private:
    // Weak: the model owns every entity and every entity its properties, so
    // links between them must not own.
    std::weak_ptr<NSEntityDescription> destination_;
    std::weak_ptr<NSRelationshipDescription> inverse_;
    unsigned minCount_ = 0;
    unsigned maxCount_ = 1;
    NSDeleteRule deleteRule_ = NSNullifyDeleteRule;
};

using NSRelationshipDescriptionPtr = std::shared_ptr<NSRelationshipDescription>;
