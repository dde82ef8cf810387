/*
 * Turns requests into transactions against one base URL. Each request is resolved against that
 * URL, given the common headers and checked for an allowed scheme on the client's serial queue,
 * which also guards the header map and the set of running transactions. An allowed request stays
 * in that set until its completion has run; a refused one gets a ready-made error response
 * instead. The expected-status forms wrap the completion and delegate, and the get and post
 * helpers only build the request.
 */
#include "crash/CWWebClient.h"

#include <arpa/inet.h>

#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/URLRedirectPolicy.h"

std::shared_ptr<CWWebClient> CWWebClient::clientWithURL(std::shared_ptr<NSURL> URL) {
    return std::make_shared<CWWebClient>(Passkey{}, std::move(URL));
}

CWWebClient::CWWebClient(Passkey, std::shared_ptr<NSURL> URL)
    : URL_(std::move(URL)), queue_(dispatch_queue_create("com.crashwatch.rest-client")) {
    // Default Accept header; addValue can replace it.
    customHeaders_["Accept"] = "application/json, application/x-plist";
}

std::string CWWebClient::escapeURLString(const std::string& text) {
    // value_or turns a failed escape into an empty string.
    return NSString::stringByAddingPercentEscapes(text, NSUTF8StringEncoding, "", "!*'();:@&=+$,/?#[]\" ")
        .value_or("");
}

Value CWWebClient::decodeJSON(const NSData& data) {
    auto value = NSJSONSerialization::JSONObjectWithData(data, NSJSONReadingAllowFragments);
    // Unparseable bytes give a null Value and report no error.
    return value ? std::move(*value) : Value();
}

