/*
 * Builds SNRequest objects for graph paths and REST methods. Every factory ends in create(), which
 * defaults the method to GET, seeds the migration_bundle parameter and then copies the caller's
 * parameters over it. The convenience factories bind SNSession::activeSessionIfOpen(). Posting
 * helpers wrap open graph objects in a container under "object". serializeURL flattens parameters
 * into a query string, and startWithCompletionHandler runs the request on a new connection of its
 * own.
 */
#include "social/SNRequest.h"

#include <fmt/format.h>

#include "social/SNGraphObject.h"
#include "social/SNLogger.h"
#include "social/SNRequestConnection.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "social/SNUploadImage.h"
#include "social/SNUtility.h"

namespace {

// Added to every request by create(); a caller's own migration_bundle replaces it.
constexpr const char* kMigrationBundleKey = "migration_bundle";
constexpr const char* kMigrationBundleValue = "fbsdk:20131212";

}  // namespace

std::shared_ptr<SNRequest> SNRequest::create(std::shared_ptr<SNSession> session, std::optional<std::string> graphPath,
                                             const Value& parameters, std::optional<std::string> HTTPMethod) {
    auto request = std::make_shared<SNRequest>(Passkey{});
    request->session_ = std::move(session);
    request->graphPath_ = std::move(graphPath);
    // No method given means GET, while an explicitly passed string is kept as it is.
    request->HTTPMethod_ = HTTPMethod.value_or("GET");
    // Set first, so the copy below lets a caller's parameters override it.
    request->parameters_.set(kMigrationBundleKey, kMigrationBundleValue);
    // Parameters that are not a dictionary, a null Value included, add nothing.
    if (const auto* given = parameters.ifDictionary())
        for (const auto& [key, value] : *given) request->parameters_.set(key, value);
    return request;
}

std::shared_ptr<SNRequest> SNRequest::initForPost(std::shared_ptr<SNSession> session, std::string graphPath,
                                                  std::shared_ptr<SNGraphObject> graphObject) {
    // setGraphObject below switches the method to POST as well.
    auto request = create(std::move(session), std::move(graphPath), Value(), "POST");
    request->setGraphObject(std::move(graphObject));
    return request;
}

std::shared_ptr<SNRequest> SNRequest::initWithRestMethod(std::shared_ptr<SNSession> session, std::string restMethod,
                                                         const Value& parameters, std::optional<std::string> HTTPMethod) {
    auto request = create(std::move(session), std::nullopt, parameters, std::move(HTTPMethod));
    // No graph path is set; the REST method names the endpoint instead.
    request->restMethod_ = std::move(restMethod);
    return request;
}

void SNRequest::setGraphObject(std::shared_ptr<SNGraphObject> graphObject) {
    graphObject_ = std::move(graphObject);
    // Attaching an object makes the request a POST, whatever method it had before.
    HTTPMethod_ = "POST";
}

std::shared_ptr<SNRequest> SNRequest::requestForMe() { return create(SNSession::activeSessionIfOpen(), "me"); }

std::shared_ptr<SNRequest> SNRequest::requestForMyFriends() {
    // Only the listed fields are asked for, comma-separated in one parameter.
    return create(SNSession::activeSessionIfOpen(), "me/friends",
                  Value::dictionary({{"fields", "id,name,username,first_name,last_name"}}));
}

std::shared_ptr<SNRequest> SNRequest::requestForUploadPhoto(std::shared_ptr<SNUploadImage> photo) {
    // The image travels as a parameter; serializeURL skips attachments, so it never goes into a
    // query string.
    return create(SNSession::activeSessionIfOpen(), "me/photos", Value::dictionary({{"picture", Value(photo)}}), "POST");
}

std::shared_ptr<SNRequest> SNRequest::requestForGraphPath(std::string graphPath) {
    return create(SNSession::activeSessionIfOpen(), std::move(graphPath));
}

std::shared_ptr<SNRequest> SNRequest::requestForDeleteObject(const Value& object) {
    // The object's ID, taken by SNUtility::stringFBIDFromObject, becomes the path, sent with
    // DELETE.
    return create(SNSession::activeSessionIfOpen(), SNUtility::stringFBIDFromObject(object), Value(), "DELETE");
}

