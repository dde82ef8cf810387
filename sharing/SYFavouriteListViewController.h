#pragma once
// The favourite-services menu's store operations on the "Favourite" entity:
// the entries in menu order (highest "UserOrder" first), adding a service
// (it becomes the first entry), clearing the menu. The menu screen itself
// builds on these. Main thread, on the core's context unless one is given.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coredata/NSManagedObject.h"
#include "platform/coredata/NSManagedObjectContext.h"

class SYFavouriteListViewController final {
public:
    SYFavouriteListViewController() = delete;

    // Every favourite of the core's context by "UserOrder" descending;
    // nullopt when the fetch fails.
    static std::optional<std::vector<NSManagedObjectPtr>> getAllServiceInFavouriteMenu();
    // The favourites a menu for an item of this type lists: all of them for
    // a URL (0), those whose service shares images for an image (1); nullopt
    // when the fetch fails.
    static std::optional<std::vector<NSManagedObjectPtr>> favouritesForItemType(int itemType);
    // Deletes every favourite and saves.
    static void deleteAllFavouriteMenuItems();
    static bool doesFavouriteMenuContainsObject(const NSManagedObjectPtr& service,
                                                const NSManagedObjectContextPtr& context);
    // Adds the service of that code as the first favourite and saves; false
    // when it is already a favourite or the catalogue has no such service
    // (a favourite without a service would leave the menu a row it cannot show).
    static bool addService(const std::string& code, const NSManagedObjectContextPtr& context);
};
