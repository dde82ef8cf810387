#pragma once
// What to fetch: the objects of one entity that satisfy a predicate, in the
// order of the sort descriptors, with an offset and a limit (0 = no limit).
//
// A plain description handed to NSManagedObjectContext::executeFetchRequest
// or countForFetchRequest; build it on one thread.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/coredata/NSEntityDescription.h"
#include "platform/coredata/NSPredicate.h"
#include "platform/coredata/NSSortDescriptor.h"

class NSFetchRequest final : public NSObject {
public:
    NSFetchRequest() = default;
    // A request naming its entity; the context resolves the name in its model.
    static std::shared_ptr<NSFetchRequest> fetchRequestWithEntityName(std::string entityName);

    const NSEntityDescriptionPtr& entity() const { return entity_; }
    void setEntity(NSEntityDescriptionPtr entity) { entity_ = std::move(entity); }
    // The entity's name, or the name given at creation.
    std::string entityName() const { return entity_ ? entity_->name() : entityName_; }

    const NSPredicatePtr& predicate() const { return predicate_; }
    void setPredicate(NSPredicatePtr predicate) { predicate_ = std::move(predicate); }
    const std::vector<NSSortDescriptorPtr>& sortDescriptors() const { return sortDescriptors_; }
    void setSortDescriptors(std::vector<NSSortDescriptorPtr> descriptors) { sortDescriptors_ = std::move(descriptors); }
    std::size_t fetchLimit() const { return fetchLimit_; }
    void setFetchLimit(std::size_t limit) { fetchLimit_ = limit; }
    std::size_t fetchOffset() const { return fetchOffset_; }
    void setFetchOffset(std::size_t offset) { fetchOffset_ = offset; }
    // Accepted for callers that only delete what they fetch; objects always
    // arrive with their values here, so it changes nothing.
    bool includesPropertyValues() const { return includesPropertyValues_; }
    void setIncludesPropertyValues(bool includes) { includesPropertyValues_ = includes; }

private:
    NSEntityDescriptionPtr entity_;
    std::string entityName_;
    NSPredicatePtr predicate_;
    std::vector<NSSortDescriptorPtr> sortDescriptors_;
    std::size_t fetchLimit_ = 0;
    std::size_t fetchOffset_ = 0;
    bool includesPropertyValues_ = true;
};

using NSFetchRequestPtr = std::shared_ptr<NSFetchRequest>;
