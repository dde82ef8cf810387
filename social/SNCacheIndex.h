#pragma once
// SNCacheIndex: the disk cache's index: per key, the name of the file that
// holds the data, its size and its last access time, in an SQLite table
// ("cache.db" in the cache folder), with a running total of the bytes on
// disk. When a store takes the total past the capacity, the least recently
// used files are deleted until the total is at most 80% of it.
//
// Threads: any thread may call it. All table work and every change of the
// total run on the serial queue "Data Cache queue" (low priority); callers
// wait for it only when an entry is not in the in-memory entry cache (500
// entries) and when reading rows for a removal by fragment. Accesses reach
// the table when their entry leaves the entry cache. Files are written and
// deleted through the delegate (held weakly), which must not block.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSCache.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"

class SNCacheIndex;
class SNCacheEntityInfo;

class SNCacheIndexFileDelegate {
public:
    virtual ~SNCacheIndexFileDelegate() = default;
    virtual void writeFileWithName(SNCacheIndex& index, const std::string& name, const NSData& data) = 0;
    virtual void deleteFileWithName(SNCacheIndex& index, const std::string& name) = 0;
};

class SNCacheIndex final : public NSObject, public NSCacheDelegate {
    struct Passkey {};

public:
    struct Database;

    SNCacheIndex(Passkey);
    ~SNCacheIndex() override;

    // nullptr when the database cannot be opened or its table made.
    static std::shared_ptr<SNCacheIndex> create(const std::string& cacheFolder);

    // The file name for the key (and an access registered), or nullopt.
    std::optional<std::string> fileNameForKey(const std::string& key);
    // A new file name for the data; the delegate is asked to write it.
    std::string storeFileForKey(const std::string& key, const NSData& data);
    void removeEntryForKey(const std::string& key);
    // Removes every entry whose key contains the fragment (or, `excluding`, does not).
    void removeEntries(const std::optional<std::string>& fragment, bool excludingFragment);

    uint32_t currentDiskUsage() const { return currentDiskUsage_; }
    uint32_t diskCapacity() const { return diskCapacity_; }
    void setDiskCapacity(uint32_t capacity) { diskCapacity_ = capacity; }
    uint32_t entryCacheCountLimit() const;
    void setEntryCacheCountLimit(uint32_t limit);
    std::shared_ptr<SNCacheIndexFileDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<SNCacheIndexFileDelegate>& delegate);
    const dispatch_queue_t& databaseQueue() const { return databaseQueue_; }

    void willEvictObject(NSCache& cache, const Value& object) override;

private:
    std::shared_ptr<SNCacheEntityInfo> entryForKey(const std::string& key);
    void removeEntryLocked(const std::string& key, const std::shared_ptr<SNCacheEntityInfo>& entry);
    void writeEntryInDatabase(const std::shared_ptr<SNCacheEntityInfo>& entry);
    void trimDatabase();
    void recountDiskUsage();

    std::shared_ptr<Database> database_;
    std::shared_ptr<NSCache> entryCache_;
    dispatch_queue_t databaseQueue_;
    std::atomic<uint32_t> currentDiskUsage_{0};
    std::atomic<uint32_t> diskCapacity_{0};
    mutable std::mutex delegateMutex_;
    std::weak_ptr<SNCacheIndexFileDelegate> delegate_;
};
