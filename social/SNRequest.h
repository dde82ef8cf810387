#pragma once
// SNRequest: one call to the social network: a Graph API path (or a REST
// method of the older interface), its parameters and HTTP method, the session
// whose token it carries and optionally a graph object to post. A request
// does no networking itself: an SNRequestConnection sends it, alone or in a
// batch, and calls its completion handler. Parameter values are texts,
// numbers, data (NSData) or pictures (SNUploadImage); data and pictures
// travel as attachments.
//
// Every new request holds "migration_bundle" = "fbsdk:20131212"; the
// connection adds "format", "sdk", "access_token" (and "restricted_treatment")
// when it builds the URL. Requests are used on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSURLResponse;
class SNGraphObject;
class SNRequest;
class SNRequestConnection;
class SNSession;
class SNUploadImage;

// The older call-back interface: every method is optional.
class SNRequestDelegate {
public:
    virtual ~SNRequestDelegate() = default;
    virtual void requestLoading(SNRequest&) {}
    virtual void didReceiveResponse(SNRequest&, const std::shared_ptr<NSURLResponse>&) {}
    virtual void didFailWithError(SNRequest&, const std::shared_ptr<NSError>&) {}
    virtual void didLoad(SNRequest&, const Value&) {}
    virtual void didLoadRawResponse(SNRequest&, const NSData&) {}
};

using SNRequestHandler = std::function<void(const std::shared_ptr<SNRequestConnection>& connection, const Value& result,
                                            const std::shared_ptr<NSError>& error)>;

class SNRequest final : public NSObject {
    struct Passkey {};

public:
    enum State : unsigned { Idle = 0, Loading = 1, Finished = 2 };

    SNRequest(Passkey) {}

    // A null method means "GET"; the given parameters are added over "migration_bundle".
    static std::shared_ptr<SNRequest> create(std::shared_ptr<SNSession> session = nullptr,
                                             std::optional<std::string> graphPath = std::nullopt,
                                             const Value& parameters = Value(),
                                             std::optional<std::string> HTTPMethod = std::nullopt);
    static std::shared_ptr<SNRequest> initForPost(std::shared_ptr<SNSession> session, std::string graphPath,
                                                  std::shared_ptr<SNGraphObject> graphObject);
    static std::shared_ptr<SNRequest> initWithRestMethod(std::shared_ptr<SNSession> session, std::string restMethod,
                                                         const Value& parameters,
                                                         std::optional<std::string> HTTPMethod = std::nullopt);

    // Ready-made requests on the open active session (none: no token).
    static std::shared_ptr<SNRequest> requestForMe();
    static std::shared_ptr<SNRequest> requestForMyFriends();
    static std::shared_ptr<SNRequest> requestForUploadPhoto(std::shared_ptr<SNUploadImage> photo);
    static std::shared_ptr<SNRequest> requestForGraphPath(std::string graphPath);
    static std::shared_ptr<SNRequest> requestForDeleteObject(const Value& object);
    static std::shared_ptr<SNRequest> requestForPostWithGraphPath(std::string graphPath,
                                                                  std::shared_ptr<SNGraphObject> graphObject);
    static std::shared_ptr<SNRequest> requestForPostStatusUpdate(const std::string& message, const Value& place = Value(),
                                                                 const std::vector<Value>& tags = {});
    static std::shared_ptr<SNRequest> requestWithGraphPath(std::string graphPath, const Value& parameters,
                                                           std::optional<std::string> HTTPMethod);
    static std::shared_ptr<SNRequest> requestForPlacesSearchAtCoordinate(double latitude, double longitude,
                                                                         long radiusInMeters, long resultsLimit,
                                                                         const std::string& searchText);
    // The Open Graph requests give nullptr for a null object.
    static std::shared_ptr<SNRequest> requestForPostOpenGraphObject(const std::shared_ptr<SNGraphObject>& object);
    // An object made from the given fields; `objectProperties` (a dictionary or
    // null) becomes its "data".
    static std::shared_ptr<SNRequest> requestForPostOpenGraphObjectWithType(const Value& type, const Value& title,
                                                                            const Value& image, const Value& url,
                                                                            const Value& description,
                                                                            const Value& objectProperties);
    // Posts to the object's own "id".
    static std::shared_ptr<SNRequest> requestForUpdateOpenGraphObject(const std::shared_ptr<SNGraphObject>& object);
    static std::shared_ptr<SNRequest> requestForUpdateOpenGraphObjectWithId(const Value& objectID,
                                                                            const std::shared_ptr<SNGraphObject>& object);
    static std::shared_ptr<SNRequest> requestForUpdateOpenGraphObjectWithId(const Value& objectID, const Value& title,
                                                                            const Value& image, const Value& url,
                                                                            const Value& description,
                                                                            const Value& objectProperties);
    static std::shared_ptr<SNRequest> requestForUploadStagingResourceWithImage(std::shared_ptr<SNUploadImage> photo);

