// Replies: parsing, classifying errors, closing dead sessions, renewing
// system-account credentials, and calling every request's handler.
#include <fmt/format.h>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSURLResponse.h"
#include "social/SNErrorUtility.h"
#include "social/SNErrors.h"
#include "social/SNGraphObject.h"
#include "social/SNGraphReply.h"
#include "social/SNRequestConnection.h"
#include "social/SNRequestConnectionRetryManager.h"
#include "social/SNSession.h"
#include "social/SNSystemAccountStore.h"
#include "social/SNTask.h"
#include "social/SNURLConnection.h"
#include "social/SNUtility.h"

namespace {

// True only for a dictionary holding at least one of the four error keys; arrays, texts and null
// give false.
bool hasAPIError(const Value& result) {
    return result.isDictionary() && (result.ifDictionary()->contains("error") || result.ifDictionary()->contains("error_code") ||
                                     result.ifDictionary()->contains("error_msg") ||
                                     result.ifDictionary()->contains("error_reason"));
}

// The error with its parsed reply narrowed to the first result of an array.
std::shared_ptr<NSError> unpackIndividualJSONResponseError(const std::shared_ptr<NSError>& error) {
    // A null error gives null, and an error whose parsed reply is not an array comes back as the
    // same object. For a batch reply such as [{"error":…},{…}] a new error is built holding only
    // the first element; an empty array drops the key.
    if (!error) return nullptr;
    Value response = error->userInfo()[SNErrorParsedJSONResponseKey];
    if (!response.isArray()) return error;
    Value userInfo = error->userInfo();
    if (response.count() > 0)
        userInfo.set(SNErrorParsedJSONResponseKey, response[0]);
    else
        userInfo.remove(SNErrorParsedJSONResponseKey);
    return NSError::errorWithDomain(error->domain(), error->code(), userInfo);
}

// Only the code at `index` matters here: 200 gives true, and the subcode is read but ignored.
bool isInsufficientPermissionError(const std::shared_ptr<NSError>& error, std::size_t index) {
    int code = 0, subcode = 0;
    SNErrorUtility::fberrorGetCodeValueForError(error, index, &code, &subcode);
    return code == 200;
}

// `subcode` must point to writable storage, since it is both filled and read.
SNErrorCategory categoryAt(const std::shared_ptr<NSError>& error, std::size_t index, int* subcode) {
    int code = 0;
    SNErrorUtility::fberrorGetCodeValueForError(error, index, &code, subcode);
    return SNErrorUtility::fberrorCategoryFromError(error, code, *subcode, nullptr, nullptr);
}

// A null error gives false without looking anything up.
bool isInvalidSessionError(const std::shared_ptr<NSError>& error, std::size_t index) {
    int subcode = 0;
    return error && categoryAt(error, index, &subcode) == SNErrorCategoryAuthenticationReopenSession;
}

// Only the subcode is compared, with 460; the category is computed and then discarded.
bool isPasswordChangeError(const std::shared_ptr<NSError>& error, std::size_t index) {
    int subcode = 0;
    categoryAt(error, index, &subcode);
    return subcode == 460;
}

// As above, with subcode 463.
bool isExpiredTokenError(const std::shared_ptr<NSError>& error, std::size_t index) {
    int subcode = 0;
    categoryAt(error, index, &subcode);
    return subcode == 463;
}

}  // namespace

// The HTTP status code is always stored in userInfo; the parsed reply, inner error and message are
// stored only when present.
std::shared_ptr<NSError> SNRequestConnection::errorWithCode(long code, long statusCode, const Value& parsedJSONResponse,
                                                            const std::shared_ptr<NSError>& innerError,
                                                            const std::optional<std::string>& message) {
    Value userInfo = Value::dictionary({{SNErrorHTTPStatusCodeKey, static_cast<int64_t>(statusCode)}});
    if (!parsedJSONResponse.isNull()) userInfo.set(SNErrorParsedJSONResponseKey, parsedJSONResponse);
    if (innerError) userInfo.set(SNErrorInnerErrorKey, Value(innerError));
    if (message) userInfo.set(NSLocalizedDescriptionKey, *message);
    // The session is named only when every request that has one has the same.
    std::shared_ptr<SNSession> session;
    // Sessions A, none, A name A; sessions A and B clear `single`, so no session is named.
    bool single = true;
    for (const auto& metadata : requests_) {
        auto candidate = metadata->request() ? metadata->request()->session() : nullptr;
        if (!candidate) continue;
        if (session && session != candidate) single = false;
        session = candidate;
    }
    if (session && single) userInfo.set(SNErrorSessionKey, Value(session));
    return SNMakeError(code, userInfo);
}

