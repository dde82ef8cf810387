// The service catalogue store of SYCoreController: model, file, context,
// saving and the catalogue-wide queries.
#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "platform/coredata/NSAttributeDescription.h"
#include "platform/coredata/NSFetchRequest.h"
#include "platform/coredata/NSPersistentStore.h"
#include "platform/coredata/NSRelationshipDescription.h"
#include "platform/coredata/NSSortDescriptor.h"
#include "platform/coredata/PersistentStoreDamage.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotification.h"
#include "platform/foundation/NSPathUtilities.h"
#include "sharing/SYAllServicesViewController.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYFavouriteListViewController.h"

namespace {

// A single name is used for the caches store, the seed inside the bundle and the temporary
// fallback copy.
constexpr const char* kStoreFileName = "SHARELY.db";

// With no default given, an empty Value is set as the attribute's default.
NSAttributeDescriptionPtr attribute(const char* name, NSAttributeType type, bool optional = true,
                                    Value defaultValue = Value()) {
    auto description = NSAttributeDescription::attributeWithName(name, type, optional);
    description->setDefaultValue(std::move(defaultValue));
    return description;
}

// Minimum and maximum counts of 1 make the relationship to-one; being optional lets an object
// exist with it unset.
std::shared_ptr<NSRelationshipDescription> toOne(const char* name, NSDeleteRule rule) {
    auto relationship = std::make_shared<NSRelationshipDescription>();
    relationship->setName(name);
    relationship->setOptional(true);
    relationship->setMinCount(1);
    relationship->setMaxCount(1);
    relationship->setDeleteRule(rule);
    return relationship;
}

// Removes the file and SQLite's side files (rollback journal, write-ahead log and shared memory),
// skipping any that do not exist.
void removeStoreFiles(const std::string& path) {
    auto files = NSFileManager::defaultManager();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const std::string file = path + suffix;
        if (files->fileExistsAtPath(file)) files->removeItemAtPath(file);
    }
}

}  // namespace

// Builds a fresh description on every call; managedObjectModel() keeps the one it wires into the
// model. Only Name is required.
NSEntityDescriptionPtr SYCoreController::serviceEntity() {
    auto entity = NSEntityDescription::entityWithName("Service");
    entity->setProperties({
        attribute("Name", NSStringAttributeType, false, "ServiceName"),
        attribute("Code", NSStringAttributeType, true, "SerivceCode"),
        attribute("Image", NSBinaryDataAttributeType),
        attribute("ImageURL", NSStringAttributeType),
        attribute("DirtyBit", NSBooleanAttributeType),
        attribute("IsBlackListed", NSBooleanAttributeType),
        attribute("SupportsImageSharing", NSBooleanAttributeType),
    });
    return entity;
}

// UserOrder is the entity's one attribute and may not be absent.
NSEntityDescriptionPtr SYCoreController::favouriteEntity() {
    auto entity = NSEntityDescription::entityWithName("Favourite");
    entity->setProperties({attribute("UserOrder", NSInteger32AttributeType, false)});
    return entity;
}

// Built once and cached. The two relationships are each other's inverse, so setting one side of a
// service–favourite link sets the other.
const NSManagedObjectModelPtr& SYCoreController::managedObjectModel() {
    if (managedObjectModel_) return managedObjectModel_;
    auto service = serviceEntity();
    auto favourite = favouriteEntity();
    // Deleting a service takes its favourite entry with it; deleting the
    // entry leaves the service.
    auto favouriteItem = toOne("FavouriteItem", NSCascadeDeleteRule);
    auto parentService = toOne("ParentService", NSNullifyDeleteRule);
    favouriteItem->setDestinationEntity(favourite);
    parentService->setDestinationEntity(service);
    favouriteItem->setInverseRelationship(parentService);
    parentService->setInverseRelationship(favouriteItem);
    service->addProperty(favouriteItem);
    favourite->addProperty(parentService);
    managedObjectModel_ = std::make_shared<NSManagedObjectModel>();
    managedObjectModel_->setEntities({service, favourite});
    return managedObjectModel_;
}

std::string SYCoreController::applicationCacheDirectory() {
    const auto paths = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    // Takes the last caches path found, and falls back to the temporary folder when the search
    // returns none.
    return paths.empty() ? NSTemporaryDirectory() : paths.back();
}

std::string SYCoreController::storePath() { return applicationCacheDirectory() + "/" + kStoreFileName; }

std::string SYCoreController::seedPath() {
    return NSBundle::mainBundle()->resourcePath() + "/SYResources.bundle/" + kStoreFileName;
}

