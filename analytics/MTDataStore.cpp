#include "analytics/MTDataStore.h"

#include <exception>

#include "analytics/MTLog.h"
#include "platform/coredata/CoreDataErrors.h"
#include "platform/coredata/NSPersistentStore.h"

namespace {

std::shared_ptr<NSError> storeOperationError() {
    return NSError::errorWithDomain(NSSQLiteErrorDomain, NSPersistentStoreOperationError);
}

std::string describe(const std::shared_ptr<NSError>& error) { return error ? error->description() : "(null)"; }

// Releases, when its thread ends, the contexts that stores made for it.
struct ThreadContextReleaser {
    std::vector<std::weak_ptr<MTDataStore>> stores;
    ~ThreadContextReleaser() {
        for (auto& weak : stores)
            if (auto store = weak.lock()) store->releaseContextForCurrentThread();
    }
};
thread_local ThreadContextReleaser threadContextReleaser;

}  // namespace

std::shared_ptr<MTDataStore> MTDataStore::create(const std::optional<std::string>& path,
                                                 std::shared_ptr<NSError>* error) {
    auto store = std::make_shared<MTDataStore>();
    store->path_ = path;
    store->hitEntity_ = MTHit::entityDescription();
    store->propertyEntity_ = MTProperty::entityDescription();
    store->model_ = std::make_shared<NSManagedObjectModel>();
    store->model_->setEntities({store->hitEntity_, store->propertyEntity_});
    store->openPersistentStore(error);
    return store;
}

std::shared_ptr<MTDataStore> MTDataStore::dataStoreWithPath(const std::string& path, std::shared_ptr<NSError>* error) {
    auto store = create(path, error);
    return store->coordinator_ ? store : nullptr;
}

std::shared_ptr<MTDataStore> MTDataStore::inMemoryDataStoreWithError(std::shared_ptr<NSError>* error) {
    auto store = create(std::nullopt, error);
    return store->coordinator_ ? store : nullptr;
}

MTDataStore::~MTDataStore() {
    std::lock_guard<std::mutex> lock(contextsMutex_);
    contexts_.clear();
}

bool MTDataStore::openPersistentStore(std::shared_ptr<NSError>* error) {
    try {
        coordinator_ = std::make_shared<NSPersistentStoreCoordinator>(model_);
        std::shared_ptr<NSError> failure;
        auto added = path_ ? coordinator_->addPersistentStoreWithType(NSSQLiteStoreType, "", *path_, Value(), &failure)
                           : coordinator_->addPersistentStoreWithType(NSInMemoryStoreType, "", "", Value(), &failure);
        if (added) return true;
        if (path_) MT_LOG_ERROR("Error opening database with path {}: {}", *path_, describe(failure));
        else MT_LOG_ERROR("Error opening in-memory database: {}", describe(failure));
        if (error) *error = failure;
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in persistent store coordinator creation: {}", exception.what());
        if (error) *error = storeOperationError();
    }
    coordinator_.reset();
    return false;
}

std::shared_ptr<NSManagedObjectContext> MTDataStore::contextForThread(std::shared_ptr<NSError>* error) {
    if (!coordinator_) {
        if (error) *error = storeOperationError();
        return nullptr;
    }
    const auto thread = std::this_thread::get_id();
    std::shared_ptr<NSManagedObjectContext> context;
    std::size_t contexts = 0;
    {
        std::lock_guard<std::mutex> lock(contextsMutex_);
        auto found = contexts_.find(thread);
        if (found != contexts_.end()) return found->second;
        context = std::make_shared<NSManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator_);
        contexts_[thread] = context;
        contexts = contexts_.size();
    }
    auto& stores = threadContextReleaser.stores;
    std::erase_if(stores, [](const std::weak_ptr<MTDataStore>& weak) { return weak.expired(); });
    stores.push_back(sharedFromThis<MTDataStore>());
    if (contexts >= 2) MT_LOG_DEBUG("Warning: more than one thread accessing data store. Unexpected behavior may occur.");
    return context;
}

void MTDataStore::releaseContextForCurrentThread() {
    std::shared_ptr<NSManagedObjectContext> released;
    std::lock_guard<std::mutex> lock(contextsMutex_);
    auto found = contexts_.find(std::this_thread::get_id());
    if (found == contexts_.end()) return;
    released = std::move(found->second);
    contexts_.erase(found);
}

int64_t MTDataStore::entityCount(const NSEntityDescriptionPtr& entity, std::shared_ptr<NSError>* error) {
    auto context = contextForThread(error);
    if (!context || !entity) return -1;
    try {
        auto request = NSFetchRequest::fetchRequestWithEntityName(entity->name());
        std::shared_ptr<NSError> failure;
        auto count = context->countForFetchRequest(*request, &failure);
        if (count) return static_cast<int64_t>(*count);
        MT_LOG_ERROR("Failed to count {} entity: {}", entity->name(), describe(failure));
        if (error) *error = failure;
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in fetch count: {}", exception.what());
    }
    return -1;
}