std::shared_ptr<NSError> SNRequestConnection::checkConnectionError(const std::shared_ptr<NSError>& error,
                                                                   long statusCode, const Value& parsedJSONResponse) {
    // Errors already in SNErrorDomain pass through unchanged. No error with a 2xx status gives
    // null. Anything else, e.g. status 404 with no error, or status 200 with a foreign error,
    // becomes an HTTP error wrapping the original.
    if (error && error->domain() == SNErrorDomain) return error;
    if (!error && statusCode >= 200 && statusCode <= 299) return nullptr;
    SNLogger::singleShotLogEntry(SNLoggingBehaviorFBRequests, fmt::format("Error: HTTP status code: {}", statusCode));
    return errorWithCode(SNErrorHTTPError, statusCode, parsedJSONResponse, error, std::nullopt);
}

// A non-dictionary element is an error only in a batch of two or more and only when it is not
// null. A dictionary is checked in this order: top-level error keys, then its "code" treated as an
// HTTP status, then error keys inside "body".
std::shared_ptr<NSError> SNRequestConnection::errorFromResult(const Value& result) {
    if (!result.isDictionary()) {
        // A batch element that is no dictionary is no reply the client can read.
        if (requests_.size() > 1 && !result.isNull())
            return errorWithCode(SNErrorProtocolMismatch, 200, result, nullptr, std::nullopt);
        return nullptr;
    }
    if (hasAPIError(result)) return errorWithCode(SNErrorRequestConnectionApi, 200, result, nullptr, std::nullopt);
    Value code = result["code"];
    if (!code.isNull()) {
        // A "code" of 200 gives no error; a code of 400 gives an HTTP error with status 400.
        if (auto error = checkConnectionError(nullptr, static_cast<long>(code.integerValue()), result)) return error;
    }
    // An API error inside a successful reply's body is a failure too, not a result.
    if (hasAPIError(result["body"])) return errorWithCode(SNErrorRequestConnectionApi, 200, result, nullptr, std::nullopt);
    return nullptr;
}

// SNGraphReplyRead may set `error` itself; a reply it reports as not a batch replaces that error
// with a protocol mismatch.
Value SNRequestConnection::parseJSONResponse(const NSData& data, std::shared_ptr<NSError>& error, long statusCode) {
    SNGraphReplyResults read = SNGraphReplyRead(data, requests_.size(), statusCode, error);
    if (read.notABatch) error = errorWithCode(SNErrorProtocolMismatch, statusCode, Value(), nullptr, std::nullopt);
    return std::move(read.results);
}

void SNRequestConnection::completeWithResponse(const std::shared_ptr<NSURLResponse>& response, const NSData* data,
                                               std::shared_ptr<NSError> error) {
    // Static so the references handed to the completion paths below always point to live data.
    static const NSData noData;
    // A cancelled connection stays Cancelled even though its reply is still processed.
    if (state_ != Cancelled) state_ = Completed;
    // Without an HTTP response, the status is taken as 200.
    long statusCode = 200;
    if (response) {
        urlResponse_ = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
        if (urlResponse_) statusCode = urlResponse_->statusCode();
        // A MIME type starting with "image" becomes an error before any parsing, so no results are
        // read.
        if (!error && response->MIMEType().compare(0, 5, "image") == 0)
            error = errorWithCode(SNErrorNonTextMimeTypeReturned, 0, Value(), nullptr,
                                  "Response is a non-text MIME type; endpoints that return images and other binary data "
                                  "should be fetched using NSURLRequest and NSURLConnection");
    }
    Value results;
    if (!error) results = parseJSONResponse(data ? *data : noData, error, statusCode);
    // With data but no response, the reply counts as a cache hit and skips the status check, so
    // any error stays as parsing left it.
    bool cacheHit = !response && data;
    if (!cacheHit) error = checkConnectionError(error, statusCode, results);
    // The count must match the requests: 3 requests and 2 results give a protocol mismatch.
    if (!error && results.count() != requests_.size()) {
        SNLogger::singleShotLogEntry(SNLoggingBehaviorFBRequests,
                                     fmt::format("Expected {} results, got {}", requests_.size(), results.count()));
        error = errorWithCode(SNErrorProtocolMismatch, statusCode, results, nullptr, std::nullopt);
    }
    if (logger_.isActive()) {
        if (!error)
            logger_.appendFormat("Response <#{}>\nDuration: {} msec\nSize: {} kB\nResponse Body:\n{}\n\n",
                                 logger_.loggerSerialNumber(), SNUtility::currentTimeInMilliseconds() - requestStartTime_,
                                 data ? data->length() / 1024 : 0, results.description());
        else
            logger_.appendFormat("Response <#{}> <Error>:\n{}\n{}\n", logger_.loggerSerialNumber(),
                                 error->localizedDescription(), error->userInfo().description());
        logger_.emitToNSLog();
    }
    // A connection made for an older-interface request reports through its delegate; all other
    // connections go through each request's handler.
    if (deprecatedRequest_)
        completeDeprecatedWithData(data ? *data : noData, results, error);
    else
        completeWithResults(std::move(results), error);
    // The URL connection is released only after the replies have been handed on.
    connection_ = nullptr;
}

