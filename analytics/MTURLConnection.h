#pragma once
// One HTTP exchange on the main run loop whose outcome (the last response,
// the body received since it, and the error, if any) is delivered once,
// through a block, asynchronously on a dispatch queue of the caller's choice.
// It is a platform URL connection scheduled on the main run loop in the
// default mode, with this object as its delegate: redirects are followed
// unchanged and nothing is cached. While loading, the connection keeps this
// object alive. cancel() may be called from any thread; after it returns the
// handler never runs, even when the outcome is already on its way.
//
// At most kURLDefaultMaximumResponseLength bytes of a body are kept. A body
// announced or found longer is not read on, and the exchange ends at once
// with the response as received, no data, and the error
// NSURLErrorDataLengthExceedsMaximum: the response's status still says
// whether the request was taken.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSURLConnectionDelegate.h"

class NSURL;

class MTURLConnection final : public NSObject, public NSURLConnectionDelegate {
public:
    // The response is null when none arrived; the data is empty when no body
    // arrived since the last response, or when the body was too long to keep;
    // the error is null on success.
    using CompletionHandler = std::function<void(const std::shared_ptr<NSURLResponse>& response,
                                                 const NSData& data, const std::shared_ptr<NSError>& error)>;

    // Keeps a copy of the request and starts loading it at once. A null
    // request or queue raises NSInvalidArgumentException.
    static std::shared_ptr<MTURLConnection> create(const std::shared_ptr<NSURLRequest>& request,
                                                   dispatch_queue_t completionQueue,
                                                   CompletionHandler completionHandler);

    const std::shared_ptr<NSURLRequest>& request() const { return request_; }
    // Null once the exchange finished, failed or was cancelled.
    std::shared_ptr<NSURLConnection> connection() const;
    std::shared_ptr<NSURLResponse> response() const;
    NSData data() const;
    const dispatch_queue_t& completionQueue() const { return completionQueue_; }
    const CompletionHandler& completionHandler() const { return completionHandler_; }

    void cancel();

    // NSURLConnectionDelegate, called on the main thread.
    std::shared_ptr<NSURLRequest> willSendRequest(NSURLConnection& connection, std::shared_ptr<NSURLRequest> request,
                                                  const std::shared_ptr<NSURLResponse>& redirectResponse) override;
    std::shared_ptr<NSCachedURLResponse> willCacheResponse(NSURLConnection& connection,
                                                           std::shared_ptr<NSCachedURLResponse> cachedResponse) override;
    void didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) override;
    void didReceiveData(NSURLConnection& connection, const NSData& data) override;
    void connectionDidFinishLoading(NSURLConnection& connection) override;
    void didFailWithError(NSURLConnection& connection, const std::shared_ptr<NSError>& error) override;

    MTURLConnection(std::shared_ptr<NSURLRequest> request, dispatch_queue_t completionQueue,
                    CompletionHandler completionHandler);

private:
    void start();
    void complete(const std::shared_ptr<NSError>& error);
    // Stops a body past the limit; called in a delegate call on the main thread.
    void failTooLong(NSURLConnection& connection, const std::shared_ptr<NSURL>& URL);

    const std::shared_ptr<NSURLRequest> request_;
    const dispatch_queue_t completionQueue_;
    const CompletionHandler completionHandler_;
    // Set once, by whichever comes first: cancel() or the handler's turn.
    std::atomic<bool> ended_{false};

    // The connection, response and data are read from any thread and written
    // by the delegate calls on the main thread.
    mutable std::mutex mutex_;
    std::shared_ptr<NSURLConnection> connection_;
    std::shared_ptr<NSURLResponse> response_;
    NSData data_;
};
