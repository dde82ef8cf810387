// Building and sending requests: URLs, bodies, batches, piggy-backed token
// extension and permission refresh, the disk cache under a cache identity.
#include "social/SNRequestConnection.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "social/SNDataDiskCache.h"
#include "social/SNErrors.h"
#include "social/SNGraphObject.h"
#include "social/SNRequestBody.h"
#include "social/SNRequestConnectionRetryManager.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "social/SNURLConnection.h"
#include "social/SNUploadImage.h"
#include "social/SNUtility.h"

namespace {

constexpr const char* kAccessTokenKey = "access_token";
constexpr const char* kBatchKey = "batch";
constexpr const char* kBatchAppIDKey = "batch_app_id";
constexpr const char* kBatchRelativeURLKey = "relative_url";
constexpr const char* kBatchAttachmentKey = "attached_files";
constexpr const char* kBatchMethodKey = "method";
constexpr const char* kBatchBodyKey = "body";
constexpr const char* kBatchFileNamePrefix = "file";
constexpr const char* kExtendTokenRestMethod = "auth.extendSSOAccessToken";

std::string upper(const std::string& text) { return NSString::uppercaseString(text); }

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space
// is "+", every other byte is %XX.
std::string formEncoded(const std::string& text) {
    // Builds the result byte by byte, so each byte of a multi-byte UTF-8 character gets its own
    // escape; for example "a b/c" becomes "a+b%2Fc".
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '*' || c == '-' || c == '.' || c == '_')
            encoded += c;
        else if (c == ' ')
            encoded += '+';
        else
            encoded += fmt::format("%{:02X}", byte);
    }
    return encoded;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// True only for paths under "me/" or "/me/" that contain a colon at index 4 or later, before any
// query. For example, "me/app:cook" has its colon at 6 and no "?", so it is true; "me/feed?x=a:b"
// is false because its colon comes after the "?".
bool isOpenGraphActionPath(const std::string& path) {
    if (!startsWith(path, "me/") && !startsWith(path, "/me/")) return false;
    std::size_t colon = path.find(':');
    if (colon == std::string::npos || colon < 4) return false;
    std::size_t question = path.find('?');
    return question == std::string::npos || colon < question;
}

using Action = std::function<void(const std::string&, const std::string&)>;

// Turns one property into zero or more calls to `action`. A graph object marked for posting is
// sent whole as JSON text. Passed by value, each of its keys is spread as "key[sub]", and the
// recursion below that passes by reference. Otherwise only its "id" (text or number) or, failing
// that, its "url" text is sent. For example, a place object with id 123 becomes ("place", "123").
void processGraphObjectProperty(const std::string& key, const Value& value, const Action& action, bool passByValue) {
    if (auto object = value.objectAs<SNGraphObject>()) {
        if (object->provisionedForPost()) {
            if (auto json = SNUtility::simpleJSONEncode(object->jsonValue())) action(key, *json);
        } else if (passByValue) {
            for (const auto& subKey : object->keyEnumerator())
                processGraphObjectProperty(key + "[" + subKey + "]", object->objectForKey(subKey), action, false);
        } else {
            Value id = object->objectForKey("id");
            Value url = object->objectForKey("url");
            if (id.isText() || id.isNumber())
                action(key, id.stringValue());
            else if (url.isText())
                action(key, *url.ifText());
        }
        return;
    }
    // A plain dictionary is wrapped as a graph object and handled by the branch above, so
    // dictionaries and graph objects serialize the same way.
    if (value.isDictionary()) {
        processGraphObjectProperty(key, Value(SNGraphObject::graphObjectWrappingDictionary(value)), action, passByValue);
        return;
    }
    if (value.isText()) {
        action(key, *value.ifText());
    } else if (value.isNumber()) {
        action(key, value.stringValue());
    } else if (value.isArray() || value.objectAs<SNGraphObjectArray>()) {
        // Each element keeps the caller's passByValue and is keyed by its index, so ["a","b"]
        // under "tags" gives ("tags[0]","a") and ("tags[1]","b").
        auto array = SNGraphObjectArray::initWrappingArray(value);
        auto items = array->objects();
        for (std::size_t i = 0; i < items.size(); ++i)
            processGraphObjectProperty(key + "[" + std::to_string(i) + "]", items[i], action, passByValue);
    } else {
        // Values of any other kind are skipped; the only trace is a single-shot developer-error
        // log entry.
        SNLogger::singleShotLogEntry(SNLoggingBehaviorDeveloperErrors,
                                     "SNRequestConnection: cannot serialize " + value.description() + " for graph request");
    }
}

}  // namespace

