#pragma once
// One HTTP exchange of a hit request whose outcome (the response's status
// and headers, the body, or an error) is delivered once, through a block, on
// a dispatch queue of the caller's choice. The exchange itself runs on a
// worker of the default-priority global queue (see MTHTTPTransport).
//
// cancel() may be called from any thread; when it is called on the
// completion queue before the handler ran, the handler never runs.
// The connection keeps itself alive until it has delivered or was cancelled.

#include <atomic>
#include <functional>
#include <memory>

#include "analytics/MTHTTPTransport.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSObject.h"

class MTURLConnection final : public NSObject {
public:
    using CompletionHandler = std::function<void(const MTHTTPResult& result)>;

    // Starts at once. Requests time out after 60 s, as the platform's do.
    static std::shared_ptr<MTURLConnection> create(MTHitRequest request, dispatch_queue_t completionQueue,
                                                   CompletionHandler completionHandler);

    const MTHitRequest& request() const { return request_; }
    void cancel();
    bool isCancelled() const { return cancelled_->load(); }

    MTURLConnection(MTHitRequest request, dispatch_queue_t completionQueue, CompletionHandler completionHandler);

private:
    void start();

    MTHitRequest request_;
    dispatch_queue_t completionQueue_;
    CompletionHandler completionHandler_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};
