#include "analytics/MTURLConnection.h"

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"
#include "platform/foundation/URLResponseLimit.h"

MTURLConnection::MTURLConnection(std::shared_ptr<NSURLRequest> request, dispatch_queue_t completionQueue,
                                 CompletionHandler completionHandler)
    : request_(std::move(request)),
      completionQueue_(std::move(completionQueue)),
      completionHandler_(std::move(completionHandler)) {}

std::shared_ptr<MTURLConnection> MTURLConnection::create(const std::shared_ptr<NSURLRequest>& request,
                                                         dispatch_queue_t completionQueue,
                                                         CompletionHandler completionHandler) {
    if (!request || !completionQueue)
        NSException::raise(NSInvalidArgumentException, "MTURLConnection needs a request and a completion queue");
    auto connection = std::make_shared<MTURLConnection>(request->copy(), std::move(completionQueue),
                                                        std::move(completionHandler));
    connection->start();
    return connection;
}

void MTURLConnection::start() {
    auto connection = NSURLConnection::create(request_, sharedFromThis<MTURLConnection>(), false);
    connection->scheduleInRunLoop(NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        connection_ = connection;
    }
    connection->start();
}

std::shared_ptr<NSURLConnection> MTURLConnection::connection() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return connection_;
}

std::shared_ptr<NSURLResponse> MTURLConnection::response() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return response_;
}

NSData MTURLConnection::data() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return data_;
}

void MTURLConnection::cancel() {
    ended_.store(true);
    std::shared_ptr<NSURLConnection> connection;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        connection = std::move(connection_);
    }
    // Outside the lock: from another thread, cancel may wait for a delegate
    // call in progress, and that call takes the lock.
    if (connection) connection->cancel();
}

std::shared_ptr<NSURLRequest> MTURLConnection::willSendRequest(NSURLConnection&, std::shared_ptr<NSURLRequest> request,
                                                               const std::shared_ptr<NSURLResponse>&) {
    return request;
}

std::shared_ptr<NSCachedURLResponse> MTURLConnection::willCacheResponse(NSURLConnection&,
                                                                        std::shared_ptr<NSCachedURLResponse>) {
    return nullptr;
}

void MTURLConnection::didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) {
    {
        // Only the body of the last response belongs to the outcome.
        std::lock_guard<std::mutex> guard(mutex_);
        response_ = response;
        data_ = NSData();
    }
    if (URLResponseAnnouncesMoreThan(response.get(), kURLDefaultMaximumResponseLength))
        failTooLong(connection, response ? response->URL() : nullptr);
}

void MTURLConnection::didReceiveData(NSURLConnection& connection, const NSData& data) {
    // Kept within this call, so the transfer pauses rather than piling up
    // bytes, and stops as soon as the body passes the limit.
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!URLResponseBodyExceedsLimit(data_.length(), data.length(), kURLDefaultMaximumResponseLength)) {
            data_.appendData(data);
            return;
        }
    }
    const auto current = connection.currentRequest();
    failTooLong(connection, current ? current->URL() : nullptr);
}

void MTURLConnection::failTooLong(NSURLConnection& connection, const std::shared_ptr<NSURL>& URL) {
    auto keepAlive = sharedFromThis<MTURLConnection>();
    connection.cancel();  // on the loop's thread: no delegate call comes after it
    {
        std::lock_guard<std::mutex> guard(mutex_);
        data_ = NSData();  // what arrived will never be read
    }
    // The response stays: its status still says whether the request was taken.
    complete(URLResponseTooLongError(kURLDefaultMaximumResponseLength, URL));
}

void MTURLConnection::connectionDidFinishLoading(NSURLConnection&) { complete(nullptr); }

void MTURLConnection::didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>& error) { complete(error); }

void MTURLConnection::complete(const std::shared_ptr<NSError>& error) {
    std::shared_ptr<NSURLResponse> response;
    NSData data;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        connection_.reset();
        response = response_;
        data = data_;
    }
    auto self = sharedFromThis<MTURLConnection>();
    dispatch_async(completionQueue_, [self, response, data, error] {
        // Checked here, not when the outcome was sent: a cancel made in the
        // meantime, on this queue or any other thread, still wins.
        if (self->ended_.exchange(true)) return;
        if (self->completionHandler_) self->completionHandler_(response, data, error);
    });
}