SNRequestConnection::SNRequestConnection(Passkey, double timeout) : timeout_(timeout) {}

std::shared_ptr<SNRequestConnection> SNRequestConnection::create(double timeout) {
    return std::make_shared<SNRequestConnection>(Passkey{}, timeout);
}

// The new connection holds the same metadata objects as the caller, not copies, so handlers and
// per-request state carry over to it.
std::shared_ptr<SNRequestConnection> SNRequestConnection::initWithMetadata(
    const std::vector<std::shared_ptr<SNRequestMetadata>>& metadata) {
    auto connection = create();
    connection->requests_ = metadata;
    return connection;
}

// A batch entry name becomes the batch parameters {"name": name}. With no name, the parameters
// stay an empty Value, which batchEntry replaces with a fresh dictionary.
void SNRequestConnection::addRequest(const std::shared_ptr<SNRequest>& request, SNRequestHandler handler,
                                     const std::optional<std::string>& batchEntryName) {
    Value parameters;
    if (batchEntryName) parameters = Value::dictionary({{"name", *batchEntryName}});
    // The connection's error behavior is read now, so a later setErrorBehavior does not affect
    // requests already added.
    addRequestWithBatchParameters(request, std::move(handler), parameters, errorBehavior_);
}

void SNRequestConnection::addRequestWithBatchParameters(const std::shared_ptr<SNRequest>& request,
                                                        SNRequestHandler handler, const Value& batchParameters) {
    addRequestWithBatchParameters(request, std::move(handler), batchParameters, errorBehavior_);
}

void SNRequestConnection::addRequestWithBatchParameters(const std::shared_ptr<SNRequest>& request,
                                                        SNRequestHandler handler, const Value& batchParameters,
                                                        unsigned behavior) {
    requests_.push_back(std::make_shared<SNRequestMetadata>(request, std::move(handler), batchParameters, behavior));
}

// Matches by pointer identity, not by content, and returns the first match; the result is nullptr
// when the request was never added.
std::shared_ptr<SNRequestMetadata> SNRequestConnection::getRequestMetadata(const std::shared_ptr<SNRequest>& request) const {
    for (const auto& metadata : requests_)
        if (metadata->request() == request) return metadata;
    return nullptr;
}

std::string SNRequestConnection::userAgent() {
    // Built once, on the first call, from the SDK version; later calls return the same string.
    static const std::string agent = "FBiOSSDK." + SNSettings::sdkVersion();
    return agent;
}

// Lists every request's own description, comma-separated inside parentheses; a metadata entry with
// no request prints "(null)".
std::string SNRequestConnection::description() const {
    std::string text = fmt::format("<{}: {}, {} request(s): (\n", className(), static_cast<const void*>(this),
                                   requests_.size());
    for (std::size_t i = 0; i < requests_.size(); ++i)
        text += (i ? ",\n" : "") + (requests_[i]->request() ? requests_[i]->request()->description() : "(null)");
    return text + "\n)>";
}

std::shared_ptr<NSMutableURLRequest> SNRequestConnection::urlRequest() {
    // An explicit request is returned as it stands, apart from the User-Agent header set on it. It
    // is logged without body details, and this happens again on every call.
    if (internalUrlRequest_) {
        internalUrlRequest_->setValue(userAgent(), "User-Agent");
        logRequest(*internalUrlRequest_, 0, nullptr, nullptr);
        return internalUrlRequest_;
    }
    return requestWithBatch(timeout_);
}

void SNRequestConnection::setUrlRequest(std::shared_ptr<NSMutableURLRequest> request) {
    internalUrlRequest_ = std::move(request);
    // Marks the connection Serialized, since its wire form is now fixed and will not be built from
    // the requests.
    state_ = Serialized;
}

// Takes the first non-empty app ID among the requests' sessions, in the order they were added, and
// falls back to the default app ID from settings.
std::optional<std::string> SNRequestConnection::batchAppID() const {
    for (const auto& metadata : requests_) {
        auto session = metadata->request() ? metadata->request()->session() : nullptr;
        if (session && !session->appID().empty()) return session->appID();
    }
    return SNSettings::defaultAppID();
}

