/*
 * Makes a request holding only an entity name, which the context resolves in its model.
 */
#include "platform/coredata/NSFetchRequest.h"

std::shared_ptr<NSFetchRequest> NSFetchRequest::fetchRequestWithEntityName(std::string entityName) {
    auto request = std::make_shared<NSFetchRequest>();
    request->entityName_ = std::move(entityName);
    return request;
}