bool SYCoreController::createEditableCopyOfDatabaseIfNeeded() {
    auto files = NSFileManager::defaultManager();
    const std::string path = storePath();
    // Also returns true when there is no seed to copy, so the caller goes on to open whatever is
    // at the store path.
    if (files->fileExistsAtPath(path) || !files->fileExistsAtPath(seedPath())) return true;
    // Makes sure the caches folder exists before copying into it.
    files->createDirectoryAtPath(applicationCacheDirectory(), true);
    // Copied beside the store and moved into place, so that a copy cut short
    // never passes for a store.
    const std::string partial = path + ".copying";
    // Leftovers of an earlier copy that was cut short are removed first, so this copy starts from
    // nothing.
    removeStoreFiles(partial);
    std::shared_ptr<NSError> error;
    if (files->copyItemAtPath(seedPath(), partial, &error) && files->moveItemAtPath(partial, path, &error)) return true;
    removeStoreFiles(partial);
    NSLog(fmt::format("Failed to create writable database file with message : '{}'.",
                      error ? error->localizedDescription() : std::string("unknown error")));
    // Anything left at the store path after a failed move is removed as well, so the next open
    // does not find a half-made file.
    removeStoreFiles(path);
    return false;
}

// A missing path passes the size check, because is_regular_file is false, and is left to
// addPersistentStoreWithType(). A zero-byte file fails with the empty-file error before the
// coordinator is touched. The coordinator's lock is held while the store is added and checked.
bool SYCoreController::openStoreAt(const std::string& path, std::shared_ptr<NSError>* error) {
    std::shared_ptr<NSError> failure;
    std::error_code ignored;
    // An empty file would open as an empty catalogue and never be filled from the seed again.
    if (std::filesystem::is_regular_file(path, ignored) && std::filesystem::file_size(path, ignored) == 0) {
        if (error) *error = NSPersistentStoreEmptyFileError(path);
        return false;
    }
    auto guard = persistentStoreCoordinator_->lock();
    auto store = persistentStoreCoordinator_->addPersistentStoreWithType(NSSQLiteStoreType, "", path, Value(), &failure);
    // Damaged pages do not stop a file from opening; only reading them fails,
    // so the whole file is checked now rather than found out query by query.
    if (store && !store->checkIntegrity(&failure)) {
        // A store that opened but failed its check is removed again, leaving the coordinator
        // without it before a rebuild or the fallback.
        persistentStoreCoordinator_->removePersistentStore(store);
        store.reset();
    }
    if (store) return true;
    if (error) *error = failure;
    return false;
}

bool SYCoreController::rebuildStoreFromSeed(const std::shared_ptr<NSError>& failure) {
    const std::string path = storePath();
    // The damaged files are moved away first, so createEditableCopyOfDatabaseIfNeeded() finds no
    // store and copies the seed. The log line is written whether or not the rebuild worked.
    const std::string aside = NSPersistentStoreMoveDamagedFilesAside(path);
    const bool rebuilt = createEditableCopyOfDatabaseIfNeeded() && openStoreAt(path);
    NSLog(fmt::format("Sharely : the service catalogue {} is damaged ({}); moved it to {} and {}", path,
                      failure ? failure->localizedDescription() : std::string("unknown error"), aside,
                      rebuilt ? "rebuilt it from the seed" : "could not rebuild it there"));
    return rebuilt;
}

void SYCoreController::openFallbackStore() {
    // The caches folder cannot hold the store: keep this run's catalogue in
    // the temporary folder, or in memory as the last resort.
    std::string temporaryPath = NSTemporaryDirectory();
    // A slash is added unless one is already there: "/tmp" becomes "/tmp/SHARELY.db". Files left
    // from an earlier run are removed so this run starts from the seed.
    if (temporaryPath.empty() || temporaryPath.back() != '/') temporaryPath += '/';
    temporaryPath += kStoreFileName;
    removeStoreFiles(temporaryPath);
    auto files = NSFileManager::defaultManager();
    if (files->fileExistsAtPath(seedPath()) && files->copyItemAtPath(seedPath(), temporaryPath) &&
        openStoreAt(temporaryPath)) {
        return;
    }
    NSLog("Sharely : the service catalogue is kept in memory for this run");
    // The in-memory store starts with no services.
    persistentStoreCoordinator_->addPersistentStoreWithType(NSInMemoryStoreType, "", "", Value());
}

// Built once. It tries the caches store first, then a rebuild when the open reported an error,
// then the fallback; every path returns the same coordinator.
const NSPersistentStoreCoordinatorPtr& SYCoreController::persistentStoreCoordinator() {
    if (persistentStoreCoordinator_) return persistentStoreCoordinator_;
    persistentStoreCoordinator_ = std::make_shared<NSPersistentStoreCoordinator>(managedObjectModel());
    std::shared_ptr<NSError> failure;
    // failure stays null when the seed copy fails before any open. That case skips the rebuild and
    // goes straight to the fallback.
    if (createEditableCopyOfDatabaseIfNeeded() && openStoreAt(storePath(), &failure)) return persistentStoreCoordinator_;
    // A damaged or foreign file is only a cache: set it aside and start again from the seed.
    if (failure && rebuildStoreFromSeed(failure)) return persistentStoreCoordinator_;
    openFallbackStore();
    return persistentStoreCoordinator_;
}