void SNRequestConnection::registerTokenToOmitFromLog(const std::string& token) {
    // When access-token logging is turned on, nothing is registered and tokens appear in the log
    // as they are.
    if (SNSettings::loggingBehavior().count(SNLoggingBehaviorAccessTokens)) return;
    // The token reaches the log in every form it is sent in: percent-encoded
    // in URLs and batches, form-encoded, and as it is in form fields. The
    // encoded forms go first, so masking the raw text never leaves part of one.
    for (const std::string& form : {SNUtility::stringByURLEncodingString(token), formEncoded(token), token})
        if (!form.empty()) SNLogger::registerStringToReplace(form, "ACCESS_TOKEN_REMOVED");
}

// Writes "format", "sdk" and, when there is one, the session token into the request's own
// parameters, so they stay on the request after this call. For a batch entry, only the relative
// part is produced: "method/<name>" or the bare graph path.
std::string SNRequestConnection::urlStringForSingleRequest(const std::shared_ptr<SNRequest>& request, bool forBatch) {
    Value& parameters = request->parameters();
    parameters.set("format", "json");
    parameters.set("sdk", "ios");
    // The parameter is only added when the setting is 1, so its value is always "1".
    if (SNSettings::restrictedTreatment() == 1)
        parameters.set("restricted_treatment", std::to_string(SNSettings::restrictedTreatment()));
    if (auto session = request->session()) {
        if (auto token = session->accessToken(); token && !token->empty()) {
            parameters.set(kAccessTokenKey, *token);
            registerTokenToOmitFromLog(*token);
        }
    }
    std::string base;
    if (request->restMethod()) {
        base = forBatch ? "method/" + *request->restMethod()
                        : SNUtility::buildFacebookUrlWithPre("https://api.", "/method/") + *request->restMethod();
    } else {
        std::string path = request->graphPath().value_or("");
        if (forBatch) {
            base = path;
        } else {
            std::string prefix = "https://graph.";
            std::string lowerPath = NSString::lowercaseString(path);
            // A POST whose path ends in "/videos" and contains exactly one slash goes to the video
            // upload host. "me/videos" qualifies; "/me/videos" has two slashes, so it goes to the
            // normal graph host.
            bool isVideoUpload = upper(request->HTTPMethod()) == "POST" && lowerPath.size() >= 7 &&
                                 lowerPath.compare(lowerPath.size() - 7, 7, "/videos") == 0 &&
                                 std::count(path.begin(), path.end(), '/') == 1;
            if (isVideoUpload) prefix = "https://graph-video.";
            base = SNUtility::buildFacebookUrlWithPre(prefix, "/") + path;
        }
    }
    return SNRequest::serializeURL(base, parameters, request->HTTPMethod());
}

Value SNRequestConnection::batchEntry(const std::shared_ptr<SNRequestMetadata>& metadata, Value& attachments) {
    auto request = metadata->request();
    // Any caller-supplied batch parameters, such as "name", are the starting entry, and the keys
    // set below are written over them.
    Value entry = metadata->batchParameters().isDictionary() ? metadata->batchParameters() : Value::dictionary();
    if (auto session = request->session()) {
        if (auto token = session->accessToken(); token && !token->empty()) {
            request->parameters().set(kAccessTokenKey, *token);
            registerTokenToOmitFromLog(*token);
        }
    }
    std::string relativeURL = urlStringForSingleRequest(request, true);
    entry.set(kBatchRelativeURLKey, relativeURL);
    entry.set(kBatchMethodKey, request->HTTPMethod());
    std::string attachedFiles;
    // Attachments are only listed in the entry, by name; their contents go into the shared
    // `attachments` dictionary that becomes separate multipart parts.
    for (const auto& [key, value] : *request->parameters().ifDictionary()) {
        if (!SNRequest::isAttachment(value)) continue;
        // Names come from the size of the shared dictionary, so they are unique across the whole
        // batch: a batch whose first request has two files and whose second has one gives
        // "file0,file1" and "file2".
        std::string name = kBatchFileNamePrefix + std::to_string(attachments.count());
        attachments.set(name, value);
        if (!attachedFiles.empty()) attachedFiles += ",";
        attachedFiles += name;
    }
    if (request->graphObject()) {
        std::string body;
        // The graph object is passed to the entry as a URL-encoded body, "k1=v1&k2=v2". The
        // relative URL is the path checked for an Open Graph action.
        processGraphObject(request->graphObject(), relativeURL, [&](const std::string& key, const std::string& value) {
            if (!body.empty()) body += "&";
            body += key + "=" + SNUtility::stringByURLEncodingString(value);
        });
        entry.set(kBatchBodyKey, body);
    }
    if (!attachedFiles.empty()) entry.set(kBatchAttachmentKey, attachedFiles);
    return entry;
}

