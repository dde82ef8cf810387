/*
 * Implements object IDs: a permanent ID holds entity, store identifier and row number, and a
 * temporary one draws a unique number from a shared counter. makePermanent turns a temporary ID
 * into a permanent one in place, so every holder of the ID sees the change. Equality and hashing
 * follow the ID's current state, so an ID's hash changes when it becomes permanent.
 */
#include "platform/coredata/NSManagedObjectID.h"

#include <fmt/format.h>

#include <atomic>
#include <functional>

#include "platform/coredata/NSEntityDescription.h"

namespace {
// Atomic so that IDs made on different threads never share a number; it starts at 1 because
// permanent IDs keep temporaryNumber_ at 0.
std::atomic<uint64_t> nextTemporaryNumber{1};
}

NSManagedObjectID::NSManagedObjectID(std::shared_ptr<NSEntityDescription> entity, std::string storeIdentifier,
                                     int64_t primaryKey)
    : entity_(std::move(entity)), storeIdentifier_(std::move(storeIdentifier)), primaryKey_(primaryKey) {}

// primaryKey_ stays 0 here, which is exactly what isTemporaryID tests.
NSManagedObjectID::NSManagedObjectID(std::shared_ptr<NSEntityDescription> entity)
    : entity_(std::move(entity)), temporaryNumber_(nextTemporaryNumber++) {}

void NSManagedObjectID::makePermanent(std::string storeIdentifier, int64_t primaryKey) {
    storeIdentifier_ = std::move(storeIdentifier);
    primaryKey_ = primaryKey;
}

std::string NSManagedObjectID::URIPath() const {
    const std::string& name = entity_ ? entity_->name() : std::string();
    // For entity "Person", temporary number 7 gives "/Person/t7" and row 42 gives "/Person/p42";
    // with no entity the name part is empty, as in "//t7".
    if (isTemporaryID()) return fmt::format("/{}/t{}", name, temporaryNumber_);
    return fmt::format("/{}/p{}", name, primaryKey_);
}

std::string NSManagedObjectID::URIRepresentation() const {
    return fmt::format("x-coredata://{}{}", isTemporaryID() ? std::string() : storeIdentifier_, URIPath());
}

bool NSManagedObjectID::isEqual(const NSObject& other) const {
    if (this == &other) return true;
    auto* id = dynamic_cast<const NSManagedObjectID*>(&other);
    // A temporary ID is equal only to itself, through the address check above.
    if (!id || isTemporaryID() || id->isTemporaryID()) return false;
    return entity_ == id->entity_ && primaryKey_ == id->primaryKey_ && storeIdentifier_ == id->storeIdentifier_;
}

std::size_t NSManagedObjectID::hash() const {
    if (isTemporaryID()) return std::hash<uint64_t>()(temporaryNumber_);
    return std::hash<int64_t>()(primaryKey_) ^ std::hash<const void*>()(entity_.get());
}
