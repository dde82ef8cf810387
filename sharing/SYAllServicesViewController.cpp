#include "sharing/SYAllServicesViewController.h"

#include "platform/coredata/NSFetchRequest.h"
#include "platform/coredata/NSSortDescriptor.h"
#include "sharing/SYCoreController.h"

NSManagedObjectPtr SYAllServicesViewController::serviceObjectForCode(const std::string& code,
                                                                     const NSManagedObjectContextPtr& context) {
    if (!context) return nullptr;
    NSFetchRequest request;
    request.setEntity(NSEntityDescription::entityForName("Service", context));
    // The code is an argument of the predicate, never part of its text.
    request.setPredicate(NSPredicate::predicateWithFormat("%K == %@", {"Code", code}));
    auto services = context->executeFetchRequest(request);
    if (!services || services->empty()) return nullptr;
    return services->front();
}

std::optional<std::vector<NSManagedObjectPtr>> SYAllServicesViewController::servicesForItemType(int itemType) {
    const auto& context = SYCoreController::sharedInstance()->managedObjectContext();
    if (!context) return std::nullopt;
    NSFetchRequest request;
    request.setEntity(NSEntityDescription::entityForName("Service", context));
    request.setPredicate(itemType == 1 ? NSPredicate::predicateWithFormat(
                                             "%K == %d && %K == %d", {"SupportsImageSharing", 1, "IsBlackListed", 0})
                                       : NSPredicate::predicateWithFormat("%K == %d", {"IsBlackListed", 0}));
    request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("Name", true)});
    return context->executeFetchRequest(request);
}
