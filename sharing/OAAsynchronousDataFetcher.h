#pragma once
// Sends one prepared OAuth request through a URL connection on the current
// thread's run loop (the main thread's, in the kit) and calls back there.
//
// start() prepares (signs) the request and opens the connection; exactly one
// of the two callbacks follows, unless cancel() comes first. The fetcher
// keeps itself alive while loading (the connection holds its delegate); the
// callbacks are released once one of them has run or on cancel. Only the
// final response's body is delivered: redirects are followed by the loader,
// and one to another host goes without the request's credentials. A body
// longer than maximumResponseLength() (announced or not) fails the fetch as
// soon as it passes the limit, with the error of URLResponseLimit.h.
#include <cstdint>
#include <memory>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSURLConnectionDelegate.h"
#include "platform/foundation/URLResponseLimit.h"
#include "sharing/OAMutableURLRequest.h"
#include "sharing/OAServiceTicket.h"

class NSURLConnection;

class OAAsynchronousDataFetcher final : public NSObject, public NSURLConnectionDelegate {
    struct Passkey {};

public:
    static std::shared_ptr<OAAsynchronousDataFetcher> asynchronousFetcherWithRequest(
        std::shared_ptr<OAMutableURLRequest> request, OAFetcherDidFinish didFinish, OAFetcherDidFail didFail);
    OAAsynchronousDataFetcher(Passkey, std::shared_ptr<OAMutableURLRequest> request, OAFetcherDidFinish didFinish,
                              OAFetcherDidFail didFail);

    // Set before start().
    void setMaximumResponseLength(uint64_t length) { maximumResponseLength_ = length; }
    uint64_t maximumResponseLength() const { return maximumResponseLength_; }

    void start();
    // No callback comes after this.
    void cancel();

    // A redirect to another host goes without the request's credentials.
    std::shared_ptr<NSURLRequest> willSendRequest(NSURLConnection& connection, std::shared_ptr<NSURLRequest> request,
                                                  const std::shared_ptr<NSURLResponse>& redirectResponse) override;
    void didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) override;
    void didReceiveData(NSURLConnection& connection, const NSData& data) override;
    void connectionDidFinishLoading(NSURLConnection& connection) override;
    void didFailWithError(NSURLConnection& connection, const std::shared_ptr<NSError>& error) override;

private:
    void finished();
    void failTooLong(NSURLConnection& connection);

    std::shared_ptr<OAMutableURLRequest> request_;
    std::shared_ptr<NSURLResponse> response_;
    std::shared_ptr<NSURLConnection> connection_;
    NSData responseData_;
    OAFetcherDidFinish didFinish_;
    OAFetcherDidFail didFail_;
    uint64_t maximumResponseLength_ = kURLDefaultMaximumResponseLength;
};