bool SYCoreController::recoverFromDamagedStore(const std::shared_ptr<NSError>& failure) {
    // Nothing changes and false is returned when no coordinator exists yet, when the error is not
    // damage, or when the open store is not the caches file.
    if (!persistentStoreCoordinator_ || !NSPersistentStoreErrorIsDamage(failure)) return false;
    std::lock_guard lock(classLock());
    {
        auto guard = persistentStoreCoordinator_->lock();
        auto store = persistentStoreCoordinator_->store();
        // Only the file in the caches folder is repaired; a fallback store lives for this run only.
        if (!store || store->path() != storePath()) return false;
        // Closed before it is moved, so its connection writes nothing beside the fresh file.
        persistentStoreCoordinator_->removePersistentStore(store);
    }
    // Even when the rebuild fails, a store is still opened, in the temporary folder or in memory,
    // so true is returned for every case that reaches this point.
    if (!rebuildStoreFromSeed(failure)) openFallbackStore();
    // Objects read from the damaged file mean nothing in the fresh one.
    managedObjectContext_ = std::make_shared<NSManagedObjectContext>();
    managedObjectContext_->setPersistentStoreCoordinator(persistentStoreCoordinator_);
    return true;
}

// Created on first use, on top of the coordinator; callers still check for null before using it.
const NSManagedObjectContextPtr& SYCoreController::managedObjectContext() {
    if (managedObjectContext_) return managedObjectContext_;
    if (auto coordinator = persistentStoreCoordinator()) {
        managedObjectContext_ = std::make_shared<NSManagedObjectContext>();
        managedObjectContext_->setPersistentStoreCoordinator(coordinator);
    }
    return managedObjectContext_;
}

void SYCoreController::managedObjectContextSave() {
    // Holding the class lock makes saves run one at a time and keeps them apart from recovery
    // started by a query.
    std::lock_guard lock(classLock());
    const auto& context = managedObjectContext();
    std::shared_ptr<NSError> error;
    if (!context || context->save(&error)) return;
    // A damaged file is set aside and rebuilt; the changes of this save are
    // lost with it, as the catalogue is a cache.
    if (!recoverFromDamagedStore(error)) NSLog("Sharely : ERROR");
}

// Only changes from other contexts are merged: the core's own saves are recognised by comparing
// the notification's object with its context.
void SYCoreController::managedObjectContextDidSave(const NSNotification& notification) {
    const auto& context = managedObjectContext();
    if (!context || notification.object().get() == context.get()) return;
    context->mergeChangesFromContextDidSaveNotification(notification);
}

std::optional<Value> SYCoreController::getAllServices() {
    // Each service becomes a dictionary, in ascending Name order. For example, three stored
    // services give an array of three dictionaries, while an empty catalogue gives nullopt rather
    // than an empty array.
    auto core = sharedInstance();
    auto fetch = [&](std::shared_ptr<NSError>* error) -> std::optional<std::vector<NSManagedObjectPtr>> {
        // The context is fetched inside the lambda because recovery replaces managedObjectContext_
        // between the two attempts.
        const auto& context = core->managedObjectContext();
        if (!context) return std::nullopt;
        NSFetchRequest request;
        request.setEntity(NSEntityDescription::entityForName("Service", context));
        request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("Name", true)});
        return context->executeFetchRequest(request, error);
    };
    std::shared_ptr<NSError> error;
    auto services = fetch(&error);
    // A query that finds the file damaged: rebuild it and ask the fresh one.
    if (!services && core->recoverFromDamagedStore(error)) services = fetch(nullptr);
    if (!services || services->empty()) return std::nullopt;
    Value list = Value::array();
    for (const auto& service : *services) {
        list.append(Value::dictionary({{"Name", service->valueForKey("Name")},
                                       {"ServiceCode", service->valueForKey("Code")},
                                       {"ImageData", service->valueForKey("Image")}}));
    }
    return list;
}

// Unknown codes are skipped. Each known service is marked blacklisted and loses its favourite
// entry, and a single save afterwards covers all of them.
void SYCoreController::setBlackListedServices(const std::vector<std::string>& codes) {
    const auto& context = managedObjectContext();
    if (!context) return;
    for (const auto& code : codes) {
        auto service = SYAllServicesViewController::serviceObjectForCode(code, context);
        if (!service) continue;
        service->setValue(true, "IsBlackListed");
        if (auto favourite = service->objectForKey("FavouriteItem")) context->deleteObject(favourite);
    }
    managedObjectContextSave();
}

// Replaces the favourites wholesale: all are deleted, then the given codes are added in order.
// This method makes no save of its own.
void SYCoreController::setFavouriteMenuServices(const std::vector<std::string>& codes) {
    SYFavouriteListViewController::deleteAllFavouriteMenuItems();
    const auto& context = managedObjectContext();
    for (const auto& code : codes) SYFavouriteListViewController::addService(code, context);
}
