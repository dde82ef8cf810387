/*
 * Runs the analytics store: a persistent store coordinator over an SQLite file or memory, one
 * managed object context per thread, and fetch, insert, delete and save wrappers for hits and
 * properties. create builds the model from the two entity descriptions and opens the coordinator;
 * if opening finds a damaged file, it moves the file aside and opens once more. Every operation
 * first gets the calling thread's context from contextForThread, which also registers the store
 * with a thread_local releaser so the context is dropped when the thread ends. When an operation
 * reports a damaged file, noteFailure takes the coordinator and contexts out under mutex_, closes
 * and moves the file, opens a fresh coordinator and calls didReplaceDamagedStore. Exceptions from
 * the store layer are caught and logged, and errors come back through the optional NSError
 * out-pointer.
 */
#include "analytics/MTDataStore.h"

#include <exception>

#include "analytics/MTLog.h"
#include "platform/coredata/CoreDataErrors.h"
#include "platform/coredata/NSPersistentStore.h"
#include "platform/coredata/NSPersistentStoreCoordinator.h"
#include "platform/coredata/PersistentStoreDamage.h"

namespace {

// The generic failure, used when the store layer throws or gives no error of its own: code
// NSPersistentStoreOperationError in the SQLite domain.
std::shared_ptr<NSError> storeOperationError() {
    return NSError::errorWithDomain(NSSQLiteErrorDomain, NSPersistentStoreOperationError);
}

// Text for log lines; a missing error prints as "(null)".
std::string describe(const std::shared_ptr<NSError>& error) { return error ? error->description() : "(null)"; }

// Releases, when its thread ends, the contexts that stores made for it.
struct ThreadContextReleaser {
    // Held weakly, so a thread's list never keeps a store alive; expired entries are skipped here
    // and pruned in contextForThread.
    std::vector<std::weak_ptr<MTDataStore>> stores;
    // Runs when the thread's thread_local objects are destroyed, and drops this thread's context
    // from each store that is still alive.
    ~ThreadContextReleaser() {
        for (auto& weak : stores)
            if (auto store = weak.lock()) store->releaseContextForCurrentThread();
    }
};
// One instance per thread; its destructor is what ties the release of a context to the end of its
// thread.
thread_local ThreadContextReleaser threadContextReleaser;

}  // namespace

// Builds the model from the hit and property entities, then opens the coordinator. A failure to
// open only leaves coordinator_ null and fills *error.
std::shared_ptr<MTDataStore> MTDataStore::create(const std::optional<std::string>& path,
                                                 std::shared_ptr<NSError>* error) {
    auto store = std::make_shared<MTDataStore>();
    store->path_ = path;
    store->hitEntity_ = MTHit::entityDescription();
    store->propertyEntity_ = MTProperty::entityDescription();
    store->model_ = std::make_shared<NSManagedObjectModel>();
    store->model_->setEntities({store->hitEntity_, store->propertyEntity_});
    // The return value is ignored here; the factories below check coordinator() instead.
    store->openPersistentStore(error);
    return store;
}

// Example: a path whose file can neither be opened nor recovered yields nullptr, with *error set
// by openPersistentStore.
std::shared_ptr<MTDataStore> MTDataStore::dataStoreWithPath(const std::string& path, std::shared_ptr<NSError>* error) {
    auto store = create(path, error);
    return store->coordinator() ? store : nullptr;
}

// Same as above, but with no file, so damage recovery never applies because path_ is empty.
std::shared_ptr<MTDataStore> MTDataStore::inMemoryDataStoreWithError(std::shared_ptr<NSError>* error) {
    auto store = create(std::nullopt, error);
    return store->coordinator() ? store : nullptr;
}

MTDataStore::~MTDataStore() {
    std::lock_guard<std::mutex> lock(mutex_);
    contexts_.clear();
}

// Copied under the lock because noteFailure may swap the coordinator on another thread.
NSPersistentStoreCoordinatorPtr MTDataStore::coordinator() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return coordinator_;
}

