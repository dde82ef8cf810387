#pragma once
// CWWebClient: the crash reporter's small HTTP client: a base URL, common
// headers added to every request that has not set them itself, and the set
// of running transactions. Bookkeeping runs on the serial queue
// "com.crashwatch.rest-client"; completions run on the global
// default-priority queue, never on the main thread.
//
// The synchronous forms (syncStartRequest) run the exchange on the calling
// thread (CWWebClientTransaction::syncStartWithCompletionHandler) and call
// the completion there before they return; they hold the client queue only
// for the bookkeeping, so a completion may use the client again. Both forms
// follow every rule below.
//
// Only HTTPS leaves the device: a request for plain HTTP is refused (error
// CWWebClientErrorDomain -3) unless it goes to a loopback address, so crash
// reports and API keys never travel in the clear. A redirect is followed only
// within the same origin (scheme, host and port; http may move up to https on
// the default ports) and never from https to http; any other fails the call
// (error -4), so neither a report nor a key header is carried elsewhere.
//
// A reply body is kept in memory up to maximumResponseLength() bytes (32 MB
// unless set); a longer one fails the call as soon as it passes the limit,
// with NSURLErrorDataLengthExceedsMaximum (URLResponseLimit.h).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "crash/CWWebClientTransaction.h"
#include "crash/CWWebRequest.h"
#include "crash/CWWebResponse.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/URLResponseLimit.h"

inline constexpr const char* kCWWebClientErrorDomain = "CWWebClientErrorDomain";
// Codes of kCWWebClientErrorDomain.
inline constexpr long kCWWebClientUnexpectedStatus = -1;
inline constexpr long kCWWebClientNoServerTrust = -2;
inline constexpr long kCWWebClientInsecureURL = -3;
inline constexpr long kCWWebClientRefusedRedirect = -4;

class CWWebClient final : public NSObject {
    struct Passkey {};

public:
    using Completion = std::function<void(const std::shared_ptr<CWWebResponse>&)>;

    static std::shared_ptr<CWWebClient> clientWithURL(std::shared_ptr<NSURL> URL);
    CWWebClient(Passkey, std::shared_ptr<NSURL> URL);

    const std::shared_ptr<NSURL>& URL() const { return URL_; }

    // Percent-escapes UTF-8 text, and also !*'();:@&=+$,/?#[]" and space.
    static std::string escapeURLString(const std::string& text);
    // The JSON value of the bytes; null when they are not JSON.
    static Value decodeJSON(const NSData& data);
    // True for http(s) URLs whose host is a loopback address or "localhost".
    static bool isLoopbackURL(const NSURL& URL);
    // Whether a redirect from `from` to `to` may be followed: the same origin
    // (URLRedirectPolicy.h), and not from https to plain http.
    static bool isAllowedRedirect(const NSURL& from, const NSURL& to);

    // The longest reply body kept in memory; applies to requests started later.
    uint64_t maximumResponseLength() const { return maximumResponseLength_.load(); }
    void setMaximumResponseLength(uint64_t length) { maximumResponseLength_.store(length); }

    // Sets a common header.
    void addValue(const std::string& value, const std::string& header);
    std::map<std::string, std::string> customHeaders() const;

    void startRequest(std::shared_ptr<CWWebRequest> request, Completion completion);
    // As above; a reply without error whose status differs from `expected`
    // gets the error CWWebClientErrorDomain -1.
    void startRequest(std::shared_ptr<CWWebRequest> request, uint32_t expected, Completion completion);
    // The same two, run on the calling thread; the completion runs there
    // before the call returns.
    void syncStartRequest(std::shared_ptr<CWWebRequest> request, Completion completion);
    void syncStartRequest(std::shared_ptr<CWWebRequest> request, uint32_t expected, Completion completion);
    void getPath(const std::string& path, Completion completion);
    void getURL(const std::shared_ptr<NSURL>& URL, Completion completion);
    void postFormData(const Value& fields, const std::string& path, Completion completion);

    // Transactions still running (for tests and teardown).
    std::size_t runningTransactionCount() const;

private:
    // On the client queue: resolves the request against the base URL and
    // adds the common headers. Returns the refusal for a URL that may not be
    // loaded; otherwise makes the transaction and counts it as running.
    std::shared_ptr<CWWebResponse> prepareRequest(CWWebRequest& request);
    std::shared_ptr<CWWebClientTransaction> beginTransaction(std::shared_ptr<CWWebRequest> request);

    std::shared_ptr<NSURL> URL_;
    dispatch_queue_t queue_;
    std::map<std::string, std::string> customHeaders_;
    std::set<std::shared_ptr<CWWebClientTransaction>> connections_;
    std::atomic<uint64_t> maximumResponseLength_{kURLDefaultMaximumResponseLength};
};
