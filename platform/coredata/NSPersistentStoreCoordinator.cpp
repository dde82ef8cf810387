/*
 * Opens at most one store for a validated model and hands it out under a recursive lock. Every
 * public method takes lock() first, so adding, removing and reading the store never interleave;
 * because the mutex is recursive, a caller already holding lock() can still call store() or
 * persistentStores(). Opening problems become NSError values in the Cocoa domain through
 * operationError, set only when the caller passed an error pointer.
 */
#include "platform/coredata/NSPersistentStoreCoordinator.h"

#include "platform/coredata/CoreDataErrors.h"
#include "platform/coredata/NSPersistentStore.h"
#include "platform/coredata/SQLiteStore.h"
#include "platform/foundation/NSException.h"

namespace {
// Wraps a message as an NSCocoaErrorDomain error whose localized description is that message.
std::shared_ptr<NSError> operationError(long code, const std::string& message) {
    return NSError::errorWithDomain(NSCocoaErrorDomain, code,
                                    Value::dictionary({{NSLocalizedDescriptionKey, message}}));
}
}  // namespace

NSPersistentStoreCoordinator::NSPersistentStoreCoordinator(NSManagedObjectModelPtr model) : model_(std::move(model)) {
    // Validating here means a coordinator never exists on a model validate() rejects; both
    // failures raise rather than return an error.
    if (!model_) throw NSException(NSInvalidArgumentException, "A coordinator needs a managed object model.");
    model_->validate();
}

NSPersistentStoreCoordinator::~NSPersistentStoreCoordinator() = default;

std::shared_ptr<NSPersistentStore> NSPersistentStoreCoordinator::addPersistentStoreWithType(
    const std::string& type, const std::string& configuration, const std::string& path, const Value& options,
    std::shared_ptr<NSError>* error) {
    auto guard = lock();
    // The one-store rule is checked first, so a second add fails even with otherwise valid
    // arguments.
    if (store_) {
        if (error) *error = operationError(NSPersistentStoreOperationError, "The coordinator already has a store.");
        return nullptr;
    }
    // Any non-empty configuration name or any options entry is refused.
    if (!configuration.empty() || options.count() > 0) {
        if (error)
            *error = operationError(NSPersistentStoreOperationError,
                                    "Store configurations and options are not supported.");
        return nullptr;
    }
    std::string file;
    if (type == NSSQLiteStoreType) {
        if (path.empty()) {
            if (error) *error = operationError(NSPersistentStoreOperationError, "An SQLite store needs a file path.");
            return nullptr;
        }
        file = path;
    } else if (type == NSInMemoryStoreType) {
        // The in-memory store goes through the same SQLiteStore backend, opened under the name
        // ":memory:".
        file = ":memory:";
    } else {
        if (error) *error = operationError(NSPersistentStoreInvalidTypeError, "Unknown store type " + type + ".");
        return nullptr;
    }
    // The error pointer goes to open unchanged; when open yields no backend, nothing is kept and
    // store_ stays empty.
    auto backend = SQLiteStore::open(file, *model_, error);
    if (!backend) return nullptr;
    // The store records the caller's path only for SQLite; a memory store's path() is empty.
    store_ = std::make_shared<NSPersistentStore>(type, type == NSSQLiteStoreType ? path : std::string(),
                                                 std::move(backend));
    return store_;
}

bool NSPersistentStoreCoordinator::removePersistentStore(const std::shared_ptr<NSPersistentStore>& store,
                                                         std::shared_ptr<NSError>* error) {
    auto guard = lock();
    // Only the very store this coordinator holds can be removed; a null pointer or a store of
    // another coordinator fails.
    if (!store || store != store_) {
        if (error) *error = operationError(NSPersistentStoreOperationError, "The store is not in this coordinator.");
        return false;
    }
    // This drops only the coordinator's reference; callers still holding the pointer keep the
    // store object alive.
    store_.reset();
    return true;
}

std::vector<std::shared_ptr<NSPersistentStore>> NSPersistentStoreCoordinator::persistentStores() const {
    auto guard = lock();
    if (!store_) return {};
    return {store_};
}

std::shared_ptr<NSPersistentStore> NSPersistentStoreCoordinator::store() const {
    auto guard = lock();
    return store_;
}
