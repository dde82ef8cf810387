#pragma once
// CWWebClientTransaction: one HTTP exchange of the crash reporter: a URL
// connection scheduled on the main run loop (in the common modes) whose
// callbacks are moved onto the transaction's own serial queue
// "com.crashwatch.web-transaction", where the response is filled in. When the
// connection finishes or fails, the body is decoded by content type and the
// completion handler runs once, on that queue, then is dropped.
//
// A redirect that URLRedirectIsAllowed (URLRedirectPolicy.h) refuses ends the
// transaction with CWWebClientErrorDomain -4 before anything is sent there.
// The body is taken within each data callback, on the main run loop, so a
// slow queue pauses the transfer rather than piling bytes up; a body longer
// than maximumResponseLength() (announced or not; for a JSON or property-list
// body, which is parsed whole, kURLParsedResponseMaximumLength when lower)
// ends the transaction with
// NSURLErrorDataLengthExceedsMaximum as soon as it passes the limit, and what
// had arrived is let go.
//
// syncStartWithCompletionHandler is the same exchange run on the calling
// thread: the connection is served by that thread's run loop in a mode of
// its own, so nothing else scheduled on the thread (the main queue, timers)
// runs meanwhile, and the completion runs on that thread before the call
// returns. Every callback, limit and redirect rule above applies unchanged.
//
// The transaction keeps itself alive while its connection loads (the
// connection holds its delegate). Starting twice (in either form), or without
// a request, is a programming error and raises.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "crash/CWWebRequest.h"
#include "crash/CWWebResponse.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSURLConnectionDelegate.h"
#include "platform/foundation/URLResponseLimit.h"

class NSURLConnection;

class CWWebClientTransaction final : public NSURLConnectionDelegate,
                                     public std::enable_shared_from_this<CWWebClientTransaction> {
    struct Passkey {};

public:
    using Completion = std::function<void(const std::shared_ptr<CWWebResponse>&)>;

    static std::shared_ptr<CWWebClientTransaction> transactionWithRequest(std::shared_ptr<CWWebRequest> request);
    CWWebClientTransaction(Passkey, std::shared_ptr<CWWebRequest> request);

    const std::shared_ptr<CWWebRequest>& request() const { return request_; }
    const std::shared_ptr<CWWebResponse>& response() const { return response_; }
    // "application/x-plist", "application/json" or empty.
    const std::string& contentType() const { return contentType_; }

    // Set before starting.
    void setMaximumResponseLength(uint64_t length) { maximumResponseLength_ = length; }
    uint64_t maximumResponseLength() const { return maximumResponseLength_; }

    void startWithCompletionHandler(Completion completion);
    void syncStartWithCompletionHandler(Completion completion);

    // NSURLConnectionDelegate.
    std::shared_ptr<NSURLRequest> willSendRequest(NSURLConnection& connection, std::shared_ptr<NSURLRequest> request,
                                                  const std::shared_ptr<NSURLResponse>& redirectResponse) override;
    bool canAuthenticateAgainstProtectionSpace(NSURLConnection& connection,
                                               const NSURLProtectionSpace& protectionSpace) override;
    void didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) override;
    void didReceiveData(NSURLConnection& connection, const NSData& data) override;
    void connectionDidFinishLoading(NSURLConnection& connection) override;
    void didFailWithError(NSURLConnection& connection, const std::shared_ptr<NSError>& error) override;

private:
    void markStarted();
    // On the transaction queue, with the handler stored: makes the connection
    // (not yet scheduled) and returns true, or completes with an error when
    // the request has no URL to load.
    bool prepareConnection();
    void complete();
    // The body limit for a body of `contentType` (as contentType_ holds it).
    uint64_t limitForContentType(const std::string& contentType) const;
    // Cancels the connection and ends the transaction with `error`, letting
    // go of any body that had arrived.
    void failConnection(NSURLConnection& connection, std::shared_ptr<NSError> error);

    std::shared_ptr<CWWebRequest> request_;
    std::shared_ptr<CWWebResponse> response_ = std::make_shared<CWWebResponse>();
    std::string contentType_;
    std::shared_ptr<NSURLConnection> connection_;
    dispatch_queue_t queue_;
    Completion completionHandler_;
    bool started_ = false;
    uint64_t maximumResponseLength_ = kURLDefaultMaximumResponseLength;
};