bool MTDataStore::isDamagedStoreError(const std::shared_ptr<NSError>& error) {
    return NSPersistentStoreErrorIsDamage(error);
}

// An in-memory store gets an empty configuration and URL. A thrown exception is logged and turned
// into the generic operation error.
NSPersistentStoreCoordinatorPtr MTDataStore::openCoordinator(std::shared_ptr<NSError>* error) {
    try {
        auto coordinator = std::make_shared<NSPersistentStoreCoordinator>(model_);
        auto added = path_ ? coordinator->addPersistentStoreWithType(NSSQLiteStoreType, "", *path_, Value(), error)
                           : coordinator->addPersistentStoreWithType(NSInMemoryStoreType, "", "", Value(), error);
        // When adding the store fails, *error holds whatever addPersistentStoreWithType reported.
        return added ? coordinator : nullptr;
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in persistent store coordinator creation: {}", exception.what());
        if (error) *error = storeOperationError();
        return nullptr;
    }
}

bool MTDataStore::openPersistentStore(std::shared_ptr<NSError>* error) {
    std::shared_ptr<NSError> failure;
    auto coordinator = openCoordinator(&failure);
    // Recovery is tried once, and only for a file-backed store whose first failure counts as
    // damage; any other failure is final.
    if (!coordinator && path_ && isDamagedStoreError(failure)) {
        // A file that can never be opened would switch analytics off at every
        // start: keep it aside and begin again with an empty queue.
        const std::string aside = moveDamagedStoreAside();
        std::shared_ptr<NSError> freshFailure;
        // If the fresh file also fails, its error replaces the first one in the log and in *error.
        coordinator = openCoordinator(&freshFailure);
        if (coordinator) MT_LOG_ERROR("Store {} is damaged ({}); moved it to {} and made a fresh one", *path_,
                                      describe(failure), aside);
        else failure = freshFailure;
    }
    // Opening runs without mutex_; only the result is published under it.
    std::lock_guard<std::mutex> lock(mutex_);
    coordinator_ = coordinator;
    if (coordinator) return true;
    if (failure) {
        if (path_) MT_LOG_ERROR("Error opening database with path {}: {}", *path_, describe(failure));
        else MT_LOG_ERROR("Error opening in-memory database: {}", describe(failure));
    }
    // Example: when the layer fails without giving an error, the caller still receives the generic
    // operation error, so *error is not left empty on failure.
    if (error) *error = failure ? failure : storeOperationError();
    return false;
}

// Precondition: path_ is set; both callers check it before calling.
std::string MTDataStore::moveDamagedStoreAside() { return NSPersistentStoreMoveDamagedFilesAside(*path_); }

void MTDataStore::noteFailure(const std::shared_ptr<NSError>& failure) {
    // Only file-backed stores and damage errors lead to a replacement. The atomic exchange lets
    // one caller replace at a time, while any concurrent caller returns at once.
    if (!path_ || !isDamagedStoreError(failure) || replacing_.exchange(true)) return;
    NSPersistentStoreCoordinatorPtr damaged;
    std::map<std::thread::id, std::shared_ptr<NSManagedObjectContext>> contexts;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Coordinator and contexts are taken out under the lock, so other threads get no context
        // and the generic error until the fresh coordinator is published.
        damaged = std::move(coordinator_);
        contexts = std::move(contexts_);
        // Clearing after the move leaves the member in a known empty state.
        contexts_.clear();
    }
    // The old contexts are destroyed outside mutex_ and before the damaged store is removed.
    contexts.clear();
    if (damaged) {
        // Close the damaged file before it is renamed: an open connection
        // would otherwise write its journal next to the fresh file.
        auto guard = damaged->lock();
        if (auto store = damaged->store()) damaged->removePersistentStore(store);
    }
    const std::string aside = moveDamagedStoreAside();
    std::shared_ptr<NSError> freshFailure;
    // If the fresh file cannot be opened either, coordinator_ becomes null and later operations
    // fail with the generic operation error.
    auto fresh = openCoordinator(&freshFailure);
    if (fresh) MT_LOG_ERROR("Store {} is damaged ({}); moved it to {} and made a fresh one", *path_,
                            describe(failure), aside);
    else MT_LOG_ERROR("Error opening database with path {}: {}", *path_, describe(freshFailure));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        coordinator_ = fresh;
    }
    // Runs on the thread that met the damage, outside mutex_, and only when a fresh coordinator
    // exists.
    if (fresh && didReplaceDamagedStore) didReplaceDamagedStore();
    // Cleared last, so a damage report that arrives during the callback does not start a second
    // replacement.
    replacing_ = false;
}