std::shared_ptr<SNRequest> SNRequest::requestForPostWithGraphPath(std::string graphPath,
                                                                  std::shared_ptr<SNGraphObject> graphObject) {
    return initForPost(SNSession::activeSessionIfOpen(), std::move(graphPath), std::move(graphObject));
}

std::shared_ptr<SNRequest> SNRequest::requestForPostStatusUpdate(const std::string& message, const Value& place,
                                                                 const std::vector<Value>& tags) {
    Value parameters = Value::dictionary({{"message", message}});
    // A null place adds no place key.
    if (!place.isNull()) parameters.set("place", SNUtility::stringFBIDFromObject(place));
    std::string joined;
    // Tags become one comma-separated ID list: tags with IDs 1 and 2 give "1,2", and an empty list
    // adds no tags key.
    for (const auto& tag : tags) {
        if (!joined.empty()) joined += ",";
        joined += SNUtility::stringFBIDFromObject(tag);
    }
    if (!joined.empty()) parameters.set("tags", joined);
    return create(SNSession::activeSessionIfOpen(), "me/feed", parameters, "POST");
}

std::shared_ptr<SNRequest> SNRequest::requestWithGraphPath(std::string graphPath, const Value& parameters,
                                                           std::optional<std::string> HTTPMethod) {
    return create(SNSession::activeSessionIfOpen(), std::move(graphPath), parameters, std::move(HTTPMethod));
}

// The centre uses fixed notation with six decimals: 37.5 and -122 give "37.500000,-122.000000".
// The limit and the distance are plain integers.
std::shared_ptr<SNRequest> SNRequest::requestForPlacesSearchAtCoordinate(double latitude, double longitude,
                                                                         long radiusInMeters, long resultsLimit,
                                                                         const std::string& searchText) {
    // fmt formats numbers the same in every locale, as the wire needs.
    Value parameters = Value::dictionary({{"type", "place"},
                                          {"limit", fmt::format("{}", resultsLimit)},
                                          {"center", fmt::format("{:f},{:f}", latitude, longitude)},
                                          {"distance", fmt::format("{}", radiusInMeters)}});
    // Empty text sends no q key, so only the type, centre, distance and limit shape the search.
    if (!searchText.empty()) parameters.set("q", searchText);
    return create(SNSession::activeSessionIfOpen(), "search", parameters);
}

std::shared_ptr<SNRequest> SNRequest::requestForPostOpenGraphObject(const std::shared_ptr<SNGraphObject>& object) {
    // A null object yields a null request.
    if (!object) return nullptr;
    // The object is marked for posting, then sent nested under "object" in a fresh container.
    object->setProvisionedForPost(true);
    auto container = SNGraphObject::graphObject();
    container->setObject(Value(object), "object");
    // The object's type field picks the path: type "book" posts to me/objects/book.
    std::string type = object->objectForKey("type").stringValue();
    return requestForPostWithGraphPath("me/objects/" + type, container);
}

std::shared_ptr<SNRequest> SNRequest::requestForUpdateOpenGraphObjectWithId(const Value& objectID,
                                                                            const std::shared_ptr<SNGraphObject>& object) {
    if (!object) return nullptr;
    object->setProvisionedForPost(true);
    auto container = SNGraphObject::graphObject();
    container->setObject(Value(object), "object");
    // Posts to the object's own ID path instead of me/objects.
    return requestForPostWithGraphPath(SNUtility::stringFBIDFromObject(objectID), container);
}

namespace {

// An object to post, made from the given fields; the properties become its "data".
std::shared_ptr<SNGraphObject> openGraphObjectWithFields(const Value& type, const Value& title, const Value& image,
                                                         const Value& url, const Value& description,
                                                         const Value& objectProperties) {
    auto object = SNGraphObject::openGraphObjectForPostWithType(type, title, image, url, description);
    // With null properties no data key is set.
    if (!objectProperties.isNull())
        object->setObject(Value(SNGraphObject::graphObjectWrappingDictionary(objectProperties)), "data");
    return object;
}

}  // namespace

