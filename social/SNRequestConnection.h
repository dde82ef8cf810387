#pragma once
// SNRequestConnection: sends one or more SNRequests to the Graph API host as
// a single HTTP request and hands each request's result to its own handler.
// One request travels as a plain call to its path (or REST method); two or
// more as one batch: a multipart POST of "batch_app_id", "batch" (a JSON
// array of sub-requests) and the attached files. Before sending, a
// connection may add requests that extend its sessions' tokens or refresh
// their permission lists; it can answer from, and fill, the disk cache under
// a caller-chosen cache identity.
//
// Ordering and threads: start() on the thread whose run loop will carry the
// transfer (the main thread here). When the reply is in, every request's
// handler runs on the main queue, in the order the requests were added, each
// at most once per connection; then the retry manager gets its turn
// (alert, retry or session repair). A started connection keeps itself alive
// until its handlers have run. Replies that are not what was expected end
// in handler calls with an error, never in an exception.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"
#include "social/SNLogger.h"
#include "social/SNSettings.h"
#include "social/SNRequest.h"
#include "social/SNRequestMetadata.h"

class NSHTTPURLResponse;
class NSMutableURLRequest;
class NSURLResponse;
class SNGraphObject;
class SNRequestBody;
class SNRequestConnectionRetryManager;
class SNSession;
class SNURLConnection;
class SNUploadImage;

class SNRequestConnection final : public NSObject {
    struct Passkey {};

public:
    enum State { Created = 0, Serialized = 1, Started = 2, Completed = 3, Cancelled = 4 };
    static constexpr double kDefaultTimeout = 180.0;
    static constexpr std::size_t kMaximumBatchSize = 50;

    explicit SNRequestConnection(Passkey, double timeout);
    static std::shared_ptr<SNRequestConnection> create(double timeout = kDefaultTimeout);
    // A connection for requests queued by a retry (same handlers, same counters).
    static std::shared_ptr<SNRequestConnection> initWithMetadata(const std::vector<std::shared_ptr<SNRequestMetadata>>& metadata);

    void addRequest(const std::shared_ptr<SNRequest>& request, SNRequestHandler handler,
                    const std::optional<std::string>& batchEntryName = std::nullopt);
    void addRequestWithBatchParameters(const std::shared_ptr<SNRequest>& request, SNRequestHandler handler,
                                       const Value& batchParameters);
    void addRequestWithBatchParameters(const std::shared_ptr<SNRequest>& request, SNRequestHandler handler,
                                       const Value& batchParameters, unsigned behavior);

    void start() { startWithCacheIdentity(std::nullopt, false); }
    void startWithCacheIdentity(const std::optional<std::string>& cacheIdentity, bool skipRoundtripIfCached);
    void cancel();

    // The explicit request when set, else one built from the requests (anew on every call).
    std::shared_ptr<NSMutableURLRequest> urlRequest();
    void setUrlRequest(std::shared_ptr<NSMutableURLRequest> request);

    double timeout() const { return timeout_; }
    State state() const { return state_; }
    unsigned errorBehavior() const { return errorBehavior_; }
    void setErrorBehavior(unsigned behavior) { errorBehavior_ = behavior; }
    bool isResultFromCache() const { return isResultFromCache_; }
    const std::shared_ptr<NSHTTPURLResponse>& urlResponse() const { return urlResponse_; }
    const std::vector<std::shared_ptr<SNRequestMetadata>>& requests() const { return requests_; }
    const std::shared_ptr<SNRequestConnectionRetryManager>& retryManager() const { return retryManager_; }
    std::shared_ptr<SNRequestMetadata> getRequestMetadata(const std::shared_ptr<SNRequest>& request) const;

