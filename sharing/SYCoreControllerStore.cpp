// The service catalogue store of SYCoreController: model, file, context,
// saving and the catalogue-wide queries.
#include <fmt/format.h>

#include "platform/coredata/NSAttributeDescription.h"
#include "platform/coredata/NSFetchRequest.h"
#include "platform/coredata/NSPersistentStore.h"
#include "platform/coredata/NSRelationshipDescription.h"
#include "platform/coredata/NSSortDescriptor.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotification.h"
#include "platform/foundation/NSPathUtilities.h"
#include "sharing/SYAllServicesViewController.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYFavouriteListViewController.h"

namespace {

constexpr const char* kStoreFileName = "SHARELY.db";

NSAttributeDescriptionPtr attribute(const char* name, NSAttributeType type, bool optional = true,
                                    Value defaultValue = Value()) {
    auto description = NSAttributeDescription::attributeWithName(name, type, optional);
    description->setDefaultValue(std::move(defaultValue));
    return description;
}

std::shared_ptr<NSRelationshipDescription> toOne(const char* name, NSDeleteRule rule) {
    auto relationship = std::make_shared<NSRelationshipDescription>();
    relationship->setName(name);
    relationship->setOptional(true);
    relationship->setMinCount(1);
    relationship->setMaxCount(1);
    relationship->setDeleteRule(rule);
    return relationship;
}

void removeStoreFiles(const std::string& path) {
    auto files = NSFileManager::defaultManager();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const std::string file = path + suffix;
        if (files->fileExistsAtPath(file)) files->removeItemAtPath(file);
    }
}

}  // namespace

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

NSEntityDescriptionPtr SYCoreController::favouriteEntity() {
    auto entity = NSEntityDescription::entityWithName("Favourite");
    entity->setProperties({attribute("UserOrder", NSInteger32AttributeType, false)});
    return entity;
}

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
    return paths.empty() ? NSTemporaryDirectory() : paths.back();
}

std::string SYCoreController::storePath() { return applicationCacheDirectory() + "/" + kStoreFileName; }

std::string SYCoreController::seedPath() {
    return NSBundle::mainBundle()->resourcePath() + "/SYResources.bundle/" + kStoreFileName;
}

bool SYCoreController::createEditableCopyOfDatabaseIfNeeded() {
    auto files = NSFileManager::defaultManager();
    const std::string path = storePath();
    if (files->fileExistsAtPath(path) || !files->fileExistsAtPath(seedPath())) return true;
    files->createDirectoryAtPath(applicationCacheDirectory(), true);
    // Copied beside the store and moved into place, so that a copy cut short
    // never passes for a store.
    const std::string partial = path + ".copying";
    removeStoreFiles(partial);
    std::shared_ptr<NSError> error;
    if (files->copyItemAtPath(seedPath(), partial, &error) && files->moveItemAtPath(partial, path, &error)) return true;
    removeStoreFiles(partial);
    NSLog(fmt::format("Failed to create writable database file with message : '{}'.",
                      error ? error->localizedDescription() : std::string("unknown error")));
    removeStoreFiles(path);
    return false;
}

bool SYCoreController::openStoreAt(const std::string& path) {
    std::shared_ptr<NSError> error;
    if (persistentStoreCoordinator_->addPersistentStoreWithType(NSSQLiteStoreType, "", path, Value(), &error)) {
        return true;
    }
    NSLog(fmt::format("Unresolved error {}, {}", error ? error->description() : std::string("(null)"),
                      error ? error->userInfo().description() : std::string("(null)")));
    return false;
}

const NSPersistentStoreCoordinatorPtr& SYCoreController::persistentStoreCoordinator() {
    if (persistentStoreCoordinator_) return persistentStoreCoordinator_;
    persistentStoreCoordinator_ = std::make_shared<NSPersistentStoreCoordinator>(managedObjectModel());
    const std::string path = storePath();
    if (createEditableCopyOfDatabaseIfNeeded() && openStoreAt(path)) return persistentStoreCoordinator_;

    // A damaged or foreign file is only a cache: start again from the seed.
    NSLog("Sharely : rebuilding the service catalogue from its seed");
    removeStoreFiles(path);
    if (createEditableCopyOfDatabaseIfNeeded() && openStoreAt(path)) return persistentStoreCoordinator_;

    // The caches folder cannot hold the store: keep this run's catalogue in
    // the temporary folder, or in memory as the last resort.
    std::string temporaryPath = NSTemporaryDirectory();
    if (temporaryPath.empty() || temporaryPath.back() != '/') temporaryPath += '/';
    temporaryPath += kStoreFileName;
    removeStoreFiles(temporaryPath);
    auto files = NSFileManager::defaultManager();
    if (files->fileExistsAtPath(seedPath()) && files->copyItemAtPath(seedPath(), temporaryPath) &&
        openStoreAt(temporaryPath)) {
        return persistentStoreCoordinator_;
    }
    NSLog("Sharely : the service catalogue is kept in memory for this run");
    persistentStoreCoordinator_->addPersistentStoreWithType(NSInMemoryStoreType, "", "", Value());
    return persistentStoreCoordinator_;
}

const NSManagedObjectContextPtr& SYCoreController::managedObjectContext() {
    if (managedObjectContext_) return managedObjectContext_;
    if (auto coordinator = persistentStoreCoordinator()) {
        managedObjectContext_ = std::make_shared<NSManagedObjectContext>();
        managedObjectContext_->setPersistentStoreCoordinator(coordinator);
    }
    return managedObjectContext_;
}

void SYCoreController::managedObjectContextSave() {
    std::lock_guard lock(classLock());
    const auto& context = managedObjectContext();
    std::shared_ptr<NSError> error;
    if (context && !context->save(&error)) NSLog("Sharely : ERROR");
}

void SYCoreController::managedObjectContextDidSave(const NSNotification& notification) {
    const auto& context = managedObjectContext();
    if (!context || notification.object().get() == context.get()) return;
    context->mergeChangesFromContextDidSaveNotification(notification);
}

std::optional<Value> SYCoreController::getAllServices() {
    const auto& context = sharedInstance()->managedObjectContext();
    if (!context) return std::nullopt;
    NSFetchRequest request;
    request.setEntity(NSEntityDescription::entityForName("Service", context));
    request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("Name", true)});
    auto services = context->executeFetchRequest(request);
    if (!services || services->empty()) return std::nullopt;
    Value list = Value::array();
    for (const auto& service : *services) {
        list.append(Value::dictionary({{"Name", service->valueForKey("Name")},
                                       {"ServiceCode", service->valueForKey("Code")},
                                       {"ImageData", service->valueForKey("Image")}}));
    }
    return list;
}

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

void SYCoreController::setFavouriteMenuServices(const std::vector<std::string>& codes) {
    SYFavouriteListViewController::deleteAllFavouriteMenuItems();
    const auto& context = managedObjectContext();
    for (const auto& code : codes) SYFavouriteListViewController::addService(code, context);
}
