/*
 * Maps a managed object model onto SQLite tables and runs every read and write through statements
 * cached by their SQL text. open makes the connection and then calls createSchema, which either
 * checks the stored model signature or builds all tables, indexes and metadata in one transaction.
 * Queries and writes build SQL from quoted model names and pass values through bindValue, and
 * fetched columns come back through readColumn, typed by the matching property. begin, commit and
 * rollback bracket a write transaction, and a shared test hook can make every commit fail;
 * StatementUse resets each cached statement when its use ends.
 */
#include "platform/coredata/SQLiteStore.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <atomic>
#include <random>

#include "platform/coredata/CoreDataErrors.h"

namespace {

// Shared by every store and settable from any thread; SQLITE_OK means commits run normally.
std::atomic<int> simulatedCommitFailure{SQLITE_OK};

// Keys of the two Z_METADATA rows a store writes when it is created.
const char* kSignatureKey = "signature";
const char* kIdentifierKey = "identifier";

// A random identifier in the 8-4-4-4-12 hex layout of a version-4 UUID: two 64-bit draws from a
// generator seeded with two random_device words give the 128 bits.
std::string makeIdentifier() {
    std::random_device device;
    std::mt19937_64 generator((uint64_t(device()) << 32) ^ device());
    uint64_t high = generator(), low = generator();
    high = (high & ~uint64_t(0xF000)) | 0x4000;  // version 4
    // Sets the top two bits of the low half to binary 10, the UUID variant.
    low = (low & ~(uint64_t(0xC) << 60)) | (uint64_t(0x8) << 60);
    // high supplies the first three groups (32, 16 and 16 bits) and low the last two (16 and 48
    // bits).
    return fmt::format("{:08X}-{:04X}-{:04X}-{:04X}-{:012X}", high >> 32, (high >> 16) & 0xFFFF, high & 0xFFFF,
                       low >> 48, low & 0xFFFFFFFFFFFFULL);
}

// Chooses the declared column type. A relationship is not an attribute and holds the destination's
// Z_PK, so it is INTEGER; decimals and dates are stored as REAL.
const char* columnType(const NSPropertyDescription& property) {
    auto* attribute = dynamic_cast<const NSAttributeDescription*>(&property);
    if (!attribute) return "INTEGER";
    switch (attribute->attributeType()) {
    case NSInteger16AttributeType:
    case NSInteger32AttributeType:
    case NSInteger64AttributeType:
    case NSBooleanAttributeType: return "INTEGER";
    case NSDecimalAttributeType:
    case NSDoubleAttributeType:
    case NSFloatAttributeType:
    case NSDateAttributeType: return "REAL";
    case NSStringAttributeType: return "TEXT";
    case NSBinaryDataAttributeType: return "BLOB";
    // An undefined type declares no column type, so SQLite keeps each value as it was bound.
    case NSUndefinedAttributeType: return "";
    }
    return "";
}

// Binds one Value at a 1-based parameter index; any type not listed, such as an empty Value, binds
// SQL NULL. SQLITE_TRANSIENT makes SQLite copy text and blob bytes, so the Value need not outlive
// the step.
void bindValue(sqlite3_stmt* statement, int index, const Value& value) {
    switch (value.type()) {
    case Value::Type::Boolean: sqlite3_bind_int(statement, index, value.boolValue() ? 1 : 0); break;
    case Value::Type::Integer: sqlite3_bind_int64(statement, index, value.integerValue()); break;
    case Value::Type::Real: sqlite3_bind_double(statement, index, value.doubleValue()); break;
    case Value::Type::Text: {
        const std::string* text = value.ifText();
        sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Type::Data: {
        const NSData* data = value.ifData();
        // An empty NSData still gets a non-null pointer, because SQLite binds a null data pointer
        // as SQL NULL and the row should hold a zero-length blob instead.
        static const char empty = 0;
        sqlite3_bind_blob(statement, index, data->empty() ? static_cast<const void*>(&empty) : data->bytes(),
                          static_cast<int>(data->length()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Type::Date:
        // Dates are stored as seconds since the reference date, the same number readColumn turns
        // back into an NSDate.
        sqlite3_bind_double(statement, index, value.ifDate()->timeIntervalSinceReferenceDate());
        break;
    default: sqlite3_bind_null(statement, index); break;
    }
}

// Turns a column back into a Value by the property's model type, not by what SQLite stored. SQL
// NULL is an empty Value for every type, and relationships are read as 64-bit integers.
Value readColumn(sqlite3_stmt* statement, int column, const NSPropertyDescription& property) {
    int kind = sqlite3_column_type(statement, column);
    if (kind == SQLITE_NULL) return Value();
    auto* attribute = dynamic_cast<const NSAttributeDescription*>(&property);
    NSAttributeType type = attribute ? attribute->attributeType() : NSInteger64AttributeType;
    switch (type) {
    case NSInteger16AttributeType:
    case NSInteger32AttributeType:
    case NSInteger64AttributeType: return Value(int64_t(sqlite3_column_int64(statement, column)));
    case NSBooleanAttributeType: return Value(sqlite3_column_int64(statement, column) != 0);
    case NSDecimalAttributeType:
    case NSDoubleAttributeType:
    case NSFloatAttributeType: return Value(sqlite3_column_double(statement, column));
    case NSDateAttributeType: return Value(NSDate(sqlite3_column_double(statement, column)));
    case NSStringAttributeType: {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return Value(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
    }
    case NSBinaryDataAttributeType: {
        const void* bytes = sqlite3_column_blob(statement, column);
        return Value(NSData(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
    }
    // Only an undefined attribute falls through, and then SQLite's storage class decides the
    // Value's type.
    case NSUndefinedAttributeType: break;
    }
    switch (kind) {
    case SQLITE_INTEGER: return Value(int64_t(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: return Value(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
    default: {
        const void* bytes = sqlite3_column_blob(statement, column);
        return Value(NSData(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
    }
    }
}

// Resets a cached statement when the scope ends, whatever path leaves it.
struct StatementUse {
    sqlite3_stmt* statement;
    // Resetting lets the cached statement run again from the start, and clearing its bindings
    // keeps a value from one use out of the next; a null statement is skipped.
    ~StatementUse() {
        if (statement) {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    }
};

}  // namespace

// Example: a"b becomes "a""b", so no name can close the quoted identifier early.
std::string SQLiteStore::quoteIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The store exists before the connection opens, so any early return lets its destructor close
// whatever handle SQLite made. The integrity check is not run here.
std::unique_ptr<SQLiteStore> SQLiteStore::open(const std::string& path, const NSManagedObjectModel& model,
                                               std::shared_ptr<NSError>* error) {
    std::unique_ptr<SQLiteStore> store(new SQLiteStore());
    store->path_ = path;
    int rc = sqlite3_open_v2(path.c_str(), &store->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = store->makeError(rc, "Cannot open the store file");
        return nullptr;
    }
    // With extended codes on, errors carry them, which is why callers take the primary code from
    // the low byte.
    sqlite3_extended_result_codes(store->db_, 1);
    // Waits up to 5000 ms for another connection's lock before a statement gives up with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(store->db_, 5000);
    if (!store->createSchema(model, error)) return nullptr;
    return store;
}

// quick_check(1) reports at most one finding, or the single text "ok" when it finds none. Any
// other outcome, including a step that returns no row, counts as failure.
bool SQLiteStore::checkIntegrity(std::shared_ptr<NSError>* error) {
    sqlite3_stmt* statement = nullptr;
    // Not kept among the prepared statements: it runs once, at open.
    int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &statement, nullptr);
    std::string finding;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            finding = text ? text : "";
            rc = finding == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
        }
    }
    sqlite3_finalize(statement);
    if (rc == SQLITE_OK) return true;
    if (error) {
        // A check that could not even run (a page it needed is unreadable) is damage as well.
        const int code = (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB ? rc : SQLITE_CORRUPT;
        *error = makeError(code, finding.empty() ? "The store file failed its integrity check"
                                                 : "The store file failed its integrity check (" + finding + ")");
    }
    return false;
}

// Every cached statement is finalised before the connection is closed.
SQLiteStore::~SQLiteStore() {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    if (db_) sqlite3_close(db_);
}

// Uses the connection's own message only when its last extended code is the one being reported; a
// code that did not come from the last call, such as a simulated commit failure, gets SQLite's
// generic text. The file path is left out for a memory store.
std::shared_ptr<NSError> SQLiteStore::makeError(int resultCode, const std::string& what) const {
    std::string message =
        db_ && sqlite3_extended_errcode(db_) == resultCode ? sqlite3_errmsg(db_) : sqlite3_errstr(resultCode);
    Value info = Value::dictionary({{NSLocalizedDescriptionKey, what + ": " + message},
                                    {NSSQLiteErrorDomain, resultCode}});
    if (path_ != ":memory:") info.set(NSFilePathErrorKey, path_);
    return NSError::errorWithDomain(NSCocoaErrorDomain, NSSQLiteError, std::move(info));
}

// Statements are cached by their exact SQL text and owned by the store until it is destroyed, so
// each distinct query shape is compiled once. A failed prepare is finalised and not cached.
sqlite3_stmt* SQLiteStore::prepare(const std::string& sql, std::shared_ptr<NSError>* error) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = makeError(rc, "Cannot prepare a store statement");
        sqlite3_finalize(statement);
        return nullptr;
    }
    statements_[sql] = statement;
    return statement;
}

// Runs a statement to its end, discarding any rows, with bindings numbered from 1; only
// SQLITE_DONE is success.
bool SQLiteStore::execute(const std::string& sql, const std::vector<Value>& bindings,
                          std::shared_ptr<NSError>* error) {
    sqlite3_stmt* statement = prepare(sql, error);
    if (!statement) return false;
    StatementUse use{statement};
    for (std::size_t i = 0; i < bindings.size(); ++i) bindValue(statement, static_cast<int>(i + 1), bindings[i]);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        if (error) *error = makeError(rc, "A store statement failed");
        return false;
    }
    return true;
}

// Makes Z_METADATA, reads the stored signature and identifier, and accepts the file when the
// signature matches the model's. Otherwise, if the file has no tables of its own, every entity
// table, its indexes and both metadata rows are made in one transaction, so a failure leaves only
// an empty Z_METADATA and the next open builds again.
bool SQLiteStore::createSchema(const NSManagedObjectModel& model, std::shared_ptr<NSError>* error) {
    if (!execute("CREATE TABLE IF NOT EXISTS Z_METADATA (Z_KEY TEXT PRIMARY KEY, Z_VALUE TEXT)", {}, error))
        return false;
    // Leaves out unset when the key has no row; only a failing step is an error.
    auto readMetadata = [&](const char* key, std::optional<std::string>& out) {
        sqlite3_stmt* statement = prepare("SELECT Z_VALUE FROM Z_METADATA WHERE Z_KEY = ?", error);
        if (!statement) return false;
        StatementUse use{statement};
        bindValue(statement, 1, Value(key));
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            out = text ? text : "";
        } else if (rc != SQLITE_DONE) {
            if (error) *error = makeError(rc, "Cannot read the store's metadata");
            return false;
        }
        return true;
    };
    const std::string signature = model.schemaSignature();
    std::optional<std::string> stored, identifier;
    if (!readMetadata(kSignatureKey, stored) || !readMetadata(kIdentifierKey, identifier)) return false;
    auto incompatible = [&] {
        if (error)
            *error = NSError::errorWithDomain(
                NSCocoaErrorDomain, NSPersistentStoreIncompatibleVersionHashError,
                Value::dictionary({{NSLocalizedDescriptionKey,
                                    "The model used to open the store is incompatible with the one used to "
                                    "create the store."},
                                   {NSFilePathErrorKey, path_}}));
        return false;
    };
    if (stored) {
        if (*stored != signature) return incompatible();
        // A store with a signature but no identifier row answers an empty identifier.
        identifier_ = identifier.value_or("");
        return true;
    }
    // A file without our metadata but with tables of its own is someone else's database.
    int64_t foreignTables = 0;
    {
        sqlite3_stmt* statement =
            prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT IN ('Z_METADATA', "
                    "'sqlite_sequence')",
                    error);
        if (!statement) return false;
        StatementUse use{statement};
        if (sqlite3_step(statement) == SQLITE_ROW) foreignTables = sqlite3_column_int64(statement, 0);
    }
    if (foreignTables > 0) return incompatible();

    if (!begin(error)) return false;
    for (const auto& entity : model.entities()) {
        // Z_PK is the rowid; AUTOINCREMENT keeps the numbers of deleted rows from being handed out
        // again.
        std::string sql = "CREATE TABLE " + quoteIdentifier(entity->name()) + " (Z_PK INTEGER PRIMARY KEY AUTOINCREMENT";
        for (const auto& property : entity->properties()) {
            sql += ", " + quoteIdentifier(property->name());
            const char* type = columnType(*property);
            if (*type) sql += std::string(" ") + type;
        }
        sql += ")";
        bool ok = execute(sql, {}, error);
        // Relationship columns are always indexed, as are properties marked indexed; once one
        // statement fails the rest are skipped. Example: entity Hit with indexed property url gets
        // the index "Z_Hit_url".
        for (const auto& property : entity->properties()) {
            bool relationship = dynamic_cast<NSRelationshipDescription*>(property.get()) != nullptr;
            if (!ok || !(property->isIndexed() || relationship)) continue;
            ok = execute("CREATE INDEX " + quoteIdentifier("Z_" + entity->name() + "_" + property->name()) + " ON " +
                             quoteIdentifier(entity->name()) + " (" + quoteIdentifier(property->name()) + ")",
                         {}, error);
        }
        if (!ok) {
            rollback();
            return false;
        }
    }
    // A new identifier is made only for a new store; an existing store keeps the one read from
    // Z_METADATA.
    identifier_ = makeIdentifier();
    const std::string insert = "INSERT INTO Z_METADATA (Z_KEY, Z_VALUE) VALUES (?, ?)";
    // The metadata rows are written in the same transaction as the tables, so a signature is never
    // stored without the schema it describes.
    if (!execute(insert, {kSignatureKey, signature}, error) || !execute(insert, {kIdentifierKey, identifier_}, error) ||
        !commit(error)) {
        rollback();
        return false;
    }
    return true;
}

// Z_PK first, then each property in model order; fetchRows relies on this order when it reads
// column i+1 as property i.
std::string SQLiteStore::columnList(const NSEntityDescription& entity) const {
    std::string columns = "Z_PK";
    for (const auto& property : entity.properties()) columns += ", " + quoteIdentifier(property->name());
    return columns;
}

// Appends to rows without clearing them. The caller's WHERE placeholders are numbered first, and
// LIMIT and OFFSET are bound after them.
bool SQLiteStore::fetchRows(const NSEntityDescription& entity, const StoreQuery& query, std::vector<StoreRow>& rows,
                            std::shared_ptr<NSError>* error) {
    std::string sql = "SELECT " + columnList(entity) + " FROM " + quoteIdentifier(entity.name());
    if (!query.where.empty()) sql += " WHERE " + query.where;
    // Z_PK always ends the ordering, so rows tying on orderBy come back in row-number order; with
    // orderBy "score DESC" the clause becomes ORDER BY score DESC, Z_PK.
    sql += " ORDER BY " + (query.orderBy.empty() ? std::string() : query.orderBy + ", ") + "Z_PK";
    std::vector<Value> bindings = query.bindings;
    // A window with only an offset binds the default limit of -1, which SQLite reads as no limit:
    // limit -1 and offset 20 skip 20 rows and return the rest.
    if (query.limit >= 0 || query.offset > 0) {
        sql += " LIMIT ? OFFSET ?";
        bindings.emplace_back(query.limit);
        bindings.emplace_back(query.offset);
    }
    sqlite3_stmt* statement = prepare(sql, error);
    if (!statement) return false;
    StatementUse use{statement};
    for (std::size_t i = 0; i < bindings.size(); ++i) bindValue(statement, static_cast<int>(i + 1), bindings[i]);
    const auto& properties = entity.properties();
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        StoreRow row;
        row.primaryKey = sqlite3_column_int64(statement, 0);
        row.values.reserve(properties.size());
        for (std::size_t i = 0; i < properties.size(); ++i)
            row.values.push_back(readColumn(statement, static_cast<int>(i + 1), *properties[i]));
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        if (error) *error = makeError(rc, "Cannot fetch " + entity.name() + " rows");
        return false;
    }
    return true;
}

// row is reset only after the fetch succeeds, so on failure it keeps its old contents; no matching
// row leaves it empty.
bool SQLiteStore::fetchRow(const NSEntityDescription& entity, int64_t primaryKey, std::optional<StoreRow>& row,
                           std::shared_ptr<NSError>* error) {
    std::vector<StoreRow> rows;
    StoreQuery query;
    query.where = "Z_PK = ?";
    query.bindings = {Value(primaryKey)};
    if (!fetchRows(entity, query, rows, error)) return false;
    row.reset();
    if (!rows.empty()) row = std::move(rows.front());
    return true;
}

// COUNT(*) always yields one row, so anything but SQLITE_ROW is an error. The query's order and
// window are not used.
bool SQLiteStore::count(const NSEntityDescription& entity, const StoreQuery& query, int64_t& count,
                        std::shared_ptr<NSError>* error) {
    std::string sql = "SELECT COUNT(*) FROM " + quoteIdentifier(entity.name());
    if (!query.where.empty()) sql += " WHERE " + query.where;
    sqlite3_stmt* statement = prepare(sql, error);
    if (!statement) return false;
    StatementUse use{statement};
    for (std::size_t i = 0; i < query.bindings.size(); ++i)
        bindValue(statement, static_cast<int>(i + 1), query.bindings[i]);
    int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW) {
        if (error) *error = makeError(rc, "Cannot count " + entity.name() + " rows");
        return false;
    }
    count = sqlite3_column_int64(statement, 0);
    return true;
}

// IMMEDIATE takes the write lock at the start, so contention shows up here, after the busy
// timeout, and not at a later write in the transaction.
bool SQLiteStore::begin(std::shared_ptr<NSError>* error) { return execute("BEGIN IMMEDIATE", {}, error); }
void SQLiteStoreSimulateCommitFailure(int resultCode) { simulatedCommitFailure = resultCode; }

// A simulated failure returns before COMMIT and leaves the transaction open for the caller's
// rollback, with the same wording execute gives a real failure.
bool SQLiteStore::commit(std::shared_ptr<NSError>* error) {
    if (int simulated = simulatedCommitFailure.load(); simulated != SQLITE_OK) {
        if (error) *error = makeError(simulated, "A store statement failed");
        return false;
    }
    return execute("COMMIT", {}, error);
}

void SQLiteStore::rollback() {
    // Issued only while a transaction is open; its result is ignored.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// values follow the entity's property order. An entity without properties uses DEFAULT VALUES,
// since an empty column list is not valid SQL, and the new Z_PK is the rowid SQLite just assigned.
bool SQLiteStore::insertRow(const NSEntityDescription& entity, const std::vector<Value>& values, int64_t& primaryKey,
                            std::shared_ptr<NSError>* error) {
    std::string sql = "INSERT INTO " + quoteIdentifier(entity.name());
    const auto& properties = entity.properties();
    if (properties.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        std::string names, marks;
        for (const auto& property : properties) {
            names += (names.empty() ? "" : ", ") + quoteIdentifier(property->name());
            marks += marks.empty() ? "?" : ", ?";
        }
        sql += " (" + names + ") VALUES (" + marks + ")";
    }
    if (!execute(sql, values, error)) return false;
    primaryKey = sqlite3_last_insert_rowid(db_);
    return true;
}

// Each pair is an index into the entity's properties and its new value; the key is bound last to
// match the final placeholder. No columns means nothing to write, which counts as success.
bool SQLiteStore::updateRow(const NSEntityDescription& entity, int64_t primaryKey,
                            const std::vector<std::pair<std::size_t, Value>>& columns,
                            std::shared_ptr<NSError>* error) {
    if (columns.empty()) return true;
    std::string sets;
    std::vector<Value> bindings;
    for (const auto& [index, value] : columns) {
        sets += (sets.empty() ? "" : ", ") + quoteIdentifier(entity.properties()[index]->name()) + " = ?";
        bindings.push_back(value);
    }
    bindings.emplace_back(primaryKey);
    return execute("UPDATE " + quoteIdentifier(entity.name()) + " SET " + sets + " WHERE Z_PK = ?", bindings, error);
}

// Removes only this row; nothing here follows relationships or their delete rules.
bool SQLiteStore::deleteRow(const NSEntityDescription& entity, int64_t primaryKey, std::shared_ptr<NSError>* error) {
    return execute("DELETE FROM " + quoteIdentifier(entity.name()) + " WHERE Z_PK = ?", {Value(primaryKey)}, error);
}