void SNRequestConnection::appendAttachments(const Value& attachments, SNRequestBody& body, bool addFormData,
                                            SNLogger* logger) {
    const auto* dictionary = attachments.ifDictionary();
    if (!dictionary) return;
    // Plain form fields are only added when asked for. The single-request path asks for them only
    // for POST; the batch path never does.
    if (addFormData)
        for (const auto& [key, value] : *dictionary)
            if (!SNRequest::isAttachment(value)) body.appendWithKey(key, value.stringValue(), logger);
    // Only upload images and raw data become file parts; any other value is left out here.
    for (const auto& [key, value] : *dictionary) {
        if (auto image = value.objectAs<SNUploadImage>())
            body.appendWithKey(key, *image, logger);
        else if (const auto* data = value.ifData())
            body.appendWithKey(key, *data, logger);
    }
}

std::shared_ptr<NSMutableURLRequest> SNRequestConnection::requestWithBatch(double timeout) {
    SNRequestBody body;
    SNLogger bodyLogger(logger_.loggingBehavior());
    SNLogger attachmentLogger(logger_.loggingBehavior());
    std::shared_ptr<NSMutableURLRequest> request;

    // Starting with no requests and no explicit URL request raises an exception instead of sending
    // an empty call.
    if (requests_.empty())
        NSException::raise(SNInvalidOperationException,
                           "SNRequestConnection: Must have at least one request or urlRequest not specified.");
    // A single request is sent to its own URL with its own method. Its files, and for POST its
    // fields, go into the multipart body.
    if (requests_.size() == 1) {
        auto metadata = requests_.front();
        std::string url = urlStringForSingleRequest(metadata->request(), false);
        request = std::make_shared<NSMutableURLRequest>(NSURL::URLWithString(url), NSURLRequestReloadIgnoringLocalCacheData,
                                                        timeout);
        request->setHTTPMethod(upper(metadata->request()->HTTPMethod()));
        appendAttachments(metadata->request()->parameters(), body, request->HTTPMethod() == "POST", &attachmentLogger);
        if (auto graphObject = metadata->request()->graphObject()) {
            auto parsed = NSURL::URLWithString(url);
            // Uses the URL's path for the action check, not the full URL, falling back to the raw
            // string when it cannot be parsed.
            processGraphObject(graphObject, parsed ? parsed->path() : url,
                               [&](const std::string& key, const std::string& value) {
                                   body.appendWithKey(key, value, &bodyLogger);
                               });
        }
    } else {
        auto appID = batchAppID();
        // A batch needs an app ID from some request's session or from the defaults; without one,
        // an exception is raised before anything is built.
        if (!appID || appID->empty())
            NSException::raise(SNInvalidOperationException,
                               "SNRequestConnection: At least one request in a batch must have an open SNSession, or a "
                               "default app ID must be specified.");
        Value attachments = Value::dictionary();
        Value batch = Value::array();
        for (const auto& metadata : requests_) batch.append(batchEntry(metadata, attachments));
        body.appendWithKey(kBatchAppIDKey, *appID, &bodyLogger);
        // The batch is always a POST to the graph host root. The body carries "batch_app_id", the
        // JSON array of entries (or "[]" if encoding fails), and then every file.
        body.appendWithKey(kBatchKey, SNUtility::simpleJSONEncode(batch).value_or("[]"), &bodyLogger);
        appendAttachments(attachments, body, false, &attachmentLogger);
        request = std::make_shared<NSMutableURLRequest>(NSURL::URLWithString(SNUtility::buildFacebookUrlWithPre("https://graph.")),
                                                        NSURLRequestReloadIgnoringLocalCacheData, timeout);
        request->setHTTPMethod("POST");
    }
    request->setHTTPBody(body.data());
    request->setValue(userAgent(), "User-Agent");
    request->setValue(SNRequestBody::mimeContentType(), "Content-Type");
    // Logging uses separate loggers, so the body text shown excludes file contents and the files
    // are listed apart.
    logRequest(*request, body.data().length(), &bodyLogger, &attachmentLogger);
    return request;
}