// Each request gets its own chain of main-queue tasks: optional credential renewal or session
// closing or token extension, then its handler. Once every chain has finished, the retry manager
// made here runs its retries. Each call replaces the previous retry manager.
void SNRequestConnection::completeWithResults(Value results, const std::shared_ptr<NSError>& connectionError) {
    auto self = sharedFromThis<SNRequestConnection>();
    retryManager_ = std::make_shared<SNRequestConnectionRetryManager>(self);
    auto mainQueue = dispatch_get_main_queue();
    auto store = SNSystemAccountStore::sharedStore();
    std::vector<SNTaskPtr> chains;

    for (std::size_t index = 0; index < requests_.size(); ++index) {
        auto metadata = requests_[index];
        auto request = metadata->request();
        auto session = request->session();
        Value::Array* items = results.ifArray();
        // `item` is null when results is not an array or is too short; the element is then read
        // through results[index].
        Value* item = items && index < items->size() ? &(*items)[index] : nullptr;
        const Value& resultItem = item ? *item : results[index];
        // A connection-wide error takes precedence over any per-element error.
        auto error = connectionError ? connectionError : errorFromResult(resultItem);
        // A per-element error carries only that element as its parsed reply, so it is looked up at
        // index 0. A connection error carries the whole batch, so it uses the request's own
        // position: element 2 of 3 is looked up at 2.
        std::size_t resultIndex = (!error || error == connectionError) ? index : 0;
        // The unpacked error is the one both handlers and session closing receive.
        auto unpacked = unpackIndividualJSONResponseError(error);
        Value body;
        // Only a successful dictionary element yields a body.
        if (!error && item && item->isDictionary()) {
            // The reply's body is handed over, not copied: it is used nowhere else.
            Value* stored = item->ifDictionary()->find("body");
            body = SNGraphObject::graphObjectWrappingObject(stored ? std::move(*stored) : Value());
        }
        if (!body.objectAs<SNGraphObject>()) body = error ? Value() : body;
        bool systemLogin = session && session->loginType() == SNSessionLoginTypeSystemAccount;
        // Shared by the steps of this chain. It is set once the renewal path has already called
        // the handler, so the later close and handler steps do nothing.
        auto cancelled = std::make_shared<bool>(false);

        // The chain starts as an already-finished task, so steps added below run in the order they
        // are added.
        SNTaskPtr chain = SNTask::taskWithResult(Value());
        // Each step runs on the main queue after the previous one and ignores the previous task's
        // result.
        auto addStep = [&](std::function<SNTaskContinuationResult()> step) {
            chain = chain->dependentTaskWithBlock([step](const SNTaskPtr&) { return step(); }, mainQueue);
        };
        // The branches are exclusive and tried in order: a permission error on a system-account
        // login, then an invalid session, then a due token extension.
        if (systemLogin && isInsufficientPermissionError(connectionError, resultIndex)) {
            addStep([store] { return SNTaskContinuationResult(store->renewSystemAuthorizationAsTask()); });
        } else if (isInvalidSessionError(error, resultIndex)) {
            // Renew the system authorization, fetch a new token for the session, and call the
            // handler with the retry form of the error. The close step added below then sees
            // `cancelled` set and does nothing.
            if (systemLogin && isExpiredTokenError(error, resultIndex) && store->canRequestAccessWithoutUI()) {
                addStep([store] { return SNTaskContinuationResult(store->renewSystemAuthorizationAsTask()); });
                chain = chain->dependentTaskWithBlock(
                    [store, session, self, metadata, body, unpacked, cancelled](const SNTaskPtr& renewal) -> SNTaskContinuationResult {
                        // Any renewal result other than Value(0) returns an error task, and the
                        // token is not refreshed.
                        if (!(renewal->result() == Value(0))) return SNTaskContinuationResult(SNTask::taskWithError(nullptr));
                        return SNTaskContinuationResult(store->requestAccessToFacebookAccountStoreAsTask(session)->dependentTaskWithBlock(
                            [session, self, metadata, body, unpacked, cancelled](const SNTaskPtr& access) -> SNTaskContinuationResult {
                                const Value result = access->result();
                                const auto* token = result.ifText();
                                // A non-text access result also returns an error task without
                                // refreshing the token.
                                if (!token) return SNTaskContinuationResult(SNTask::taskWithError(nullptr));
                                session->refreshAccessToken(*token, NSDate::distantFuture());
                                metadata->invokeCompletionHandlerForConnection(self, body, SNErrorUtility::fberrorForRetry(unpacked));
                                *cancelled = true;
                                return {};
                            },
                            dispatch_get_main_queue()));
                    },
                    mainQueue);
            } else if (systemLogin && isPasswordChangeError(error, resultIndex)) {
                // Runs right away while the chain is built, not as a step, and adds no renewal
                // step.
                store->setForceBlockingRenew(true);
            } else if (systemLogin) {
                addStep([store] { return SNTaskContinuationResult(store->renewSystemAuthorizationAsTask()); });
            }
            // The session is closed, and its token cleared, only when no retry has called the
            // handler and shouldCloseRequestSession allows it.
            addStep([request, unpacked, cancelled] {
                if (!*cancelled && shouldCloseRequestSession(request) && request->session())
                    request->session()->closeAndClearTokenInformation(unpacked);
                return SNTaskContinuationResult();
            });
        } else if (session && session->shouldExtendAccessToken()) {
            // The extension request goes out on a new connection of its own; its reply does not
            // reach this request's handler.
            addStep([session] {
                auto extension = SNRequestConnection::create();
                addRequestToExtendTokenForSession(session, extension);
                extension->start();
                return SNTaskContinuationResult();
            });
        }
        // The handler step always comes last in the chain and is skipped only after a retry has
        // already called the handler.
        addStep([self, metadata, body, unpacked, cancelled] {
            if (!*cancelled) metadata->invokeCompletionHandlerForConnection(self, body, unpacked);
            return SNTaskContinuationResult();
        });
        chains.push_back(chain);
    }
    // Retries run only after every request's chain has finished.
    SNTask::taskDependentOnTasks(chains)->dependentTaskWithBlock(
        [self](const SNTaskPtr&) {
            self->retryManager_->performRetries();
            return SNTaskContinuationResult();
        },
        mainQueue);
}

