/*
 * Holds a store's type and path beside the SQLiteStore it owns, and forwards identifier and
 * integrity questions to that backend, which lives exactly as long as this object.
 */
#include "platform/coredata/NSPersistentStore.h"

#include "platform/coredata/SQLiteStore.h"

NSPersistentStore::NSPersistentStore(std::string type, std::string path, std::unique_ptr<SQLiteStore> backend)
    : type_(std::move(type)), path_(std::move(path)), backend_(std::move(backend)) {}

NSPersistentStore::~NSPersistentStore() = default;

const std::string& NSPersistentStore::identifier() const { return backend_->identifier(); }

bool NSPersistentStore::checkIntegrity(std::shared_ptr<NSError>* error) const {
    return backend_->checkIntegrity(error);
}
