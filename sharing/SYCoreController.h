#pragma once
// The sharing kit's one shared object: its settings and the service
// catalogue store (entities "Service" and "Favourite", an SQLite store at
// "<caches>/SHARELY.db", first copied from the seed in the main bundle's
// "SYResources.bundle"), and the catalogue refresh it starts and finishes.
//
// Main thread only, apart from saving, which is serialised by a lock of the
// class. The store's file is checked whole when it opens; one that cannot be
// opened, is empty or has damaged pages, or that a later query or save finds
// damaged, is moved aside to "SHARELY.db.damaged" with one log line and
// rebuilt from the seed, else the catalogue is opened in the temporary
// folder, else in memory: the kit never stops for its cache.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/coredata/NSEntityDescription.h"
#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/coredata/NSManagedObjectModel.h"
#include "platform/coredata/NSPersistentStoreCoordinator.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"
#include "sharing/SYCacheUpdateDelegate.h"

class NSNotification;
class SYCacheUpdater;

// Posted on the main thread after every catalogue refresh, with no object.
inline constexpr const char* SYCacheUpdateNotification = "SYCacheUpdateNotification";
// User-defaults key of the date of the last refresh.
inline constexpr const char* SYDatabaseLastUpdateKey = "SYDatabaseLastUpdate";

class SYCoreController final : public NSObject, public SYCacheUpdateDelegate {
    struct Passkey {};

public:
    static std::shared_ptr<SYCoreController> sharedInstance();
    // Drops the instance so that the next sharedInstance() starts afresh (tests).
    static void resetSharedInstanceForTesting();
    explicit SYCoreController(Passkey) {}
    ~SYCoreController() override;

    // ---- Settings ----
    bool autoUpdateEnabled() const { return autoUpdateEnabled_; }
    void setAutoUpdateEnabled(bool enabled) { autoUpdateEnabled_ = enabled; }
    // Where the catalogue document lives: the base ends in "/" and the
    // document's name ("sharing.en.json") is appended.
    const std::string& catalogueBaseURL() const { return catalogueBaseURL_; }
    void setCatalogueBaseURL(std::string baseURL) { catalogueBaseURL_ = std::move(baseURL); }

    // ---- Store ----
    const NSManagedObjectModelPtr& managedObjectModel();
    const NSPersistentStoreCoordinatorPtr& persistentStoreCoordinator();
    const NSManagedObjectContextPtr& managedObjectContext();
    static NSEntityDescriptionPtr serviceEntity();
    static NSEntityDescriptionPtr favouriteEntity();
    // Copies the seed to the store path when no store file is there yet;
    // false (and reported) when the copy fails.
    bool createEditableCopyOfDatabaseIfNeeded();
    static std::string applicationCacheDirectory();
    static std::string storePath();
    static std::string seedPath();
    void managedObjectContextSave();
    // Brings another context's saved changes into the core's context.
    void managedObjectContextDidSave(const NSNotification& notification);

    // Every service by name: dictionaries of "Name", "ServiceCode" and
    // "ImageData"; nullopt when there is none.
    static std::optional<Value> getAllServices();
    void setBlackListedServices(const std::vector<std::string>& codes);
    void setFavouriteMenuServices(const std::vector<std::string>& codes);

    // ---- Refresh ----
    // Starts a catalogue refresh unless one runs.
    void updateDatabase();
    const std::shared_ptr<SYCacheUpdater>& updater() const { return updater_; }
    // Stamps the date, drops the updater and posts SYCacheUpdateNotification.
    void cacheUpdaterDidFinish(SYCacheUpdater& updater, bool success) override;

    // The class-wide lock that serialises creation and saving.
    static std::recursive_mutex& classLock();

private:
    // Opens the store at `path` and checks every page of it; false (with the
    // reason) for a file that fails to open, is empty or is damaged.
    bool openStoreAt(const std::string& path, std::shared_ptr<NSError>* error = nullptr);
    // Sets the file at storePath() aside, copies the seed there and opens it.
    bool rebuildStoreFromSeed(const std::shared_ptr<NSError>& failure);
    // The temporary folder's copy of the seed, else a store in memory.
    void openFallbackStore();
    // After a query or save failed with `failure`: when it says the file is
    // damaged, replaces the store and the core's context and answers true.
    bool recoverFromDamagedStore(const std::shared_ptr<NSError>& failure);

    bool autoUpdateEnabled_ = true;
    std::string catalogueBaseURL_ = "https://services.sharely.example/services/v1/";
    NSManagedObjectModelPtr managedObjectModel_;
    NSPersistentStoreCoordinatorPtr persistentStoreCoordinator_;
    NSManagedObjectContextPtr managedObjectContext_;
    std::shared_ptr<SYCacheUpdater> updater_;
};