// Looks up the calling thread's context under mutex_; on first use it creates one bound to the
// current coordinator.
std::shared_ptr<NSManagedObjectContext> MTDataStore::contextForThread(std::shared_ptr<NSError>* error) {
    const auto thread = std::this_thread::get_id();
    std::shared_ptr<NSManagedObjectContext> context;
    std::size_t contexts = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!coordinator_) {
            if (error) *error = storeOperationError();
            return nullptr;
        }
        auto found = contexts_.find(thread);
        // A context made before a replacement is never returned, because noteFailure empties
        // contexts_.
        if (found != contexts_.end()) return found->second;
        context = std::make_shared<NSManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator_);
        contexts_[thread] = context;
        // Counted while still locked, and the count includes the new context.
        contexts = contexts_.size();
    }
    auto& stores = threadContextReleaser.stores;
    std::erase_if(stores, [](const std::weak_ptr<MTDataStore>& weak) { return weak.expired(); });
    // Registration happens only when a context is made, so a thread whose context was released
    // registers again on its next use; expired stores are pruned first.
    stores.push_back(sharedFromThis<MTDataStore>());
    // Example: the main thread holds a context and a worker makes a second one, so the count is 2
    // and the warning is logged.
    if (contexts >= 2) MT_LOG_DEBUG("Warning: more than one thread accessing data store. Unexpected behavior may occur.");
    return context;
}

// Does nothing when the calling thread has no context.
void MTDataStore::releaseContextForCurrentThread() {
    std::shared_ptr<NSManagedObjectContext> released;
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = contexts_.find(std::this_thread::get_id());
    if (found == contexts_.end()) return;
    // released is declared before the lock guard, so the context is destroyed after mutex_ is
    // unlocked.
    released = std::move(found->second);
    contexts_.erase(found);
}

// Counts through a fetch request on the entity's name. -1 covers four cases: no context, a null
// entity, a count error and an exception.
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
        // A damaged file is replaced here, after *error is set; the count still reports -1.
        noteFailure(failure);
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
        // Sorted by timestamp ascending, so with a limit of 1 the oldest hit comes back.
        request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("timestamp", true)});
        request->setFetchLimit(limit);
        std::shared_ptr<NSError> failure;
        auto objects = context->executeFetchRequest(*request, &failure);
        if (!objects) {
            MT_LOG_ERROR("Failed to query hits: {}", describe(failure));
            if (error) *error = failure;
            noteFailure(failure);
            return std::nullopt;
        }
        std::vector<std::shared_ptr<MTHit>> hits;
        // Fetched objects that are not MTHit are dropped without a log line.
        for (const auto& object : *objects)
            if (auto hit = std::dynamic_pointer_cast<MTHit>(object)) hits.push_back(hit);
        return hits;
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in hit fetch: {}", exception.what());
        return std::nullopt;
    }
}