void SNRequestConnection::logRequest(const NSMutableURLRequest& request, std::size_t bodyLength, SNLogger* bodyLogger,
                                     SNLogger* attachmentLogger) {
    if (!logger_.isActive()) return;
    logger_.appendFormat("Request <#{}>:\n", logger_.loggerSerialNumber());
    logger_.appendKeyValue("URL", request.URL() ? request.URL()->absoluteString() : "");
    logger_.appendKeyValue("Method", request.HTTPMethod());
    logger_.appendKeyValue("UserAgent", request.valueForHTTPHeaderField("User-Agent").value_or(""));
    logger_.appendKeyValue("MIME", request.valueForHTTPHeaderField("Content-Type").value_or(""));
    // Size is whole kilobytes by integer division, and it is omitted below 1024 bytes. For
    // example, 2500 bytes shows as "2 kB".
    if (bodyLength / 1024 != 0) logger_.appendKeyValue("Body Size", fmt::format("{} kB", bodyLength / 1024));
    if (bodyLogger) logger_.appendKeyValue("Body (w/o attachments)", bodyLogger->contents().value_or(""));
    if (attachmentLogger) logger_.appendKeyValue("Attachments", attachmentLogger->contents().value_or(""));
    logger_.appendString("\n");
    logger_.emitToNSLog();
}

void SNRequestConnection::addPiggybackRequests() {
    // Collects each distinct session once, in first-seen order, so a session shared by several
    // requests gets at most one extend request and one refresh request.
    std::vector<std::shared_ptr<SNSession>> sessions;
    for (const auto& metadata : requests_) {
        auto session = metadata->request() ? metadata->request()->session() : nullptr;
        if (session && std::find(sessions.begin(), sessions.end(), session) == sessions.end()) sessions.push_back(session);
    }
    auto self = sharedFromThis<SNRequestConnection>();
    for (const auto& session : sessions) {
        // No piggy-back request is added once the batch limit of 50 is reached. For example, with
        // 49 requests and a session needing both, the token extension is added and the permission
        // refresh is not.
        if (requests_.size() >= kMaximumBatchSize) break;
        if (session->shouldExtendAccessToken()) addRequestToExtendTokenForSession(session, self);
        if (requests_.size() < kMaximumBatchSize && session->shouldRefreshPermissions())
            addRequestToRefreshPermissionsSession(session, self);
    }
}

void SNRequestConnection::addRequestToExtendTokenForSession(const std::shared_ptr<SNSession>& session,
                                                            const std::shared_ptr<SNRequestConnection>& connection) {
    auto request = SNRequest::initWithRestMethod(session, kExtendTokenRestMethod, Value(), "GET");
    // The handler holds the session weakly, so a pending connection does not keep a closed session
    // alive; if the session is gone, the result is dropped.
    std::weak_ptr<SNSession> weakSession = session;
    connection->addRequest(request, [weakSession](const std::shared_ptr<SNRequestConnection>&, const Value& result,
                                                  const std::shared_ptr<NSError>&) {
        auto session = weakSession.lock();
        auto object = result.objectAs<SNGraphObject>();
        if (!session || !object) return;
        Value token = object->objectForKey("access_token");
        Value expiresAt = object->objectForKey("expires_at");
        // A token that is present but not text cancels the update. A missing token still refreshes
        // the expiry, with no new token.
        if (!token.isNull() && !token.isText()) return;
        // An absent or zero "expires_at" leaves the session untouched.
        if (expiresAt.isNull() || expiresAt.doubleValue() == 0) return;
        session->refreshAccessToken(token.isText() ? std::optional<std::string>(*token.ifText()) : std::nullopt,
                                    NSDate::dateWithTimeIntervalSince1970(expiresAt.doubleValue()));
    });
}

void SNRequestConnection::addRequestToRefreshPermissionsSession(const std::shared_ptr<SNSession>& session,
                                                                const std::shared_ptr<SNRequestConnection>& connection) {
    auto request = SNRequest::create(session, "me/permissions");
    // With this set to false, shouldCloseRequestSession returns false for this request, so a
    // failed permission refresh cannot close the session.
    request->setCanCloseSessionOnError(false);
    std::weak_ptr<SNSession> weakSession = session;
    connection->addRequest(request, [weakSession](const std::shared_ptr<SNRequestConnection>&, const Value& result,
                                                  const std::shared_ptr<NSError>& error) {
        auto session = weakSession.lock();
        auto object = result.objectAs<SNGraphObject>();
        if (error || !session || !object) return;
        Value data = object->jsonValue()["data"];
        if (!data.isArray() || data.count() == 0 || !data[0].isDictionary()) return;
        // The keys of the first element of "data" are taken as the session's permission names; an
        // empty or malformed "data" changes nothing.
        session->refreshPermissions(data[0].ifDictionary()->keys());
    });
}

