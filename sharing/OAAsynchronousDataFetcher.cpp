/*
 * Runs one OAuth request on an NSURLConnection that calls back into this fetcher. start prepares
 * the request and opens the connection, the data callbacks collect the body within
 * maximumResponseLength_, and the finish or failure callback hands a ticket with the data or error
 * to the stored handler. Handlers are moved out and cleared before being called, so at most one of
 * them ever fires, and cancel clears them so nothing is reported afterwards.
 */
#include "sharing/OAAsynchronousDataFetcher.h"

#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLRequest.h"
#include "sharing/OARedirectedRequest.h"

std::shared_ptr<OAAsynchronousDataFetcher> OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
    std::shared_ptr<OAMutableURLRequest> request, OAFetcherDidFinish didFinish, OAFetcherDidFail didFail) {
    return std::make_shared<OAAsynchronousDataFetcher>(Passkey{}, std::move(request), std::move(didFinish),
                                                       std::move(didFail));
}

OAAsynchronousDataFetcher::OAAsynchronousDataFetcher(Passkey, std::shared_ptr<OAMutableURLRequest> request,
                                                     OAFetcherDidFinish didFinish, OAFetcherDidFail didFail)
    : request_(std::move(request)), didFinish_(std::move(didFinish)), didFail_(std::move(didFail)) {}

void OAAsynchronousDataFetcher::start() {
    // Without a request, start does nothing and no handler is called.
    if (!request_) return;
    request_->prepare();
    // A restart drops any earlier connection first.
    if (connection_) connection_->cancel();
    connection_.reset();
    auto self = sharedFromThis<OAAsynchronousDataFetcher>();
    if (request_->URL()) connection_ = NSURLConnection::connectionWithRequest(request_, self);
    if (!connection_) {
        auto didFail = std::move(didFail_);
        didFinish_ = nullptr;
        // A request without a URL, or a connection that cannot be made, fails at once with a
        // ticket that has no response and a null error.
        if (didFail) didFail(OAServiceTicket(request_, nullptr, std::nullopt, false), nullptr);
        return;
    }
    responseData_ = NSData();
}

void OAAsynchronousDataFetcher::cancel() {
    if (connection_) connection_->cancel();
    connection_.reset();
    didFinish_ = nullptr;
    didFail_ = nullptr;
}

std::shared_ptr<NSURLRequest> OAAsynchronousDataFetcher::willSendRequest(
    NSURLConnection&, std::shared_ptr<NSURLRequest> request, const std::shared_ptr<NSURLResponse>& redirectResponse) {
    return OARedirectedRequest(std::move(request), redirectResponse);
}

void OAAsynchronousDataFetcher::didReceiveResponse(NSURLConnection& connection,
                                                   const std::shared_ptr<NSURLResponse>& response) {
    response_ = response;
    responseData_ = NSData();
    // Each response starts an empty body, and a declared length over the limit stops the transfer
    // before any bytes are kept.
    if (URLResponseAnnouncesMoreThan(response.get(), maximumResponseLength_)) failTooLong(connection);
}

void OAAsynchronousDataFetcher::didReceiveData(NSURLConnection& connection, const NSData& data) {
    // Kept within this call, so the transfer pauses rather than piling up
    // bytes, and stops as soon as the body passes the limit.
    if (URLResponseBodyExceedsLimit(responseData_.length(), data.length(), maximumResponseLength_)) {
        failTooLong(connection);
        return;
    }
    responseData_.appendData(data);
}

void OAAsynchronousDataFetcher::failTooLong(NSURLConnection& connection) {
    // Holds a reference to this fetcher while the connection is cancelled and the failure
    // reported, in case those calls drop the others.
    auto keepAlive = sharedFromThis<OAAsynchronousDataFetcher>();
    connection.cancel();
    responseData_ = NSData();
    const auto current = connection.currentRequest();
    didFailWithError(connection, URLResponseTooLongError(maximumResponseLength_, current ? current->URL() : nullptr));
}

void OAAsynchronousDataFetcher::connectionDidFinishLoading(NSURLConnection&) {
    // The handler is taken out and the state cleared before it runs, so a handler that calls start
    // or cancel finds the old handlers already gone.
    auto didFinish = std::move(didFinish_);
    finished();
    if (didFinish) {
        // The success flag comes from isSuccessfulResponse on the last response, and the data is
        // passed either way.
        didFinish(OAServiceTicket(request_, response_, responseData_, OAServiceTicket::isSuccessfulResponse(response_)),
                  responseData_);
    }
}

void OAAsynchronousDataFetcher::didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>& error) {
    auto didFail = std::move(didFail_);
    finished();
    if (didFail) didFail(OAServiceTicket(request_, response_, std::nullopt, false), error);
}

void OAAsynchronousDataFetcher::finished() {
    connection_.reset();
    didFinish_ = nullptr;
    didFail_ = nullptr;
}
