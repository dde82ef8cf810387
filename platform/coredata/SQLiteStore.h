#pragma once
// The rows behind a persistent store, in SQLite 3: one table per entity
// (column Z_PK, then one column per property, relationships holding the
// destination's Z_PK), an index per indexed property, and a Z_METADATA table
// with the store's identifier and the signature of the model that made it.
//
// Every statement is prepared with bound values; table and column names come
// only from the model and are quoted. Not locked: the coordinator's lock
// serialises all use. Failures are NSErrors (NSSQLiteError with the SQLite
// result code under NSSQLiteErrorDomain).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coredata/NSManagedObjectModel.h"
#include "platform/foundation/NSError.h"

struct sqlite3;
struct sqlite3_stmt;

// One stored object: its row number and one value per property of its
// entity (a relationship's value is the destination's row number or null).
struct StoreRow {
    int64_t primaryKey = 0;
    std::vector<Value> values;
};

// A WHERE clause with its bound values, an ORDER BY list and the window.
struct StoreQuery {
    std::string where;
    std::vector<Value> bindings;
    std::string orderBy;
    int64_t limit = -1;
    int64_t offset = 0;
};

// Test hook: while set to an SQLite result code other than SQLITE_OK (0),
// every write transaction of every store fails at its commit with that code
// (SQLITE_FULL, 13, for a full disk) and is rolled back. 0 turns it off.
void SQLiteStoreSimulateCommitFailure(int resultCode);

class SQLiteStore {
public:
    // ":memory:" for a memory store. nullptr with *error on failure.
    static std::unique_ptr<SQLiteStore> open(const std::string& path, const NSManagedObjectModel& model,
                                             std::shared_ptr<NSError>* error);
    ~SQLiteStore();
    SQLiteStore(const SQLiteStore&) = delete;
    SQLiteStore& operator=(const SQLiteStore&) = delete;

    const std::string& identifier() const { return identifier_; }

    // Reads every page of the file and checks its structure (SQLite's quick
    // check): a file whose header is sound can still hold damaged pages that
    // only a query reaching them would find. False, with an NSSQLiteError
    // of SQLITE_CORRUPT and SQLite's first finding, when anything is amiss.
    bool checkIntegrity(std::shared_ptr<NSError>* error);

    bool fetchRows(const NSEntityDescription& entity, const StoreQuery& query, std::vector<StoreRow>& rows,
                   std::shared_ptr<NSError>* error);
    bool fetchRow(const NSEntityDescription& entity, int64_t primaryKey, std::optional<StoreRow>& row,
                  std::shared_ptr<NSError>* error);
    bool count(const NSEntityDescription& entity, const StoreQuery& query, int64_t& count,
               std::shared_ptr<NSError>* error);

    bool begin(std::shared_ptr<NSError>* error);
    bool commit(std::shared_ptr<NSError>* error);
    void rollback();
    bool insertRow(const NSEntityDescription& entity, const std::vector<Value>& values, int64_t& primaryKey,
                   std::shared_ptr<NSError>* error);
    // Writes the given property slots of one row.
    bool updateRow(const NSEntityDescription& entity, int64_t primaryKey,
                   const std::vector<std::pair<std::size_t, Value>>& columns, std::shared_ptr<NSError>* error);
    bool deleteRow(const NSEntityDescription& entity, int64_t primaryKey, std::shared_ptr<NSError>* error);

    // "name" with inner quotes doubled.
    static std::string quoteIdentifier(const std::string& name);

private:
    SQLiteStore() = default;
    sqlite3_stmt* prepare(const std::string& sql, std::shared_ptr<NSError>* error);
    bool execute(const std::string& sql, const std::vector<Value>& bindings, std::shared_ptr<NSError>* error);
    bool createSchema(const NSManagedObjectModel& model, std::shared_ptr<NSError>* error);
    std::shared_ptr<NSError> makeError(int resultCode, const std::string& what) const;
    std::string columnList(const NSEntityDescription& entity) const;

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string identifier_;
    std::map<std::string, sqlite3_stmt*> statements_;
};
