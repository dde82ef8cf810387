/*
 * Runs one signed request to completion on the calling thread. prepare() signs it, a Collector
 * gathers the response, body and error from the connection's delegate calls, and the caller's run
 * loop spins in a private mode until the Collector is done or a margin past the request's time-out
 * runs out. The outcome then picks one callback: finish with a response and no error, else fail.
 */
#include "sharing/OADataFetcher.h"

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/URLResponseLimit.h"
#include "sharing/OARedirectedRequest.h"

namespace {

// Names both the mode the connection is scheduled in and the mode the wait spins, so the two must
// stay the same.
constexpr const char* kFetchMode = "OADataFetcherMode";

// Collects one load's outcome.
class Collector final : public NSURLConnectionDelegate {
public:
    explicit Collector(uint64_t limit) : limit(limit) {}

    std::shared_ptr<NSURLRequest> willSendRequest(NSURLConnection&, std::shared_ptr<NSURLRequest> request,
                                                  const std::shared_ptr<NSURLResponse>& redirectResponse) override {
        // Routes every redirect through OARedirectedRequest, so the delegated credentials header
        // is dropped on the way to another host.
        return OARedirectedRequest(std::move(request), redirectResponse);
    }
    void didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) override {
        this->response = response;
        // Each new response starts an empty body, so only the bytes after the last response are
        // kept.
        data = NSData();
        // An announced length over the limit fails at once, before any body byte arrives.
        if (URLResponseAnnouncesMoreThan(response.get(), limit)) failTooLong(connection);
    }
    // Kept within this call, so the transfer pauses rather than piling up
    // bytes, and stops as soon as the body passes the limit.
    void didReceiveData(NSURLConnection& connection, const NSData& bytes) override {
        // Checked before the new bytes are appended, so a chunk that would pass the limit is never
        // stored.
        if (URLResponseBodyExceedsLimit(data.length(), bytes.length(), limit)) {
            failTooLong(connection);
            return;
        }
        data.appendData(bytes);
    }
    // Setting done is what ends the run-loop wait in fetchDataWithRequest.
    void connectionDidFinishLoading(NSURLConnection&) override { done = true; }
    void didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>& failure) override {
        error = failure;
        done = true;
    }

    // Cancels the load, drops the partial body and records an error that names the limit and, when
    // the connection still has one, the current request's URL; done then ends the wait.
    void failTooLong(NSURLConnection& connection) {
        connection.cancel();
        data = NSData();
        const auto current = connection.currentRequest();
        error = URLResponseTooLongError(limit, current ? current->URL() : nullptr);
        done = true;
    }

    uint64_t limit;
    std::shared_ptr<NSURLResponse> response;
    NSData data;
    std::shared_ptr<NSError> error;
    bool done = false;
};

}  // namespace

void OADataFetcher::fetchDataWithRequest(const std::shared_ptr<OAMutableURLRequest>& request,
                                         const OAFetcherDidFinish& didFinish, const OAFetcherDidFail& didFail,
                                         uint64_t maximumResponseLength) {
    // Signs before the connection copies the request; prepare() works only once, so a request
    // reused here keeps its first signature.
    request->prepare();
    auto collector = std::make_shared<Collector>(maximumResponseLength);
    auto runLoop = NSRunLoop::currentRunLoop();
    // A request with no URL gets no connection, and a null result from create() is handled the
    // same way: both become a bad-URL error below.
    auto connection = request->URL() ? NSURLConnection::create(request, collector, false) : nullptr;
    if (connection) {
        // Scheduled in the private mode before start(), so the load's callbacks run inside the
        // wait below.
        connection->scheduleInRunLoop(runLoop, kFetchMode);
        connection->start();
        // The request's own time-out ends the load; the margin only guards
        // against a loader that never answers.
        const bool ended = runLoop->runUntil([&] { return collector->done; }, request->timeoutInterval() + 30.0,
                                             kFetchMode);
        // The margin ran out with no end from the loader: cancel and report a time-out. With the
        // default 10 s time-out the wait lasts at most 40 s.
        if (!ended) {
            connection->cancel();
            collector->error = NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorTimedOut);
        }
    } else {
        collector->error = NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorBadURL);
    }
    // The finish path also takes HTTP error statuses: the ticket then carries the body with
    // didSucceed false.
    if (collector->response && !collector->error) {
        if (didFinish) {
            didFinish(OAServiceTicket(request, collector->response, collector->data,
                                      OAServiceTicket::isSuccessfulResponse(collector->response)),
                      collector->data);
        }
        return;
    }
    // The ticket carries no data here. A load that finished without a response and without an
    // error reaches this line with a null error.
    if (didFail) didFail(OAServiceTicket(request, collector->response, std::nullopt, false), collector->error);
}
