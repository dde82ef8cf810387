#include "analytics/MTURLConnection.h"

namespace {
constexpr double kRequestTimeout = 60.0;
}

MTURLConnection::MTURLConnection(MTHitRequest request, dispatch_queue_t completionQueue,
                                 CompletionHandler completionHandler)
    : request_(std::move(request)),
      completionQueue_(std::move(completionQueue)),
      completionHandler_(std::move(completionHandler)) {}

std::shared_ptr<MTURLConnection> MTURLConnection::create(MTHitRequest request, dispatch_queue_t completionQueue,
                                                         CompletionHandler completionHandler) {
    auto connection = std::make_shared<MTURLConnection>(std::move(request), std::move(completionQueue),
                                                        std::move(completionHandler));
    connection->start();
    return connection;
}

void MTURLConnection::start() {
    auto self = sharedFromThis<MTURLConnection>();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [self] {
        MTHTTPResult result = MTHTTPTransport::send(self->request_, kRequestTimeout, self->cancelled_.get());
        if (self->cancelled_->load()) return;
        dispatch_async(self->completionQueue_, [self, result] {
            // Checked again here: a cancel on this queue wins over a result already on its way.
            if (self->cancelled_->exchange(true)) return;
            auto handler = std::move(self->completionHandler_);
            if (handler) handler(result);
        });
    });
}

void MTURLConnection::cancel() { cancelled_->store(true); }
