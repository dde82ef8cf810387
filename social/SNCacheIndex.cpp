/*
 * Keeps the disk cache's index: a SQLite table mapping each key to a file name (a fresh UUID), a
 * size and a last access time, with an in-memory NSCache of entries in front of it. Lookups try
 * the NSCache first and fall back to a synchronous query on the database queue. Stores, removals
 * and write-backs of dirty entries run asynchronously on that queue, where currentDiskUsage_ is
 * kept. When usage passes diskCapacity_, trimDatabase drops the least recently used entries, and
 * the file delegate writes and deletes the actual files.
 */
#include "social/SNCacheIndex.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "social/SNCacheEntityInfo.h"
#include "social/SNUtility.h"

namespace {

// At most 500 entries are held in memory unless setEntryCacheCountLimit changes it.
constexpr uint32_t kDefaultEntryCacheCountLimit = 500;

// key is the primary key, so each key has at most one row and selectByKey finds at most one.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS cache_index (uuid TEXT, key TEXT PRIMARY KEY, access_time REAL, file_size INTEGER)";
constexpr const char* kInsert = "INSERT INTO cache_index VALUES (?, ?, ?, ?)";
constexpr const char* kUpdate = "UPDATE cache_index SET uuid=?, access_time=?, file_size=? WHERE key=?";
constexpr const char* kSelectByKey = "SELECT uuid, key, access_time, file_size FROM cache_index WHERE key = ?";
// Fragments are matched literally ("_" and "%" are no wildcards) and with case.
constexpr const char* kSelectByKeyFragment =
    "SELECT uuid, key, access_time, file_size FROM cache_index WHERE instr(key, ?) > 0";
constexpr const char* kSelectExcludingKeyFragment =
    "SELECT uuid, key, access_time, file_size FROM cache_index WHERE instr(key, ?) = 0";
constexpr const char* kDeleteByKey = "DELETE FROM cache_index WHERE key=?";
constexpr const char* kDiskUsage = "SELECT SUM(file_size) FROM cache_index";
constexpr const char* kDropTrimmed = "DROP TABLE IF EXISTS trimmed";
// For each row, running_total sums its own size and the sizes of every row accessed earlier, so
// totals grow from the oldest entry up; rows whose total stays within the bound go to trimmed.
// With sizes 100, 150 and 200 from oldest to newest and a bound of 300, the totals are 100, 250
// and 450, and the first two are taken.
constexpr const char* kTrim =
    "CREATE TABLE trimmed AS SELECT uuid, key, access_time, file_size, running_total FROM ( SELECT a1.uuid, a1.key, "
    "a1.access_time, a1.file_size, SUM(a2.file_size) running_total FROM cache_index a1, cache_index a2 WHERE "
    "a1.access_time > a2.access_time OR (a1.access_time = a2.access_time AND a1.uuid = a2.uuid) GROUP BY a1.uuid "
    "ORDER BY a1.access_time) rt WHERE rt.running_total <= ?";
constexpr const char* kTrimmedRows = "SELECT uuid, key, file_size FROM trimmed";
constexpr const char* kDeleteTrimmed = "DELETE FROM cache_index WHERE key IN (SELECT key from trimmed)";

// The order of kSlotTexts must match these slots, since a slot indexes both that array and
// Database::statements.
enum StatementSlot { Insert, SelectByKey, SelectByFragment, SelectExcludingFragment, DeleteByKey, Trim, Update, SlotCount };
constexpr const char* kSlotTexts[SlotCount] = {kInsert, kSelectByKey, kSelectByKeyFragment, kSelectExcludingKeyFragment,
                                               kDeleteByKey, kTrim, kUpdate};

struct Row {
    std::string uuid;
    std::string key;
    double accessTime = 0;
    uint32_t fileSize = 0;
};

// A NULL column reads as an empty string rather than a null pointer.
std::string columnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// The column order uuid, key, access_time, file_size matches kSelectByKey and both fragment
// queries.
Row readRow(sqlite3_stmt* statement) {
    return Row{columnText(statement, 0), columnText(statement, 1), sqlite3_column_double(statement, 2),
               static_cast<uint32_t>(sqlite3_column_int(statement, 3))};
}

}  // namespace

// The database and its reusable statements; used only on the database queue.
struct SNCacheIndex::Database {
    sqlite3* handle = nullptr;
    sqlite3_stmt* statements[SlotCount] = {};

    // Logs a result other than the expected one; work goes on with the next step.
    void check(int expected, int actual) const {
        if (expected == actual) return;
        NSLog(fmt::format("SNCacheIndex: Expecting result {}, actual {}", expected, actual));
        if (handle) NSLog(fmt::format("SNCacheIndex: SQLite error: {}", sqlite3_errmsg(handle)));
    }

