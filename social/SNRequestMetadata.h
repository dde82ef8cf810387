#pragma once
// SNRequestMetadata: one request added to a connection, with the handler the
// caller gave, the handler actually called (the caller's wrapped by the
// error behaviours asked for), the extra batch-entry keys, and what a retry
// or repair needs to remember: the retries made and the first result and
// error seen. Main thread.

#include <memory>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"
#include "social/SNRequest.h"

// Error behaviours (bits): retry once, alert the user, reconnect the session.
enum SNRequestConnectionErrorBehavior : unsigned {
    SNRequestConnectionErrorBehaviorNone = 0,
    SNRequestConnectionErrorBehaviorRetry = 1,
    SNRequestConnectionErrorBehaviorAlertUser = 2,
    SNRequestConnectionErrorBehaviorReconnectSession = 4,
};

class SNRequestMetadata final : public NSObject {
public:
    static constexpr int kMaxRetries = 1;

    SNRequestMetadata(std::shared_ptr<SNRequest> request, SNRequestHandler handler, Value batchParameters,
                      unsigned behavior);

    void invokeCompletionHandlerForConnection(const std::shared_ptr<SNRequestConnection>& connection,
                                              const Value& result, const std::shared_ptr<NSError>& error);

    const std::shared_ptr<SNRequest>& request() const { return request_; }
    const SNRequestHandler& completionHandler() const { return completionHandler_; }
    const SNRequestHandler& originalCompletionHandler() const { return originalCompletionHandler_; }
    const Value& batchParameters() const { return batchParameters_; }
    unsigned behavior() const { return behavior_; }
    int retryCount() const { return retryCount_; }
    void setRetryCount(int count) { retryCount_ = count; }
    const Value& originalResult() const { return originalResult_; }
    void setOriginalResult(Value result) { originalResult_ = std::move(result); }
    const std::shared_ptr<NSError>& originalError() const { return originalError_; }
    void setOriginalError(std::shared_ptr<NSError> error) { originalError_ = std::move(error); }
    bool hasOriginalOutcome() const { return hasOriginalOutcome_; }
    void setHasOriginalOutcome() { hasOriginalOutcome_ = true; }

    std::string description() const override;

private:
    std::shared_ptr<SNRequest> request_;
    SNRequestHandler completionHandler_;
    SNRequestHandler originalCompletionHandler_;
    Value batchParameters_;
    unsigned behavior_ = 0;
    int retryCount_ = 0;
    Value originalResult_;
    std::shared_ptr<NSError> originalError_;
    bool hasOriginalOutcome_ = false;
};

// Wraps a request's handler with one error behaviour each.
class SNRequestHandlerFactory {
public:
    SNRequestHandlerFactory() = delete;
    static SNRequestHandler handlerThatRetries(SNRequestHandler handler, const std::shared_ptr<SNRequest>& request);
    static SNRequestHandler handlerThatAlertsUser(SNRequestHandler handler, const std::shared_ptr<SNRequest>& request);
    // Also stops the connection from closing the request's session itself.
    static SNRequestHandler handlerThatReconnects(SNRequestHandler handler, const std::shared_ptr<SNRequest>& request);
};
