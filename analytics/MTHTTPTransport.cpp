/*
 * Sends one hit request through libcurl and returns the status, headers, body and, on failure, an
 * NSError in the URL error domain. Curl is initialised once per process; each send then uses its
 * own easy handle, whose callbacks share an Exchange pointing at the result and an optional cancel
 * flag. The call blocks until the transfer ends, times out or is cancelled.
 */
#include "analytics/MTHTTPTransport.h"

#include <curl/curl.h>

#include <mutex>

namespace {

constexpr long kCancelled = -999;

// Groups curl failures into URL-error codes, so a timeout, a failed host lookup, a refused
// connection and a broken transfer each get their own code; any unlisted failure becomes -1.
long urlErrorCode(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return -1001;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return -1003;
    case CURLE_COULDNT_CONNECT: return -1004;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return -1005;
    case CURLE_ABORTED_BY_CALLBACK: return kCancelled;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return -1200;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return -1002;
    case CURLE_TOO_MANY_REDIRECTS: return -1007;
    default: return -1;
    }
}

struct Exchange {
    MTHTTPResult* result;
    const std::atomic<bool>* cancelled;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    // Returning the full byte count tells curl all data was taken; any smaller number would abort
    // the transfer.
    exchange->result->body.appendBytes(data, size * count);
    return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response (after a redirect or an interim one) replaces the last.
        exchange->result->headers.clear();
        exchange->result->body = NSData();
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        // Leading spaces of the value are dropped, and an empty value is stored as "". Lines
        // without a colon, such as the blank line that ends the headers, are ignored.
        std::size_t start = line.find_first_not_of(' ', colon + 1);
        exchange->result->headers.emplace_back(line.substr(0, colon),
                                               start == std::string::npos ? "" : line.substr(start));
    }
    return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* exchange = static_cast<Exchange*>(user);
    // A nonzero return makes curl abort with CURLE_ABORTED_BY_CALLBACK, which becomes kCancelled;
    // a null flag never cancels.
    return exchange->cancelled && exchange->cancelled->load() ? 1 : 0;
}

}  // namespace

MTHTTPResult MTHTTPTransport::send(const MTHitRequest& request, double timeoutSeconds,
                                   const std::atomic<bool>* cancelled) {
    static std::once_flag curlReady;
    // call_once makes the global init run exactly once, even when sends start on several threads
    // together.
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    MTHTTPResult result;
    Exchange exchange{&result, cancelled};
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = NSError::errorWithDomain(NSURLErrorDomain, -1);
        return result;
    }
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    // An empty Expect header stops curl from sending "Expect: 100-continue" and waiting for a
    // go-ahead before a POST body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Both the first request and every redirect are limited to http and https.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // curl reads the body from the request's buffer without copying it; the buffer stays valid
        // because the request outlives this call.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(request.body.bytes()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.length()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // Keeps a POST as a POST when it is redirected with 301, 302 or 303, instead of switching to
    // GET.
    curl_easy_setopt(curl, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // Without signals, curl's timeouts do not depend on the process's signal handling on worker
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds * 1000));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
    // The progress callback, and with it cancellation, is called only while progress reporting is
    // on.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // A status is kept even when the transfer later failed; 0 means no response was read and
    // leaves statusCode unset.
    if (status > 0) result.statusCode = status;
    if (code != CURLE_OK) {
        result.error = NSError::errorWithDomain(
            NSURLErrorDomain, urlErrorCode(code),
            Value::dictionary({{NSLocalizedDescriptionKey, curl_easy_strerror(code)},
                               {NSURLErrorFailingURLStringErrorKey, request.url}}));
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}