// Inserted only into this thread's context; the hit reaches the file on the next successful save
// on the same thread.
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
        // Matches the name attribute exactly against the given text.
        request->setPredicate(NSPredicate::predicateWithFormat("%K == %@", {"name", name}));
        std::shared_ptr<NSError> failure;
        found = context->executeFetchRequest(*request, &failure);
        if (!found) {
            MT_LOG_ERROR("Failed to query property {}: {}", name, describe(failure));
            if (error) *error = failure;
            noteFailure(failure);
            return nullptr;
        }
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in property fetch: {}", exception.what());
        if (error) *error = storeOperationError();
        return nullptr;
    }
    // Exactly one match is returned. Several matches are only logged, and nothing is created in
    // that case, so duplicates are not multiplied.
    if (found->size() == 1) return std::dynamic_pointer_cast<MTProperty>(found->front());
    if (found->size() > 1) {
        MT_LOG_ERROR("Found {} properties named {}", found->size(), name);
        return nullptr;
    }
    // Example: a missing name with createIfNeeded false returns nullptr and leaves *error
    // untouched.
    if (!createIfNeeded) return nullptr;
    try {
        auto property = std::dynamic_pointer_cast<MTProperty>(
            NSEntityDescription::insertNewObjectForEntityForName(propertyEntity_->name(), context));
        // The new property gets mtVersion and its name; the caller sets its value before saving.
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

// Returns every property, in no requested order; objects that are not MTProperty are dropped.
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
            noteFailure(failure);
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

// Uses the calling thread's context, which must be the one the object was fetched on.
void MTDataStore::deleteObject(const NSManagedObjectPtr& object) {
    auto context = contextForThread();
    if (!context || !object) return;
    // An object of a replaced store went with its file.
    auto owner = object->managedObjectContext();
    // An object that has no context at all still goes on to deleteObject.
    if (owner && owner->persistentStoreCoordinator() != context->persistentStoreCoordinator()) return;
    try {
        context->deleteObject(object);
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in hit deletion: {}", exception.what());
    }
}

// Each object is handled on its own; one that is skipped or throws does not stop the rest.
void MTDataStore::deleteObjects(const std::vector<NSManagedObjectPtr>& objects) {
    for (const auto& object : objects) deleteObject(object);
}

bool MTDataStore::deleteAll(const NSEntityDescriptionPtr& entity, std::shared_ptr<NSError>* error) {
    auto context = contextForThread(error);
    if (!context || !entity) return false;
    std::optional<std::vector<NSManagedObjectPtr>> objects;
    try {
        auto request = NSFetchRequest::fetchRequestWithEntityName(entity->name());
        // Only object identities are fetched, since the objects are deleted and never read.
        request->setIncludesPropertyValues(false);
        std::shared_ptr<NSError> failure;
        objects = context->executeFetchRequest(*request, &failure);
        if (!objects) {
            MT_LOG_ERROR("Failed to fetch {} objects for deletion: {}", entity->name(), describe(failure));
            if (error) *error = failure;
            noteFailure(failure);
            return false;
        }
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in entity fetch for deletion: {}", exception.what());
        if (error) *error = storeOperationError();
        return false;
    }
    try {
        // Deletions are only marked in the context; the caller's save writes them to the file.
        for (const auto& object : *objects) context->deleteObject(object);
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in entity deletion: {}", exception.what());
        if (error) *error = storeOperationError();
        return false;
    }
    return true;
}

// Returns false when there is no context, so callers skip saving.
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

// Saves only the calling thread's context.
bool MTDataStore::save(std::shared_ptr<NSError>* error) {
    auto context = contextForThread(error);
    if (!context) return false;
    std::shared_ptr<NSError> failure;
    try {
        if (context->save(&failure)) return true;
    } catch (const std::exception& exception) {
        MT_LOG_ERROR("Exception raised in save: {}", exception.what());
        failure = storeOperationError();
    }
    // Changes that did not reach the file are undone, so that counts and
    // fetches answer what the file holds, here and after a restart.
    context->rollback();
    // *error is filled before noteFailure may replace the file, so the caller can still recognise
    // the damage error.
    if (error) *error = failure;
    noteFailure(failure);
    return false;
}
