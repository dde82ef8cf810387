#pragma once
// A small model of services and their favourite entries (a to-one pair with
// cascade and nullify rules), shared by the object-store tests.

#include <memory>
#include <string>

#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/coredata/NSManagedObjectModel.h"
#include "platform/coredata/NSPersistentStore.h"

std::shared_ptr<NSManagedObjectModel> makeCatalogueModel();

struct CatalogueStack {
    std::shared_ptr<NSPersistentStoreCoordinator> coordinator;
    std::shared_ptr<NSManagedObjectContext> context;
    std::shared_ptr<NSError> error;

    // An SQLite store at the path, or an in-memory store for an empty path.
    explicit CatalogueStack(const std::string& path = {},
                            std::shared_ptr<NSManagedObjectModel> model = makeCatalogueModel());
    bool opened() const { return !coordinator->persistentStores().empty(); }
    std::shared_ptr<NSManagedObjectContext> newContext() const;

    std::shared_ptr<NSManagedObject> addService(const std::string& name, const std::string& code,
                                                bool imageSharing = false) const;
    std::shared_ptr<NSManagedObject> addFavourite(const std::shared_ptr<NSManagedObject>& service, int order) const;
};