std::optional<std::vector<std::shared_ptr<MTHit>>> MTDataStore::fetchHitsWithLimit(unsigned limit,
                                                                                    std::shared_ptr<NSError>* error) {
    auto context = contextForThread(error);
    if (!context) return std::nullopt;
    try {
        auto request = NSFetchRequest::fetchRequestWithEntityName(hitEntity_->name());
        request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("timestamp", true)});
        request->setFetchLimit(limit);
        std::shared_ptr<NSError> failure;
        auto objects = context->executeFetchRequest(*request, &failure);
        if (!objects) {
            MT_LOG_ERROR("Failed to query hits: {}", describe(failure));
            if (error) *error = failure;
            return std::nullopt;
        }
        std::vector<std::shared_ptr<MTHit>> hits;
        for (const auto& object : *objects)
            if (auto hit = std::dynamic_pointer_cast<MTHit>(object)) hits.push_back(hit);
        return hits;
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in hit fetch: {}", exception.what());
        return std::nullopt;
    }
}

std::shared_ptr<MTHit> MTDataStore::addHit(std::shared_ptr<NSError>* error) {
    auto context = contextForThread(error);
    if (!context) return nullptr;
    try {
        auto hit = std::dynamic_pointer_cast<MTHit>(
            NSEntityDescription::insertNewObjectForEntityForName(hitEntity_->name(), context));
        if (hit) hit->setMtVersion(std::string(kMTLibraryVersion));
        return hit;
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in hit insertion: {}", exception.what());
        return nullptr;
    }
}

std::shared_ptr<MTProperty> MTDataStore::propertyForName(const std::string& name, bool createIfNeeded,
                                                         std::shared_ptr<NSError>* error) {
    auto context = contextForThread(error);
    if (!context) return nullptr;
    std::optional<std::vector<NSManagedObjectPtr>> found;
    try {
        auto request = NSFetchRequest::fetchRequestWithEntityName(propertyEntity_->name());
        request->setPredicate(NSPredicate::predicateWithFormat("%K == %@", {"name", name}));
        std::shared_ptr<NSError> failure;
        found = context->executeFetchRequest(*request, &failure);
        if (!found) {
            MT_LOG_ERROR("Failed to query property {}: {}", name, describe(failure));
            if (error) *error = failure;
            return nullptr;
        }
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in property fetch: {}", exception.what());
        if (error) *error = storeOperationError();
        return nullptr;
    }
    if (found->size() == 1) return std::dynamic_pointer_cast<MTProperty>(found->front());
    if (found->size() > 1) {
        MT_LOG_ERROR("Found {} properties named {}", found->size(), name);
        return nullptr;
    }
    if (!createIfNeeded) return nullptr;
    try {
        auto property = std::dynamic_pointer_cast<MTProperty>(
            NSEntityDescription::insertNewObjectForEntityForName(propertyEntity_->name(), context));
        if (property) {
            property->setMtVersion(std::string(kMTLibraryVersion));
            property->setName(name);
        }
        return property;
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in property insertion: {}", exception.what());
        if (error) *error = storeOperationError();
        return nullptr;
    }
}

std::optional<std::vector<std::shared_ptr<MTProperty>>> MTDataStore::fetchProperties(std::shared_ptr<NSError>* error) {
    auto context = contextForThread(error);
    if (!context) return std::nullopt;
    try {
        std::shared_ptr<NSError> failure;
        auto objects = context->executeFetchRequest(*NSFetchRequest::fetchRequestWithEntityName(propertyEntity_->name()),
                                                    &failure);
        if (!objects) {
            MT_LOG_ERROR("Failed to query properties: {}", describe(failure));
            if (error) *error = failure;
            return std::nullopt;
        }
        std::vector<std::shared_ptr<MTProperty>> properties;
        for (const auto& object : *objects)
            if (auto property = std::dynamic_pointer_cast<MTProperty>(object)) properties.push_back(property);
        return properties;
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in property fetch: {}", exception.what());
        return std::nullopt;
    }
}

void MTDataStore::deleteObject(const NSManagedObjectPtr& object) {
    auto context = contextForThread();
    if (!context || !object) return;
    try {
        context->deleteObject(object);
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in hit deletion: {}", exception.what());
    }
}

void MTDataStore::deleteObjects(const std::vector<NSManagedObjectPtr>& objects) {
    for (const auto& object : objects) deleteObject(object);
}

bool MTDataStore::deleteAll(const NSEntityDescriptionPtr& entity, std::shared_ptr<NSError>* error) {
    auto context = contextForThread(error);
    if (!context || !entity) return false;
    std::optional<std::vector<NSManagedObjectPtr>> objects;
    try {
        auto request = NSFetchRequest::fetchRequestWithEntityName(entity->name());
        request->setIncludesPropertyValues(false);
        std::shared_ptr<NSError> failure;
        objects = context->executeFetchRequest(*request, &failure);
        if (!objects) {
            MT_LOG_ERROR("Failed to fetch {} objects for deletion: {}", entity->name(), describe(failure));
            if (error) *error = failure;
            return false;
        }
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in entity fetch for deletion: {}", exception.what());
        if (error) *error = storeOperationError();
        return false;
    }
    try {
        for (const auto& object : *objects) context->deleteObject(object);
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in entity deletion: {}", exception.what());
        if (error) *error = storeOperationError();
        return false;
    }
    return true;
}

bool MTDataStore::hasChanges() {
    auto context = contextForThread();
    if (!context) return false;
    try {
        return context->hasChanges();
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in hasChanges: {}", exception.what());
        return false;
    }
}

bool MTDataStore::save(std::shared_ptr<NSError>* error) {
    auto context = contextForThread(error);
    if (!context) return false;
    try {
        return context->save(error);
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in save: {}", exception.what());
        return false;
    }
}
