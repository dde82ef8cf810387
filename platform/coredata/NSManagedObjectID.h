#pragma once
// The identity of one stored object: its entity and its row in the store.
//
// An object inserted into a context has a temporary ID until its first save;
// the save then gives the same ID object its row number, so every holder of
// the ID sees it become permanent. IDs are compared by entity and row (or,
// while temporary, by identity) and may be passed between threads and
// contexts to find the same stored object there.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"

class NSEntityDescription;

class NSManagedObjectID final : public NSObject {
public:
    NSManagedObjectID(std::shared_ptr<NSEntityDescription> entity, std::string storeIdentifier,
                      int64_t primaryKey);
    // A temporary ID for a newly inserted object.
    explicit NSManagedObjectID(std::shared_ptr<NSEntityDescription> entity);

    const std::shared_ptr<NSEntityDescription>& entity() const { return entity_; }
    bool isTemporaryID() const { return primaryKey_ == 0; }
    // The row number in the store; 0 while temporary.
    int64_t primaryKey() const { return primaryKey_; }
    const std::string& storeIdentifier() const { return storeIdentifier_; }

    // "x-coredata://<store>/<Entity>/p<row>", or "x-coredata:///<Entity>/t<n>"
    // while temporary.
    std::string URIRepresentation() const;
    // The path part of the URI: "/<Entity>/p<row>".
    std::string URIPath() const;

    std::string description() const override { return URIRepresentation(); }
    bool isEqual(const NSObject& other) const override;
    std::size_t hash() const override;

private:
    friend class NSManagedObjectContext;
    void makePermanent(std::string storeIdentifier, int64_t primaryKey);

    std::shared_ptr<NSEntityDescription> entity_;
    std::string storeIdentifier_;
    int64_t primaryKey_ = 0;
    uint64_t temporaryNumber_ = 0;
};

using NSManagedObjectIDPtr = std::shared_ptr<NSManagedObjectID>;