void SNRequestConnection::processGraphObject(const std::shared_ptr<SNGraphObject>& graphObject, const std::string& path,
                                             const Action& action) {
    if (!graphObject) return;
    // Only the "image" key on an Open Graph action path is passed by value. Every other key, and
    // "image" elsewhere, goes by id or url.
    bool isAction = isOpenGraphActionPath(path);
    for (const auto& key : graphObject->keyEnumerator())
        processGraphObjectProperty(key, graphObject->objectForKey(key), action, isAction && key == "image");
}

void SNRequestConnection::startWithCacheIdentity(const std::optional<std::string>& cacheIdentity,
                                                 bool skipRoundtripIfCached) {
    // A lone request with a delegate is also reported through that delegate and is put in the
    // Loading state before anything is sent.
    if (requests_.size() == 1 && requests_.front()->request()->hasDelegate()) {
        deprecatedRequest_ = requests_.front()->request();
        deprecatedRequest_->setState(SNRequest::Loading);
    }
    std::shared_ptr<NSMutableURLRequest> request;
    std::shared_ptr<NSURL> cacheKey;
    std::optional<NSData> cachedData;
    if (cacheIdentity) {
        request = urlRequest();
        if (request->URL())
            cacheKey = NSURL::URLWithString("SNRequestCache://" + *cacheIdentity + "/" + request->URL()->absoluteString());
        if (skipRoundtripIfCached && cacheKey) cachedData = SNDataDiskCache::sharedCache()->dataForURL(*cacheKey);
    }
    // Piggy-back requests are only added when the connection builds its own request with no cache
    // identity, has an app ID, and contains no REST-method call.
    if (!internalUrlRequest_ && !cacheIdentity) {
        auto appID = batchAppID();
        bool hasRestCall = false;
        for (const auto& metadata : requests_)
            if (metadata->request()->restMethod()) hasRestCall = true;
        if (appID && !appID->empty() && !hasRestCall) addPiggybackRequests();
    }
    // Builds the request only if the cache branch did not already build it, so piggy-back requests
    // added above are part of it.
    if (!request) request = urlRequest();
    state_ = Started;
    requestStartTime_ = SNUtility::currentTimeInMilliseconds();

    auto self = sharedFromThis<SNRequestConnection>();
    // A cache hit completes at once, inside this call, with no response object, and the delegate's
    // loading callback is never made.
    if (cachedData) {
        isResultFromCache_ = true;
        completeWithResponse(nullptr, &*cachedData, nullptr);
        return;
    }
    if (deprecatedRequest_)
        if (auto delegate = deprecatedRequest_->delegate()) delegate->requestLoading(*deprecatedRequest_);
    // Replies are parsed whole: their parsed form stays bounded.
    connection_ = SNURLConnection::create(
        request, false, kURLParsedResponseMaximumLength,
        [self, cacheKey](SNURLConnection&, const std::shared_ptr<NSError>& error,
                         const std::shared_ptr<NSURLResponse>& response, const NSData& data) {
            // Only HTTP replies with status 200 are stored in the cache; any other status, or a
            // non-HTTP response, is passed on without caching.
            auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
            if (cacheKey && http && http->statusCode() == 200)
                SNDataDiskCache::sharedCache()->setData(data, *cacheKey);
            self->completeWithResponse(response, &data, error);
        });
}

void SNRequestConnection::cancel() {
    auto self = sharedFromThis<SNRequestConnection>();
    // Kept alive to the end of this turn: the cancellation error is processed on it.
    dispatch_async(dispatch_get_main_queue(), [self] {});
    // Marks the connection Cancelled before stopping the transfer, and drops the transfer so it
    // cannot be cancelled twice.
    state_ = Cancelled;
    if (auto transfer = connection_) transfer->cancel();
    connection_ = nullptr;
}

bool SNRequestConnection::shouldCloseRequestSession(const std::shared_ptr<SNRequest>& request) {
    // True only when the request allows closing its session and that session, if any, is not
    // repairing; a request with no session counts as not repairing.
    return request->canCloseSessionOnError() && !(request->session() && request->session()->isRepairing());
}
