#include "sharing/OADataFetcher.h"

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLError.h"
#include "sharing/OARedirectedRequest.h"

namespace {

constexpr const char* kFetchMode = "OADataFetcherMode";

// Collects one load's outcome.
class Collector final : public NSURLConnectionDelegate {
public:
    std::shared_ptr<NSURLRequest> willSendRequest(NSURLConnection&, std::shared_ptr<NSURLRequest> request,
                                                  const std::shared_ptr<NSURLResponse>& redirectResponse) override {
        return OARedirectedRequest(std::move(request), redirectResponse);
    }
    void didReceiveResponse(NSURLConnection&, const std::shared_ptr<NSURLResponse>& response) override {
        this->response = response;
        data = NSData();
    }
    void didReceiveData(NSURLConnection&, const NSData& bytes) override { data.appendData(bytes); }
    void connectionDidFinishLoading(NSURLConnection&) override { done = true; }
    void didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>& failure) override {
        error = failure;
        done = true;
    }

    std::shared_ptr<NSURLResponse> response;
    NSData data;
    std::shared_ptr<NSError> error;
    bool done = false;
};

}  // namespace

void OADataFetcher::fetchDataWithRequest(const std::shared_ptr<OAMutableURLRequest>& request,
                                         const OAFetcherDidFinish& didFinish, const OAFetcherDidFail& didFail) {
    request->prepare();
    auto collector = std::make_shared<Collector>();
    auto runLoop = NSRunLoop::currentRunLoop();
    auto connection = request->URL() ? NSURLConnection::create(request, collector, false) : nullptr;
    if (connection) {
        connection->scheduleInRunLoop(runLoop, kFetchMode);
        connection->start();
        // The request's own time-out ends the load; the margin only guards
        // against a loader that never answers.
        const bool ended = runLoop->runUntil([&] { return collector->done; }, request->timeoutInterval() + 30.0,
                                             kFetchMode);
        if (!ended) {
            connection->cancel();
            collector->error = NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorTimedOut);
        }
    } else {
        collector->error = NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorBadURL);
    }
    if (collector->response && !collector->error) {
        if (didFinish) {
            didFinish(OAServiceTicket(request, collector->response, collector->data,
                                      OAServiceTicket::isSuccessfulResponse(collector->response)),
                      collector->data);
        }
        return;
    }
    if (didFail) didFail(OAServiceTicket(request, collector->response, std::nullopt, false), collector->error);
}
