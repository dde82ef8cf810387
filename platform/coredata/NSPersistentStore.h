#pragma once
// One open store of a coordinator: its type, its file (empty for a memory
// store) and its identifier, which stays the same for the life of the file.
//
// The store's rows are reached through backend(), by the coordinator's
// contexts only and only under the coordinator's lock.

#include <memory>
#include <string>

#include "platform/foundation/NSError.h"

#include "platform/foundation/NSObject.h"

class SQLiteStore;

class NSPersistentStore final : public NSObject {
public:
    NSPersistentStore(std::string type, std::string path, std::unique_ptr<SQLiteStore> backend);
    ~NSPersistentStore() override;

    const std::string& type() const { return type_; }
    const std::string& path() const { return path_; }
    const std::string& identifier() const;

    SQLiteStore& backend() const { return *backend_; }
    // Whether every page of the store's file is sound (SQLiteStore::checkIntegrity);
    // callers hold the coordinator's lock.
    bool checkIntegrity(std::shared_ptr<NSError>* error = nullptr) const;

private:
    std::string type_;
    std::string path_;
    std::unique_ptr<SQLiteStore> backend_;
};

using NSPersistentStorePtr = std::shared_ptr<NSPersistentStore>;