void SNRequestConnection::completeDeprecatedWithData(const NSData& data, const Value& results,
                                                     std::shared_ptr<NSError> error) {
    // Only the first result is used, and its "body" replaces it when it is a dictionary.
    auto request = deprecatedRequest_;
    auto delegate = request->delegate();
    Value result = results[0];
    // Copied out first: assigning a value its own element would read it after it is freed.
    if (result.isDictionary()) {
        Value body = result["body"];
        result = std::move(body);
    }
    // The delegate receives the response and the raw data before the body is checked, so it gets
    // both even when the body then turns out to hold an API error.
    if (!error) {
        if (delegate) {
            delegate->didReceiveResponse(*request, urlResponse_);
            delegate->didLoadRawResponse(*request, data);
        }
        error = errorFromResult(result);
        if (!error) {
            if (delegate) delegate->didLoad(*request, result);
            request->setState(SNRequest::Finished);
            return;
        }
    }
    // An invalid-session error marks the request as expired and closes the session, without the
    // token clearing that the handler path uses.
    if (isInvalidSessionError(error, 0)) {
        request->setSessionDidExpire(true);
        if (request->session()) request->session()->close();
    }
    // Every failure ends in the same way: the error is stored, the delegate is told, and the state
    // becomes Finished.
    request->setError(error);
    if (delegate) delegate->didFailWithError(*request, error);
    request->setState(SNRequest::Finished);
}
