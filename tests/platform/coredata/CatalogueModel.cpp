/*
 * Builds the catalogue model of Service and Favourite entities, joined by a pair of to-one
 * relationships, and a stack that opens one store for it with a main context. Each relationship
 * names the other as inverse, so setting one side also moves the other. Deleting a Service
 * cascades to its favourite, while deleting a Favourite only clears the service's link. The
 * stack's constructor must create the coordinator, then add the store, then make the context, and
 * the add helpers insert into that main context.
 */
#include "tests/platform/coredata/CatalogueModel.h"

std::shared_ptr<NSManagedObjectModel> makeCatalogueModel() {
    auto service = NSEntityDescription::entityWithName("Service");
    auto favourite = NSEntityDescription::entityWithName("Favourite");
    // Declared with false, which leaves Name required, as the save test on UserOrder shows for the
    // same flag; it also gets a default value and an index.
    auto name = NSAttributeDescription::attributeWithName("Name", NSStringAttributeType, false);
    name->setDefaultValue("ServiceName");
    name->setIndexed(true);
    auto code = NSAttributeDescription::attributeWithName("Code", NSStringAttributeType);
    code->setDefaultValue("SerivceCode");
    auto toFavourite = std::make_shared<NSRelationshipDescription>();
    toFavourite->setName("FavouriteItem");
    toFavourite->setDestinationEntity(favourite);
    toFavourite->setDeleteRule(NSCascadeDeleteRule);
    auto toService = std::make_shared<NSRelationshipDescription>();
    toService->setName("ParentService");
    toService->setDestinationEntity(service);
    toService->setDeleteRule(NSNullifyDeleteRule);
    toFavourite->setInverseRelationship(toService);
    toService->setInverseRelationship(toFavourite);
    service->setProperties({name, code, NSAttributeDescription::attributeWithName("Image", NSBinaryDataAttributeType),
                            NSAttributeDescription::attributeWithName("IsBlackListed", NSBooleanAttributeType),
                            NSAttributeDescription::attributeWithName("SupportsImageSharing", NSBooleanAttributeType),
                            NSAttributeDescription::attributeWithName("Added", NSDateAttributeType),
                            NSAttributeDescription::attributeWithName("Rating", NSDoubleAttributeType), toFavourite});
    favourite->setProperties(
        {NSAttributeDescription::attributeWithName("UserOrder", NSInteger32AttributeType, false), toService});
    auto model = std::make_shared<NSManagedObjectModel>();
    model->setEntities({service, favourite});
    return model;
}

CatalogueStack::CatalogueStack(const std::string& path, std::shared_ptr<NSManagedObjectModel> model) {
    coordinator = std::make_shared<NSPersistentStoreCoordinator>(std::move(model));
    // An empty path picks an in-memory store and any other path a SQLite file. A failure lands in
    // error instead of throwing, and the context is still made, so tests can check opened() and
    // see later calls fail.
    coordinator->addPersistentStoreWithType(path.empty() ? NSInMemoryStoreType : NSSQLiteStoreType, "", path, Value(),
                                            &error);
    context = newContext();
}

std::shared_ptr<NSManagedObjectContext> CatalogueStack::newContext() const {
    auto result = std::make_shared<NSManagedObjectContext>();
    result->setPersistentStoreCoordinator(coordinator);
    return result;
}

std::shared_ptr<NSManagedObject> CatalogueStack::addService(const std::string& name, const std::string& code,
                                                            bool imageSharing) const {
    auto service = NSEntityDescription::insertNewObjectForEntityForName("Service", context);
    service->setValue(name, "Name");
    service->setValue(code, "Code");
    service->setValue(imageSharing, "SupportsImageSharing");
    // IsBlackListed is set explicitly, while Rating, Image and Added stay unset, so fetches and
    // sorts must cope with missing values.
    service->setValue(false, "IsBlackListed");
    return service;
}

std::shared_ptr<NSManagedObject> CatalogueStack::addFavourite(const std::shared_ptr<NSManagedObject>& service,
                                                              int order) const {
    auto favourite = NSEntityDescription::insertNewObjectForEntityForName("Favourite", context);
    favourite->setValue(order, "UserOrder");
    // Only the favourite's side is set; the inverse fills the service's FavouriteItem and replaces
    // any favourite it already had.
    favourite->setValue(Value(service), "ParentService");
    return favourite;
}
