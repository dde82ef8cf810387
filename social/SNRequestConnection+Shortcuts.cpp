// The one-line sends of SNRequestConnection: a ready-made request, started alone.
#include "social/SNRequestConnection.h"

#include "social/SNAppEvents.h"
#include "social/SNGraphObject.h"
#include "social/SNUploadImage.h"

namespace {

// A null request gives a null connection, and the handler is then never called. The ready-made
// requests give null when there is no open active session, so every shortcut below can return
// nullptr without calling its handler.
std::shared_ptr<SNRequestConnection> startAlone(const std::shared_ptr<SNRequest>& request, SNRequestHandler handler) {
    return request ? request->startWithCompletionHandler(std::move(handler)) : nullptr;
}

}  // namespace

// Sends the ready-made request for the user's own profile, built on the open active session.
std::shared_ptr<SNRequestConnection> SNRequestConnection::startForMeWithCompletionHandler(SNRequestHandler handler) {
    return startAlone(SNRequest::requestForMe(), std::move(handler));
}

std::shared_ptr<SNRequestConnection> SNRequestConnection::startForMyFriendsWithCompletionHandler(
    SNRequestHandler handler) {
    // Sends the friends request on the active session; it returns nullptr when no session is open.
    return startAlone(SNRequest::requestForMyFriends(), std::move(handler));
}

std::shared_ptr<SNRequestConnection> SNRequestConnection::startForUploadPhoto(std::shared_ptr<SNUploadImage> photo,
                                                                              SNRequestHandler handler) {
    // The photo is handed to the request builder, which decides how it is sent; a data or picture
    // parameter travels as an attachment.
    return startAlone(SNRequest::requestForUploadPhoto(std::move(photo)), std::move(handler));
}

std::shared_ptr<SNRequestConnection> SNRequestConnection::startForPostStatusUpdate(const std::string& message,
                                                                                   SNRequestHandler handler) {
    // Uses the request builder's default empty place and empty tag list.
    return startAlone(SNRequest::requestForPostStatusUpdate(message), std::move(handler));
}

std::shared_ptr<SNRequestConnection> SNRequestConnection::startForPostStatusUpdate(const std::string& message,
                                                                                   const Value& place,
                                                                                   const std::vector<Value>& tags,
                                                                                   SNRequestHandler handler) {
    // The place and the tags are passed as given; a null place and an empty tag list are the
    // builder's own defaults.
    return startAlone(SNRequest::requestForPostStatusUpdate(message, place, tags), std::move(handler));
}

std::shared_ptr<SNRequestConnection> SNRequestConnection::startForPlacesSearchAtCoordinate(
    double latitude, double longitude, long radiusInMeters, long resultsLimit, const std::string& searchText,
    SNRequestHandler handler) {
    // All the search values go to the request builder unchanged; this wrapper checks none of them.
    return startAlone(
        SNRequest::requestForPlacesSearchAtCoordinate(latitude, longitude, radiusInMeters, resultsLimit, searchText),
        std::move(handler));
}

std::shared_ptr<SNRequestConnection> SNRequestConnection::startWithGraphPath(std::string graphPath,
                                                                             SNRequestHandler handler) {
    // Passes a null parameters value and no HTTP method to the overload below.
    return startWithGraphPath(std::move(graphPath), Value(), std::nullopt, std::move(handler));
}

std::shared_ptr<SNRequestConnection> SNRequestConnection::startWithGraphPath(std::string graphPath,
                                                                             const Value& parameters,
                                                                             std::optional<std::string> HTTPMethod,
                                                                             SNRequestHandler handler) {
    // The request is made by requestWithGraphPath, not create, so it is bound to whatever session
    // that builder chooses.
    return startAlone(SNRequest::requestWithGraphPath(std::move(graphPath), parameters, std::move(HTTPMethod)),
                      std::move(handler));
}

std::shared_ptr<SNRequestConnection> SNRequestConnection::startForDeleteObject(const Value& object,
                                                                               SNRequestHandler handler) {
    // The object is handed to the request builder as it is, with no checks here.
    return startAlone(SNRequest::requestForDeleteObject(object), std::move(handler));
}

std::shared_ptr<SNRequestConnection> SNRequestConnection::startForPostWithGraphPath(
    std::string graphPath, std::shared_ptr<SNGraphObject> graphObject, SNRequestHandler handler) {
    // The graph object is sent as the body of a request posted to the given path.
    return startAlone(SNRequest::requestForPostWithGraphPath(std::move(graphPath), std::move(graphObject)),
                      std::move(handler));
}

std::shared_ptr<SNRequestConnection> SNRequestConnection::startForPostOpenGraphObject(
    const std::shared_ptr<SNGraphObject>& object, SNRequestHandler handler) {
    // A null object makes the builder return nullptr, so this shortcut returns nullptr without
    // calling the handler.
    return startAlone(SNRequest::requestForPostOpenGraphObject(object), std::move(handler));
}

std::shared_ptr<SNRequestConnection> SNRequestConnection::startForPostOpenGraphObjectWithType(
    const Value& type, const Value& title, const Value& image, const Value& url, const Value& description,
    const Value& objectProperties, SNRequestHandler handler) {
    // The object is built from the given fields, with `objectProperties` becoming its "data".
    return startAlone(
        SNRequest::requestForPostOpenGraphObjectWithType(type, title, image, url, description, objectProperties),
        std::move(handler));
}

std::shared_ptr<SNRequestConnection> SNRequestConnection::startForUpdateOpenGraphObject(
    const std::shared_ptr<SNGraphObject>& object, SNRequestHandler handler) {
    // Posts to the object's own "id"; a null object gives nullptr and no handler call.
    return startAlone(SNRequest::requestForUpdateOpenGraphObject(object), std::move(handler));
}

std::shared_ptr<SNRequestConnection> SNRequestConnection::startForUpdateOpenGraphObjectWithId(
    const Value& objectID, const Value& title, const Value& image, const Value& url, const Value& description,
    const Value& objectProperties, SNRequestHandler handler) {
    // The builder also takes the object ID, so the request goes to that object instead of creating
    // a new one.
    return startAlone(
        SNRequest::requestForUpdateOpenGraphObjectWithId(objectID, title, image, url, description, objectProperties),
        std::move(handler));
}

std::shared_ptr<SNRequestConnection> SNRequestConnection::startForUploadStagingResourceWithImage(
    std::shared_ptr<SNUploadImage> photo, SNRequestHandler handler) {
    // Uploads the image as a staging resource through a ready-made request on the active session.
    return startAlone(SNRequest::requestForUploadStagingResourceWithImage(std::move(photo)), std::move(handler));
}

std::shared_ptr<SNRequestConnection> SNRequestConnection::startForCustomAudienceThirdPartyID(
    const std::shared_ptr<SNSession>& session, SNRequestHandler handler) {
    // The request comes from SNAppEvents for the given session, and a null result there gives
    // nullptr here.
    return startAlone(SNAppEvents::customAudienceThirdPartyIDRequest(session), std::move(handler));
}