std::shared_ptr<SNRequest> SNRequest::requestForPostOpenGraphObjectWithType(const Value& type, const Value& title,
                                                                            const Value& image, const Value& url,
                                                                            const Value& description,
                                                                            const Value& objectProperties) {
    return requestForPostOpenGraphObject(openGraphObjectWithFields(type, title, image, url, description, objectProperties));
}

std::shared_ptr<SNRequest> SNRequest::requestForUpdateOpenGraphObject(const std::shared_ptr<SNGraphObject>& object) {
    if (!object) return nullptr;
    // The ID is read from the object's own id field.
    return requestForUpdateOpenGraphObjectWithId(object->objectForKey("id"), object);
}

std::shared_ptr<SNRequest> SNRequest::requestForUpdateOpenGraphObjectWithId(const Value& objectID, const Value& title,
                                                                            const Value& image, const Value& url,
                                                                            const Value& description,
                                                                            const Value& objectProperties) {
    // The type is null, because an update names the object by its ID.
    auto object = openGraphObjectWithFields(Value(), title, image, url, description, objectProperties);
    // Stored in the object so that requestForUpdateOpenGraphObject reads it back as the path.
    object->setObject(Value(SNUtility::stringFBIDFromObject(objectID)), "id");
    return requestForUpdateOpenGraphObject(object);
}

std::shared_ptr<SNRequest> SNRequest::requestForUploadStagingResourceWithImage(std::shared_ptr<SNUploadImage> photo) {
    return create(SNSession::activeSessionIfOpen(), "me/staging_resources", Value::dictionary({{"file", Value(photo)}}),
                  "POST");
}

bool SNRequest::isAttachment(const Value& value) {
    // Raw data and upload images count as attachments; every other value is written as its string.
    return value.isData() || static_cast<bool>(value.objectAs<SNUploadImage>());
}

std::string SNRequest::serializeURL(const std::string& baseUrl, const Value& params, const std::string& httpMethod) {
    // Appends to a URL that already has a query: base "x?a=1" with {b: 2} gives "x?a=1&b=2". Only
    // values are URL-encoded; keys go in as they are.
    std::string separator = baseUrl.find('?') == std::string::npos ? "?" : "&";
    std::string pairs;
    if (const auto* dictionary = params.ifDictionary()) {
        for (const auto& [key, value] : *dictionary) {
            // Attachments never go into the URL; with GET a developer-error entry is logged as
            // well.
            if (isAttachment(value)) {
                if (httpMethod == "GET")
                    SNLogger::singleShotLogEntry(SNLoggingBehaviorDeveloperErrors, "can not use GET to upload a file");
                continue;
            }
            if (!pairs.empty()) pairs += "&";
            pairs += key + "=" + SNUtility::stringByURLEncodingString(value.stringValue());
        }
    }
    return baseUrl + separator + pairs;
}

std::shared_ptr<SNRequestConnection> SNRequest::startWithCompletionHandler(SNRequestHandler handler) {
    // Each call makes a fresh connection holding only this request and returns it to the caller.
    auto connection = SNRequestConnection::create();
    connection->addRequest(sharedFromThis<SNRequest>(), std::move(handler));
    connection->start();
    return connection;
}

std::string SNRequest::description() const {
    // The request and its session appear as addresses, not as their contents.
    std::string text = fmt::format("<{}: {}, session: {}", className(), static_cast<const void*>(this),
                                   static_cast<const void*>(session_.get()));
    if (graphPath_) text += ", graphPath: " + *graphPath_;
    if (graphObject_) {
        text += ", graphObject: " + graphObject_->description();
        Value objectID = graphObject_->objectForKey("id");
        if (!objectID.isNull()) text += " (id=" + objectID.stringValue() + ")";
    }
    if (restMethod_) text += ", restMethod: " + *restMethod_;
    // Optional parts appear only when set, so the text differs between graph, REST and posting
    // requests.
    if (!HTTPMethod_.empty()) text += ", HTTPMethod: " + HTTPMethod_;
    // Parameters may hold the access token: the log masks it.
    text += ", parameters: " + parameters_.description() + ">";
    return text;
}
