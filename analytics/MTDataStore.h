#pragma once
// The analytics store: queued hits and a few named properties (client id,
// opt-out flag) in an SQLite file ("appmetrics-v2.sql" in the Library
// folder, chosen by the facade) or in memory. Nothing is saved implicitly:
// every insertion and deletion waits for save() on the same thread.
//
// What the process believes matches the file: a save that fails is rolled
// back, so unsaved insertions and deletions never linger in a context.
//
// A store file that is damaged (not a database, corrupt pages, or made by
// another model) is moved aside to "<path>.damaged" (replacing an earlier
// one, journal included) and a fresh file takes its place, with one log
// line: when opening finds the damage, and when any later operation reports
// it. After a later replacement didReplaceDamagedStore runs, on the thread
// that met the damage, so the owner can store its properties again; objects
// fetched from the old file are then stale and deleting them does nothing.
//
// Each thread works through its own context, made on first use. The table
// of contexts is locked, and a thread's context is released when the thread
// ends, so a later thread never inherits a stale context. Objects fetched on
// one thread are deleted and saved on that thread. Failures are logged
// lines and failure values (nullptr, nullopt, -1, false); nothing raises.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analytics/MTHit.h"
#include "analytics/MTProperty.h"
#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/foundation/NSError.h"

class MTDataStore final : public NSObject {
public:
    // The store is returned even when opening failed (then coordinator() is nullptr).
    static std::shared_ptr<MTDataStore> create(const std::optional<std::string>& path,
                                               std::shared_ptr<NSError>* error = nullptr);
    // nullptr (and the error) when the store cannot be opened.
    static std::shared_ptr<MTDataStore> dataStoreWithPath(const std::string& path,
                                                          std::shared_ptr<NSError>* error = nullptr);
    static std::shared_ptr<MTDataStore> inMemoryDataStoreWithError(std::shared_ptr<NSError>* error = nullptr);
    ~MTDataStore() override;

    const std::optional<std::string>& path() const { return path_; }
    const NSEntityDescriptionPtr& hitEntity() const { return hitEntity_; }
    const NSEntityDescriptionPtr& propertyEntity() const { return propertyEntity_; }
    const NSManagedObjectModelPtr& model() const { return model_; }
    NSPersistentStoreCoordinatorPtr coordinator() const;

    // The calling thread's context; nullptr (error 134070 in the SQLite
    // error domain) without a coordinator.
    std::shared_ptr<NSManagedObjectContext> contextForThread(std::shared_ptr<NSError>* error = nullptr);
    // Forgets the calling thread's context (done by itself when a thread ends).
    void releaseContextForCurrentThread();

    int64_t entityCount(const NSEntityDescriptionPtr& entity, std::shared_ptr<NSError>* error = nullptr);
    int64_t hitCount(std::shared_ptr<NSError>* error = nullptr) { return entityCount(hitEntity_, error); }
    int64_t propertyCount(std::shared_ptr<NSError>* error = nullptr) { return entityCount(propertyEntity_, error); }
    // Oldest first; limit 0 means all.
    std::optional<std::vector<std::shared_ptr<MTHit>>> fetchHitsWithLimit(unsigned limit,
                                                                          std::shared_ptr<NSError>* error = nullptr);
    // A new unsaved hit with mtVersion set.
    std::shared_ptr<MTHit> addHit(std::shared_ptr<NSError>* error = nullptr);
    // The one property of that name; made (unsaved) when missing and create
    // is true; nullptr when missing, or when several share the name.
    std::shared_ptr<MTProperty> propertyForName(const std::string& name, bool createIfNeeded,
                                                std::shared_ptr<NSError>* error = nullptr);
    std::optional<std::vector<std::shared_ptr<MTProperty>>> fetchProperties(std::shared_ptr<NSError>* error = nullptr);
    void deleteObject(const NSManagedObjectPtr& object);
    void deleteObjects(const std::vector<NSManagedObjectPtr>& objects);
    bool deleteAll(const NSEntityDescriptionPtr& entity, std::shared_ptr<NSError>* error = nullptr);
    bool deleteAllHits(std::shared_ptr<NSError>* error = nullptr) { return deleteAll(hitEntity_, error); }
    bool deleteAllProperties(std::shared_ptr<NSError>* error = nullptr) { return deleteAll(propertyEntity_, error); }
    bool hasChanges();
    // Saves the calling thread's context; on failure its changes are rolled back.
    bool save(std::shared_ptr<NSError>* error = nullptr);

    // Whether an error says the store file itself is unusable.
    static bool isDamagedStoreError(const std::shared_ptr<NSError>& error);
    // Runs after a damaged file met during use has been replaced by a fresh one.
    std::function<void()> didReplaceDamagedStore;

    MTDataStore() = default;

private:
    bool openPersistentStore(std::shared_ptr<NSError>* error);
    NSPersistentStoreCoordinatorPtr openCoordinator(std::shared_ptr<NSError>* error);
    std::string moveDamagedStoreAside();
    // Replaces the file when the failure says it is damaged.
    void noteFailure(const std::shared_ptr<NSError>& failure);

    std::optional<std::string> path_;
    NSEntityDescriptionPtr hitEntity_;
    NSEntityDescriptionPtr propertyEntity_;
    NSManagedObjectModelPtr model_;
    // Guards the coordinator (replaced with a damaged file) and the contexts.
    mutable std::mutex mutex_;
    NSPersistentStoreCoordinatorPtr coordinator_;
    std::map<std::thread::id, std::shared_ptr<NSManagedObjectContext>> contexts_;
    std::atomic<bool> replacing_{false};
};