    // The slot's statement, prepared on first use and reset on later ones.
    sqlite3_stmt* statement(StatementSlot slot) {
        // Each slot is prepared once; on reuse, the reset and the cleared bindings keep values
        // from the earlier run out of the next one.
        if (!statements[slot]) {
            check(SQLITE_OK, sqlite3_prepare_v2(handle, kSlotTexts[slot], -1, &statements[slot], nullptr));
        } else {
            check(SQLITE_OK, sqlite3_reset(statements[slot]));
            sqlite3_clear_bindings(statements[slot]);
        }
        return statements[slot];
    }

    void bindText(sqlite3_stmt* statement, int index, const std::string& text) const {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before the
        // statement runs.
        check(SQLITE_OK, sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    }

    // Runs a one-use statement that writes.
    void execute(const char* text) const {
        sqlite3_stmt* statement = nullptr;
        check(SQLITE_OK, sqlite3_prepare_v2(handle, text, -1, &statement, nullptr));
        check(SQLITE_DONE, sqlite3_step(statement));
        check(SQLITE_OK, sqlite3_finalize(statement));
    }

    std::optional<Row> selectByKey(const std::string& key) {
        sqlite3_stmt* select = statement(SelectByKey);
        bindText(select, 1, key);
        // Any result other than a row, an error included, reads as no entry.
        if (sqlite3_step(select) != SQLITE_ROW) return std::nullopt;
        return readRow(select);
    }

    void close() {
        for (auto& statement : statements) {
            // Statements are finalized before the handle is closed, since sqlite3_close will not
            // close a connection that still has prepared statements.
            if (statement) check(SQLITE_OK, sqlite3_finalize(statement));
            statement = nullptr;
        }
        if (handle) {
            int result = sqlite3_close(handle);
            if (result != SQLITE_OK) NSLog(fmt::format("SNCacheIndex: Expecting result {}, actual {}", SQLITE_OK, result));
            handle = nullptr;
        }
    }
};

SNCacheIndex::SNCacheIndex(Passkey) {}

std::shared_ptr<SNCacheIndex> SNCacheIndex::create(const std::string& cacheFolder) {
    auto index = std::make_shared<SNCacheIndex>(Passkey{});
    index->databaseQueue_ = dispatch_queue_create("Data Cache queue");
    dispatch_set_target_queue(index->databaseQueue_, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0));
    auto database = std::make_shared<Database>();
    bool opened = false;
    std::string path = NSString::stringByAppendingPathComponent(cacheFolder, "cache.db");
    // Opening is synchronous so that create knows the outcome; a failed open or schema step closes
    // the half-opened handle and returns nullptr.
    dispatch_sync(index->databaseQueue_, [&] {
        int result = sqlite3_open_v2(path.c_str(), &database->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        database->check(SQLITE_OK, result);
        if (result != SQLITE_OK) return;
        result = sqlite3_exec(database->handle, kSchema, nullptr, nullptr, nullptr);
        database->check(SQLITE_OK, result);
        opened = result == SQLITE_OK;
    });
    if (!opened) {
        dispatch_sync(index->databaseQueue_, [&] { database->close(); });
        return nullptr;
    }
    index->database_ = database;
    // The weak reference keeps this first recount from holding the index alive; if the index is
    // already gone, the recount is skipped.
    std::weak_ptr<SNCacheIndex> weak = index;
    dispatch_async(index->databaseQueue_, [weak] {
        if (auto self = weak.lock()) self->recountDiskUsage();
    });
    index->entryCache_ = std::make_shared<NSCache>();
    index->entryCache_->setCountLimit(kDefaultEntryCacheCountLimit);
    // Being the NSCache delegate routes evictions to willEvictObject, which saves dirty entries.
    index->entryCache_->setDelegate(index);
    return index;
}

SNCacheIndex::~SNCacheIndex() {
    if (entryCache_) entryCache_->setDelegate(nullptr);
    // The block holds its own reference to the database, so the database is closed on the queue
    // after the index is gone.
    if (database_ && databaseQueue_) dispatch_async(databaseQueue_, [database = database_] { database->close(); });
}

uint32_t SNCacheIndex::entryCacheCountLimit() const { return static_cast<uint32_t>(entryCache_->countLimit()); }

void SNCacheIndex::setEntryCacheCountLimit(uint32_t limit) { entryCache_->setCountLimit(limit); }

std::shared_ptr<SNCacheIndexFileDelegate> SNCacheIndex::delegate() const {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    return delegate_.lock();
}

void SNCacheIndex::setDelegate(const std::shared_ptr<SNCacheIndexFileDelegate>& delegate) {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    delegate_ = delegate;
}

std::shared_ptr<SNCacheEntityInfo> SNCacheIndex::entryForKey(const std::string& key) {
    // A hit in the NSCache answers without touching the queue; a miss waits for a synchronous
    // query and caches whatever it finds.
    if (auto cached = entryCache_->objectForKey(key).objectAs<SNCacheEntityInfo>()) return cached;
    std::shared_ptr<SNCacheEntityInfo> entry;
    dispatch_sync(databaseQueue_, [&] {
        if (auto row = database_->selectByKey(key))
            entry = std::make_shared<SNCacheEntityInfo>(row->key, row->uuid, row->accessTime, row->fileSize);
    });
    if (entry) entryCache_->setObject(Value(entry), key);
    return entry;
}

std::optional<std::string> SNCacheIndex::fileNameForKey(const std::string& key) {
    auto entry = entryForKey(key);
    if (!entry) return std::nullopt;
    // Registering the access makes the entry dirty, so its new access time reaches the table when
    // the entry is evicted.
    entry->registerAccess();
    return entry->uuid();
}

std::string SNCacheIndex::storeFileForKey(const std::string& key, const NSData& data) {
    // Each store gets a new file name, even for a key that is already present;
    // writeEntryInDatabase then deletes the old file.
    std::string uuid = SNUtility::newUUIDString();
    auto entry = std::make_shared<SNCacheEntityInfo>(key, uuid, 0, static_cast<uint32_t>(data.length()));
    entry->registerAccess();
    auto self = sharedFromThis<SNCacheIndex>();
    uint32_t length = static_cast<uint32_t>(data.length());
    dispatch_async(databaseQueue_, [self, entry, length] {
        self->writeEntryInDatabase(entry);
        // Usage grows before the check, so the store that passes diskCapacity_ starts the trim in
        // the same queued block.
        self->currentDiskUsage_ += length;
        if (self->currentDiskUsage_ > self->diskCapacity_) self->trimDatabase();
    });
    // The file is written on the caller's thread through the delegate, while its row is written
    // later on the queue.
    if (auto fileDelegate = delegate()) fileDelegate->writeFileWithName(*this, uuid, data);
    entryCache_->setObject(Value(entry), key);
    return uuid;
}

void SNCacheIndex::writeEntryInDatabase(const std::shared_ptr<SNCacheEntityInfo>& entry) {
    auto row = database_->selectByKey(entry->key());
    // An existing key is updated in place, because an insert would break the key's primary-key
    // constraint.
    if (row) {
        sqlite3_stmt* update = database_->statement(Update);
        database_->bindText(update, 1, entry->uuid());
        database_->check(SQLITE_OK, sqlite3_bind_double(update, 2, entry->accessTime()));
        database_->check(SQLITE_OK, sqlite3_bind_int(update, 3, static_cast<int>(entry->fileSize())));
        database_->bindText(update, 4, entry->key());
        database_->check(SQLITE_DONE, sqlite3_step(update));
        if (row->uuid != entry->uuid()) {
            // The replaced file leaves the disk: its bytes leave the total too.
            currentDiskUsage_ -= std::min<uint32_t>(row->fileSize, currentDiskUsage_);
            if (auto fileDelegate = delegate()) fileDelegate->deleteFileWithName(*this, row->uuid);
        }
    } else {
        sqlite3_stmt* insert = database_->statement(Insert);
        database_->bindText(insert, 1, entry->uuid());
        database_->bindText(insert, 2, entry->key());
        database_->check(SQLITE_OK, sqlite3_bind_double(insert, 3, entry->accessTime()));
        database_->check(SQLITE_OK, sqlite3_bind_int(insert, 4, static_cast<int>(entry->fileSize())));
        database_->check(SQLITE_DONE, sqlite3_step(insert));
    }
    entry->setDirty(false);
}

void SNCacheIndex::willEvictObject(NSCache&, const Value& object) {
    auto entry = object.objectAs<SNCacheEntityInfo>();
    // A clean entry already matches its row, so only dirty ones are written.
    if (!entry || !entry->isDirty()) return;
    auto self = sharedFromThis<SNCacheIndex>();
    if (!self) return;  // being destroyed: nothing can be queued any more
    dispatch_async(databaseQueue_, [self, entry] { self->writeEntryInDatabase(entry); });
}

void SNCacheIndex::removeEntryForKey(const std::string& key) { removeEntryLocked(key, entryForKey(key)); }

void SNCacheIndex::removeEntryLocked(const std::string& key, const std::shared_ptr<SNCacheEntityInfo>& entry) {
    if (entry) entry->setDirty(false);  // its eviction must write nothing
    entryCache_->removeObjectForKey(key);
    auto self = sharedFromThis<SNCacheIndex>();
    dispatch_async(databaseQueue_, [self, key, entry] {
        sqlite3_stmt* remove = self->database_->statement(DeleteByKey);
        self->database_->bindText(remove, 1, key);
        self->database_->check(SQLITE_DONE, sqlite3_step(remove));
        // Without a known entry only the row is deleted; the usage total and the file are left as
        // they are.
        if (!entry) return;
        // If the entry is larger than the running total, the total is recounted from the table,
        // where the row is already gone, rather than subtracted below zero.
        if (entry->fileSize() > self->currentDiskUsage_)
            self->recountDiskUsage();
        else
            self->currentDiskUsage_ -= entry->fileSize();
        if (auto fileDelegate = self->delegate()) fileDelegate->deleteFileWithName(*self, entry->uuid());
    });
}

void SNCacheIndex::removeEntries(const std::optional<std::string>& fragment, bool excludingFragment) {
    if (!fragment) return;
    std::vector<Row> rows;
    dispatch_sync(databaseQueue_, [&] {
        // The matching rows are collected in one synchronous pass; each is then handed to
        // removeEntryLocked, which deletes its row, its usage and its file.
        sqlite3_stmt* select = database_->statement(excludingFragment ? SelectExcludingFragment : SelectByFragment);
        database_->bindText(select, 1, *fragment);
        while (sqlite3_step(select) == SQLITE_ROW) rows.push_back(readRow(select));
    });
    for (const auto& row : rows) {
        auto entry = entryCache_->objectForKey(row.key).objectAs<SNCacheEntityInfo>();
        // A row not held in memory gets an entry built from its columns, so removeEntryLocked has
        // the size and file name to release.
        if (!entry) {
            entry = std::make_shared<SNCacheEntityInfo>(row.key, row.uuid, row.accessTime, row.fileSize);
            entryCache_->setObject(Value(entry), row.key);
        }
        removeEntryLocked(row.key, entry);
    }
}

void SNCacheIndex::trimDatabase() {
    // A trimmed table left over from an earlier run is dropped first, because kTrim creates it
    // without IF NOT EXISTS.
    database_->execute(kDropTrimmed);
    // The target is to fall to 80% of capacity: with a capacity of 1000 and usage of 1100, 300
    // bytes are to be freed.
    auto bytesToFree = static_cast<int32_t>(static_cast<double>(currentDiskUsage_) - 0.8 * diskCapacity_);
    sqlite3_stmt* trim = database_->statement(Trim);
    database_->check(SQLITE_OK, sqlite3_bind_int(trim, 1, bytesToFree));
    database_->check(SQLITE_DONE, sqlite3_step(trim));

    uint32_t freed = 0;
    sqlite3_stmt* trimmed = nullptr;
    database_->check(SQLITE_OK, sqlite3_prepare_v2(database_->handle, kTrimmedRows, -1, &trimmed, nullptr));
    while (trimmed && sqlite3_step(trimmed) == SQLITE_ROW) {
        std::string uuid = columnText(trimmed, 0);
        std::string key = columnText(trimmed, 1);
        // Cached entries are marked clean before they leave the NSCache, so their eviction writes
        // no row back for a key that is being deleted.
        if (auto entry = entryCache_->objectForKey(key).objectAs<SNCacheEntityInfo>()) entry->setDirty(false);
        entryCache_->removeObjectForKey(key);
        if (auto fileDelegate = delegate()) fileDelegate->deleteFileWithName(*this, uuid);
        // freed counts the sizes of the rows actually chosen, which may be less than the target.
        freed += static_cast<uint32_t>(sqlite3_column_int(trimmed, 2));
    }
    database_->check(SQLITE_OK, sqlite3_finalize(trimmed));
    database_->execute(kDeleteTrimmed);
    // The subtraction is capped at the current total, so the unsigned count stops at zero.
    currentDiskUsage_ -= std::min<uint32_t>(freed, currentDiskUsage_);
    database_->execute(kDropTrimmed);
}

void SNCacheIndex::recountDiskUsage() {
    sqlite3_stmt* sum = nullptr;
    database_->check(SQLITE_OK, sqlite3_prepare_v2(database_->handle, kDiskUsage, -1, &sum, nullptr));
    // If preparing failed, there is no statement to step, and the failure is logged as a failed
    // step.
    int result = sum ? sqlite3_step(sum) : SQLITE_ERROR;
    database_->check(SQLITE_ROW, result);
    // SUM over an empty table is NULL, which sqlite3_column_int reads as 0.
    if (result == SQLITE_ROW) currentDiskUsage_ = static_cast<uint32_t>(sqlite3_column_int(sum, 0));
    database_->check(SQLITE_OK, sqlite3_finalize(sum));
}
