#pragma once
// Joins a model to the store that keeps its objects. Contexts on any thread
// share one coordinator; every store access goes through its lock, so
// contexts of different threads may fetch and save at the same time.
//
// One store per coordinator: an SQLite file at a path the caller names (its
// folder must exist), or an in-memory store that lives as long as the
// coordinator. Opening failures come back as errors, never as exceptions.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/coredata/NSManagedObjectModel.h"
#include "platform/foundation/NSError.h"

class NSPersistentStore;

inline constexpr const char* NSSQLiteStoreType = "SQLite";
inline constexpr const char* NSInMemoryStoreType = "InMemory";

class NSPersistentStoreCoordinator final : public NSObject {
public:
    // Raises NSInvalidArgumentException for a model this store cannot hold.
    explicit NSPersistentStoreCoordinator(NSManagedObjectModelPtr model);
    ~NSPersistentStoreCoordinator() override;

    const NSManagedObjectModelPtr& managedObjectModel() const { return model_; }

    // Opens (creating when missing) the store and adds it. The path is
    // ignored for NSInMemoryStoreType. The configuration and options are
    // accepted for the platform's signature and must be empty. nullptr with
    // *error when the file cannot be opened, was made by another model, the
    // type is unknown or a store is already added.
    std::shared_ptr<NSPersistentStore> addPersistentStoreWithType(const std::string& type,
                                                                  const std::string& configuration,
                                                                  const std::string& path, const Value& options,
                                                                  std::shared_ptr<NSError>* error = nullptr);
    bool removePersistentStore(const std::shared_ptr<NSPersistentStore>& store,
                               std::shared_ptr<NSError>* error = nullptr);
    std::vector<std::shared_ptr<NSPersistentStore>> persistentStores() const;

    // The one store, or nullptr. Callers hold lock() while they use it.
    std::shared_ptr<NSPersistentStore> store() const;
    std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock<std::recursive_mutex>(mutex_); }

private:
    NSManagedObjectModelPtr model_;
    std::shared_ptr<NSPersistentStore> store_;
    mutable std::recursive_mutex mutex_;
};

using NSPersistentStoreCoordinatorPtr = std::shared_ptr<NSPersistentStoreCoordinator>;