bool CWWebClient::isLoopbackURL(const NSURL& URL) {
    auto host = URL.host();
    if (!host) return false;
    std::string name = NSString::lowercaseString(*host);
    // Strips the brackets of an IPv6 literal, so "[::1]" becomes "::1"; the length test leaves
    // "[]" unchanged.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    if (name == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, name.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

bool CWWebClient::isAllowedRedirect(const NSURL& from, const NSURL& to) { return URLRedirectIsAllowed(from, to); }

void CWWebClient::addValue(const std::string& value, const std::string& header) {
    // Synchronous on the client queue, so the write is ordered with the header reads in
    // prepareRequest.
    dispatch_sync(queue_, [&] { customHeaders_[header] = value; });
}

std::map<std::string, std::string> CWWebClient::customHeaders() const {
    std::map<std::string, std::string> headers;
    dispatch_sync(queue_, [&] { headers = customHeaders_; });
    return headers;
}

std::size_t CWWebClient::runningTransactionCount() const {
    std::size_t count = 0;
    dispatch_sync(queue_, [&] { count = connections_.size(); });
    return count;
}

namespace {

// A completion that first turns a reply without error but with another status
// than `expected` into an unexpected-status error; none without a completion.
CWWebClient::Completion expectingStatus(uint32_t expected, CWWebClient::Completion completion) {
    if (!completion) return nullptr;
    return [expected, completion = std::move(completion)](const std::shared_ptr<CWWebResponse>& response) {
        // Only replies without an error are checked, so a transport error keeps its own error.
        // With expected 201 and status 200, the reply gets error -1.
        if (!response->error && response->statusCode != expected)
            response->error = NSError::errorWithDomain(kCWWebClientErrorDomain, kCWWebClientUnexpectedStatus);
        completion(response);
    };
}

}  // namespace

std::shared_ptr<CWWebResponse> CWWebClient::prepareRequest(CWWebRequest& request) {
    // A request without its own URL has its path resolved against the base URL.
    if (!request.URL()) request.setURL(NSURL::URLWithString(request.path(), URL_));
    request.addHeaders(customHeaders_);
    const auto& URL = request.URL();
    const std::string scheme = URL && URL->scheme() ? NSString::lowercaseString(*URL->scheme()) : "";
    // Passes any https URL, and http only to a loopback host; the scheme is lowercased first, so
    // "HTTPS" passes. A URL that failed to resolve has no scheme and is refused.
    if (scheme == "https" || (scheme == "http" && isLoopbackURL(*URL))) return nullptr;
    auto refusal = std::make_shared<CWWebResponse>();
    refusal->requestURL = URL;
    refusal->error = NSError::errorWithDomain(kCWWebClientErrorDomain, kCWWebClientInsecureURL);
    return refusal;
}

std::shared_ptr<CWWebClientTransaction> CWWebClient::beginTransaction(std::shared_ptr<CWWebRequest> request) {
    auto transaction = CWWebClientTransaction::transactionWithRequest(std::move(request));
    transaction->setMaximumResponseLength(maximumResponseLength());
    // The set holds a strong reference, so the transaction lives until it is erased after its
    // completion.
    connections_.insert(transaction);
    return transaction;
}

void CWWebClient::startRequest(std::shared_ptr<CWWebRequest> request, Completion completion) {
    auto self = sharedFromThis<CWWebClient>();
    dispatch_async(queue_, [self, request = std::move(request), completion = std::move(completion)] {
        auto global = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
        if (auto refusal = self->prepareRequest(*request)) {
            // A refusal also completes on the global queue, never on the caller's stack.
            if (completion) dispatch_async(global, [completion, refusal] { completion(refusal); });
            return;
        }
        auto transaction = self->beginTransaction(request);
        transaction->startWithCompletionHandler([self, transaction, completion, global](const auto& response) {
            dispatch_async(global, [self, transaction, completion, response] {
                if (completion) completion(response);
                // Erased only after the completion returns, so runningTransactionCount still
                // includes the transaction while its completion runs.
                dispatch_async(self->queue_, [self, transaction] { self->connections_.erase(transaction); });
            });
        });
    });
}

void CWWebClient::startRequest(std::shared_ptr<CWWebRequest> request, uint32_t expected, Completion completion) {
    startRequest(std::move(request), expectingStatus(expected, std::move(completion)));
}

void CWWebClient::syncStartRequest(std::shared_ptr<CWWebRequest> request, Completion completion) {
    std::shared_ptr<CWWebResponse> refusal;
    std::shared_ptr<CWWebClientTransaction> transaction;
    dispatch_sync(queue_, [&] {
        // Preparation and bookkeeping happen in a single trip to the client queue.
        refusal = prepareRequest(*request);
        if (!refusal) transaction = beginTransaction(request);
    });
    if (refusal) {
        if (completion) completion(refusal);
        return;
    }
    // The queue is not held while the exchange runs: other requests start
    // meanwhile, and the completion may use this client.
    transaction->syncStartWithCompletionHandler([&completion](const auto& response) {
        if (completion) completion(response);
    });
    // Erased after the completion has run, as in the asynchronous form.
    dispatch_sync(queue_, [&] { connections_.erase(transaction); });
}

void CWWebClient::syncStartRequest(std::shared_ptr<CWWebRequest> request, uint32_t expected, Completion completion) {
    syncStartRequest(std::move(request), expectingStatus(expected, std::move(completion)));
}

void CWWebClient::getPath(const std::string& path, Completion completion) {
    startRequest(CWWebRequest::requestWithMethod("GET", path), std::move(completion));
}

void CWWebClient::getURL(const std::shared_ptr<NSURL>& URL, Completion completion) {
    // A null URL gives an empty path and sets no URL, so prepareRequest falls back to resolving
    // that path.
    auto request = CWWebRequest::requestWithMethod("GET", URL ? URL->relativeString() : "");
    request->setURL(URL);
    startRequest(std::move(request), std::move(completion));
}

void CWWebClient::postFormData(const Value& fields, const std::string& path, Completion completion) {
    auto request = CWWebRequest::requestWithMethod("POST", path);
    request->setFormData(fields);
    startRequest(std::move(request), std::move(completion));
}
