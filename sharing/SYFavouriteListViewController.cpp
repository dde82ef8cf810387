#include "sharing/SYFavouriteListViewController.h"

#include "platform/coredata/NSFetchRequest.h"
#include "platform/coredata/NSSortDescriptor.h"
#include "sharing/SYAllServicesViewController.h"
#include "sharing/SYCoreController.h"

namespace {

std::optional<std::vector<NSManagedObjectPtr>> fetchFavourites(const NSManagedObjectContextPtr& context,
                                                               NSPredicatePtr predicate) {
    if (!context) return std::nullopt;
    NSFetchRequest request;
    request.setEntity(NSEntityDescription::entityForName("Favourite", context));
    request.setPredicate(std::move(predicate));
    request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("UserOrder", false)});
    return context->executeFetchRequest(request);
}

}  // namespace

std::optional<std::vector<NSManagedObjectPtr>> SYFavouriteListViewController::getAllServiceInFavouriteMenu() {
    return fetchFavourites(SYCoreController::sharedInstance()->managedObjectContext(), nullptr);
}

std::optional<std::vector<NSManagedObjectPtr>> SYFavouriteListViewController::favouritesForItemType(int itemType) {
    NSPredicatePtr predicate;
    if (itemType == 1) {
        predicate = NSPredicate::predicateWithFormat("%K.%K == %d", {"ParentService", "SupportsImageSharing", 1});
    }
    return fetchFavourites(SYCoreController::sharedInstance()->managedObjectContext(), std::move(predicate));
}

void SYFavouriteListViewController::deleteAllFavouriteMenuItems() {
    auto core = SYCoreController::sharedInstance();
    const auto& context = core->managedObjectContext();
    if (auto favourites = getAllServiceInFavouriteMenu()) {
        for (const auto& favourite : *favourites) context->deleteObject(favourite);
    }
    core->managedObjectContextSave();
}

bool SYFavouriteListViewController::doesFavouriteMenuContainsObject(const NSManagedObjectPtr& service,
                                                                    const NSManagedObjectContextPtr& context) {
    if (!service || !context) return false;
    NSFetchRequest request;
    request.setEntity(NSEntityDescription::entityForName("Favourite", context));
    request.setPredicate(NSPredicate::predicateWithFormat("%K == %@", {"ParentService", Value(service)}));
    auto count = context->countForFetchRequest(request);
    return count && *count != 0;
}

bool SYFavouriteListViewController::addService(const std::string& code, const NSManagedObjectContextPtr& context) {
    if (!context) return false;
    auto service = SYAllServicesViewController::serviceObjectForCode(code, context);
    if (!service || doesFavouriteMenuContainsObject(service, context)) return false;
    auto favourites = fetchFavourites(context, nullptr);
    int order = 0;
    if (favourites && !favourites->empty()) order = favourites->front()->valueForKey("UserOrder").intValue() + 1;
    auto favourite = NSEntityDescription::insertNewObjectForEntityForName("Favourite", context);
    favourite->setValue(order, "UserOrder");
    favourite->setValue(Value(service), "ParentService");
    SYCoreController::sharedInstance()->managedObjectContextSave();
    return true;
}
