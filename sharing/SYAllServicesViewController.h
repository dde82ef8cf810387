#pragma once
// The all-services list's store queries: a service by its code, and the
// services a list for an item type shows (not blacklisted; for an image,
// only those that share images), by name. The list screen builds on these.
// Main thread, on the given context or the core's.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coredata/NSManagedObject.h"
#include "platform/coredata/NSManagedObjectContext.h"

class SYAllServicesViewController final {
public:
    SYAllServicesViewController() = delete;

    // The first service whose "Code" equals the code (compared as data,
    // whatever it holds), or nullptr.
    static NSManagedObjectPtr serviceObjectForCode(const std::string& code, const NSManagedObjectContextPtr& context);
    // nullopt when the fetch fails.
    static std::optional<std::vector<NSManagedObjectPtr>> servicesForItemType(int itemType);
};
