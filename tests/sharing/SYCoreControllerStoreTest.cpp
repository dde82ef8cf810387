#include "sharing/SYCoreController.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/coredata/NSFetchRequest.h"
#include "platform/coredata/NSPersistentStore.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "sharing/SYAllServicesViewController.h"
#include "sharing/SYFavouriteListViewController.h"
#include "tests/sharing/SharingStoreFixture.h"

namespace {

const std::vector<std::string> kSeed{"mailto:Email", "facebook:Facebook", "stumbleupon:StumbleUpon",
                                     "tumblr:Tumblr", "twitter:Twitter"};

std::vector<std::string> namesOf(const std::optional<Value>& services) {
    std::vector<std::string> names;
    if (!services) return names;
    for (const auto& service : *services->ifArray()) names.push_back(service["Name"].stringValue());
    return names;
}

std::vector<std::string> codesOfServices(const std::optional<std::vector<NSManagedObjectPtr>>& services) {
    std::vector<std::string> codes;
    if (services) {
        for (const auto& service : *services) codes.push_back(service->valueForKey("Code").stringValue());
    }
    return codes;
}

class LogLines {
public:
    LogLines() {
        previous_ = NSLogSetSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogLines() { NSLogSetSink(previous_); }
    bool mentions(const std::string& text) const {
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    NSLogSink previous_;
};

}  // namespace

using SYCoreControllerStore = SharingStoreFixture;

TEST_F(SYCoreControllerStore, FirstUseCopiesTheSeedAndListsByName) {
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(SYCoreController::storePath()));
    auto services = SYCoreController::getAllServices();
    ASSERT_TRUE(services);
    EXPECT_EQ(namesOf(services), (std::vector<std::string>{"Email", "Facebook", "StumbleUpon", "Tumblr", "Twitter"}));
    EXPECT_EQ((*services)[0]["ServiceCode"], Value("mailto"));
    EXPECT_TRUE((*services)[0]["ImageData"].isData());
    EXPECT_EQ(SYCoreController::storePath(), SYCoreController::applicationCacheDirectory() + "/SHARELY.db");
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(SYCoreController::storePath()));
    EXPECT_EQ(storedServices(), kSeed);
}

TEST_F(SYCoreControllerStore, ModelCascadesFromServiceToFavouriteOnly) {
    const auto& context = core()->managedObjectContext();
    ASSERT_TRUE(SYFavouriteListViewController::addService("facebook", context));
    ASSERT_TRUE(SYFavouriteListViewController::addService("twitter", context));
    // Deleting a favourite entry leaves its service.
    context->deleteObject(service("twitter")->objectForKey("FavouriteItem"));
    core()->managedObjectContextSave();
    EXPECT_TRUE(service("twitter"));
    // Deleting a service deletes its favourite entry.
    context->deleteObject(service("facebook"));
    core()->managedObjectContextSave();
    EXPECT_TRUE(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()).empty());

    auto bare = NSEntityDescription::insertNewObjectForEntityForName("Service", context);
    EXPECT_EQ(bare->valueForKey("Code"), Value("SerivceCode"));
    EXPECT_EQ(bare->valueForKey("Name"), Value("ServiceName"));
}

TEST_F(SYCoreControllerStore, FavouritesListNewestFirst) {
    const auto& context = core()->managedObjectContext();
    EXPECT_TRUE(SYFavouriteListViewController::addService("facebook", context));
    EXPECT_TRUE(SYFavouriteListViewController::addService("twitter", context));
    EXPECT_TRUE(SYFavouriteListViewController::addService("mailto", context));
    EXPECT_FALSE(SYFavouriteListViewController::addService("twitter", context));
    EXPECT_FALSE(SYFavouriteListViewController::addService("no-such-service", context));
    EXPECT_EQ(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()),
              (std::vector<std::string>{"mailto", "twitter", "facebook"}));
    EXPECT_EQ(codesOf(SYFavouriteListViewController::favouritesForItemType(1)),
              (std::vector<std::string>{"twitter", "facebook"}));
    EXPECT_TRUE(SYFavouriteListViewController::doesFavouriteMenuContainsObject(service("mailto"), context));
    EXPECT_FALSE(SYFavouriteListViewController::doesFavouriteMenuContainsObject(service("tumblr"), context));
    EXPECT_FALSE(SYFavouriteListViewController::doesFavouriteMenuContainsObject(nullptr, context));

    core()->setFavouriteMenuServices({"tumblr", "facebook", "stumbleupon"});
    core()->managedObjectContextSave();
    EXPECT_EQ(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()),
              (std::vector<std::string>{"stumbleupon", "facebook", "tumblr"}));

    // Saved: a second core on the same file sees the same menu.
    SYCoreController::resetSharedInstanceForTesting();
    EXPECT_EQ(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()),
              (std::vector<std::string>{"stumbleupon", "facebook", "tumblr"}));
    SYFavouriteListViewController::deleteAllFavouriteMenuItems();
    EXPECT_TRUE(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()).empty());
}

TEST_F(SYCoreControllerStore, BlacklistingHidesServicesAndDropsTheirFavourites) {
    const auto& context = core()->managedObjectContext();
    SYFavouriteListViewController::addService("tumblr", context);
    SYFavouriteListViewController::addService("facebook", context);
    core()->setBlackListedServices({"tumblr", "not-there"});
    EXPECT_EQ(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()),
              std::vector<std::string>{"facebook"});
    EXPECT_EQ(codesOfServices(SYAllServicesViewController::servicesForItemType(0)),
              (std::vector<std::string>{"mailto", "facebook", "stumbleupon", "twitter"}));
    EXPECT_EQ(codesOfServices(SYAllServicesViewController::servicesForItemType(1)),
              (std::vector<std::string>{"facebook", "twitter"}));
    SYCoreController::resetSharedInstanceForTesting();
    EXPECT_NE(service("tumblr")->valueForKey("IsBlackListed").integerValue(), 0);
}

TEST_F(SYCoreControllerStore, DamagedStoreIsRebuiltFromTheSeed) {
    {
        std::ofstream damaged(SYCoreController::storePath(), std::ios::binary);
        damaged << "this is not a catalogue store, only bytes that look like nothing at all";
    }
    LogLines log;
    EXPECT_EQ(namesOf(SYCoreController::getAllServices()).size(), kSeed.size());
    EXPECT_TRUE(log.mentions("Unresolved error"));
    EXPECT_EQ(storedServices(), kSeed);
}

TEST_F(SYCoreControllerStore, UnwritableCachesFolderFallsBackWithoutStopping) {
    // A file where the caches folder should be: nothing can be created in it.
    const std::string caches = SYCoreController::applicationCacheDirectory();
    std::filesystem::remove_all(caches);
    { std::ofstream blocker(caches); }
    LogLines log;
    EXPECT_EQ(namesOf(SYCoreController::getAllServices()).size(), kSeed.size());
    EXPECT_TRUE(log.mentions("Failed to create writable database file"));
    ASSERT_TRUE(core()->persistentStoreCoordinator()->store());
    EXPECT_NE(core()->persistentStoreCoordinator()->store()->path().find("/tmp/"), std::string::npos);
    // The catalogue still works for this run.
    EXPECT_TRUE(SYFavouriteListViewController::addService("twitter", core()->managedObjectContext()));
}