    // base + ("?" or "&") + key=value pairs of every non-attachment parameter.
    static std::string serializeURL(const std::string& baseUrl, const Value& params,
                                    const std::string& httpMethod = "GET");
    // Data and pictures: the values sent as attachments.
    static bool isAttachment(const Value& value);

    // Sends the request alone on a new connection.
    std::shared_ptr<SNRequestConnection> startWithCompletionHandler(SNRequestHandler handler);

    const std::shared_ptr<SNSession>& session() const { return session_; }
    void setSession(std::shared_ptr<SNSession> session) { session_ = std::move(session); }
    const std::optional<std::string>& graphPath() const { return graphPath_; }
    void setGraphPath(std::optional<std::string> path) { graphPath_ = std::move(path); }
    const std::optional<std::string>& restMethod() const { return restMethod_; }
    void setRestMethod(std::optional<std::string> method) { restMethod_ = std::move(method); }
    const std::string& HTTPMethod() const { return HTTPMethod_; }
    void setHTTPMethod(std::string method) { HTTPMethod_ = std::move(method); }
    Value& parameters() { return parameters_; }
    const Value& parameters() const { return parameters_; }
    void setParameters(Value parameters) { parameters_ = std::move(parameters); }
    const std::shared_ptr<SNGraphObject>& graphObject() const { return graphObject_; }
    // Any graph object, none included, makes the request a POST.
    void setGraphObject(std::shared_ptr<SNGraphObject> graphObject);
    bool canCloseSessionOnError() const { return canCloseSessionOnError_; }
    void setCanCloseSessionOnError(bool canClose) { canCloseSessionOnError_ = canClose; }

    // The older interface.
    std::shared_ptr<SNRequestDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SNRequestDelegate>& delegate) { delegate_ = delegate; }
    bool hasDelegate() const { return !delegate_.expired(); }
    State state() const { return state_; }
    void setState(State state) { state_ = state; }
    bool loading() const { return state_ == Loading; }
    const std::shared_ptr<NSError>& error() const { return error_; }
    void setError(std::shared_ptr<NSError> error) { error_ = std::move(error); }
    bool sessionDidExpire() const { return sessionDidExpire_; }
    void setSessionDidExpire(bool expired) { sessionDidExpire_ = expired; }

    std::string description() const override;

private:
    std::shared_ptr<SNSession> session_;
    std::optional<std::string> graphPath_;
    std::optional<std::string> restMethod_;
    std::string HTTPMethod_ = "GET";
    Value parameters_ = Value::dictionary();
    std::shared_ptr<SNGraphObject> graphObject_;
    bool canCloseSessionOnError_ = true;
    std::weak_ptr<SNRequestDelegate> delegate_;
    State state_ = Idle;
    std::shared_ptr<NSError> error_;
    bool sessionDidExpire_ = false;
};