    // One-line sends: each makes the ready-made request of the same name
    // (SNRequest.h) and starts it alone on a new connection, which it
    // returns; nullptr when no request could be made (an Open Graph call
    // without an object).
    static std::shared_ptr<SNRequestConnection> startForMeWithCompletionHandler(SNRequestHandler handler);
    static std::shared_ptr<SNRequestConnection> startForMyFriendsWithCompletionHandler(SNRequestHandler handler);
    static std::shared_ptr<SNRequestConnection> startForUploadPhoto(std::shared_ptr<SNUploadImage> photo,
                                                                    SNRequestHandler handler);
    static std::shared_ptr<SNRequestConnection> startForPostStatusUpdate(const std::string& message,
                                                                         SNRequestHandler handler);
    static std::shared_ptr<SNRequestConnection> startForPostStatusUpdate(const std::string& message, const Value& place,
                                                                         const std::vector<Value>& tags,
                                                                         SNRequestHandler handler);
    static std::shared_ptr<SNRequestConnection> startForPlacesSearchAtCoordinate(double latitude, double longitude,
                                                                                 long radiusInMeters, long resultsLimit,
                                                                                 const std::string& searchText,
                                                                                 SNRequestHandler handler);
    static std::shared_ptr<SNRequestConnection> startWithGraphPath(std::string graphPath, SNRequestHandler handler);
    static std::shared_ptr<SNRequestConnection> startWithGraphPath(std::string graphPath, const Value& parameters,
                                                                   std::optional<std::string> HTTPMethod,
                                                                   SNRequestHandler handler);
    static std::shared_ptr<SNRequestConnection> startForDeleteObject(const Value& object, SNRequestHandler handler);
    static std::shared_ptr<SNRequestConnection> startForPostWithGraphPath(std::string graphPath,
                                                                          std::shared_ptr<SNGraphObject> graphObject,
                                                                          SNRequestHandler handler);
    static std::shared_ptr<SNRequestConnection> startForPostOpenGraphObject(const std::shared_ptr<SNGraphObject>& object,
                                                                            SNRequestHandler handler);
    static std::shared_ptr<SNRequestConnection> startForPostOpenGraphObjectWithType(
        const Value& type, const Value& title, const Value& image, const Value& url, const Value& description,
        const Value& objectProperties, SNRequestHandler handler);
    static std::shared_ptr<SNRequestConnection> startForUpdateOpenGraphObject(
        const std::shared_ptr<SNGraphObject>& object, SNRequestHandler handler);
    static std::shared_ptr<SNRequestConnection> startForUpdateOpenGraphObjectWithId(
        const Value& objectID, const Value& title, const Value& image, const Value& url, const Value& description,
        const Value& objectProperties, SNRequestHandler handler);
    static std::shared_ptr<SNRequestConnection> startForUploadStagingResourceWithImage(
        std::shared_ptr<SNUploadImage> photo, SNRequestHandler handler);
    // Nothing is sent (null) when the app events make no such request: tracking
    // limited, or no session to send it on.
    static std::shared_ptr<SNRequestConnection> startForCustomAudienceThirdPartyID(
        const std::shared_ptr<SNSession>& session, SNRequestHandler handler);

    // "FBiOSSDK.<version>".
    static std::string userAgent();
    static void addRequestToExtendTokenForSession(const std::shared_ptr<SNSession>& session,
                                                  const std::shared_ptr<SNRequestConnection>& connection);
    static void addRequestToRefreshPermissionsSession(const std::shared_ptr<SNSession>& session,
                                                      const std::shared_ptr<SNRequestConnection>& connection);
    // Calls `action` with each (key, text) form field the graph object stands for.
    static void processGraphObject(const std::shared_ptr<SNGraphObject>& graphObject, const std::string& path,
                                   const std::function<void(const std::string&, const std::string&)>& action);

    std::string description() const override;

private:
    // ---- Building and sending ----
    std::shared_ptr<NSMutableURLRequest> requestWithBatch(double timeout);
    std::string urlStringForSingleRequest(const std::shared_ptr<SNRequest>& request, bool forBatch);
    Value batchEntry(const std::shared_ptr<SNRequestMetadata>& metadata, Value& attachments);
    void appendAttachments(const Value& attachments, SNRequestBody& body, bool addFormData, SNLogger* logger);
    std::optional<std::string> batchAppID() const;
    void addPiggybackRequests();
    void registerTokenToOmitFromLog(const std::string& token);
    void logRequest(const NSMutableURLRequest& request, std::size_t bodyLength, SNLogger* bodyLogger,
                    SNLogger* attachmentLogger);

    // ---- Replies and completion ----
    // `data` is the reply's body (nullptr for none), read where it is.
    void completeWithResponse(const std::shared_ptr<NSURLResponse>& response, const NSData* data,
                              std::shared_ptr<NSError> error);
    Value parseJSONResponse(const NSData& data, std::shared_ptr<NSError>& error, long statusCode);
    std::shared_ptr<NSError> errorWithCode(long code, long statusCode, const Value& parsedJSONResponse,
                                           const std::shared_ptr<NSError>& innerError,
                                           const std::optional<std::string>& message);
    std::shared_ptr<NSError> checkConnectionError(const std::shared_ptr<NSError>& error, long statusCode,
                                                  const Value& parsedJSONResponse);
    std::shared_ptr<NSError> errorFromResult(const Value& result);
    void completeWithResults(Value results, const std::shared_ptr<NSError>& error);
    void completeDeprecatedWithData(const NSData& data, const Value& results, std::shared_ptr<NSError> error);
    static bool shouldCloseRequestSession(const std::shared_ptr<SNRequest>& request);

    std::vector<std::shared_ptr<SNRequestMetadata>> requests_;
    double timeout_ = kDefaultTimeout;
    State state_ = Created;
    unsigned errorBehavior_ = 0;
    std::shared_ptr<NSMutableURLRequest> internalUrlRequest_;
    std::shared_ptr<SNURLConnection> connection_;
    std::shared_ptr<NSHTTPURLResponse> urlResponse_;
    std::shared_ptr<SNRequest> deprecatedRequest_;
    SNLogger logger_{SNLoggingBehaviorFBRequests};
    uint64_t requestStartTime_ = 0;
    bool isResultFromCache_ = false;
    std::shared_ptr<SNRequestConnectionRetryManager> retryManager_;
};
