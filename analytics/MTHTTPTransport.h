#pragma once
// One blocking HTTP exchange of a hit request over libcurl: redirects are
// followed with the request unchanged, nothing is cached, and failures come
// back as errors of the URL-loading domain with the platform's codes
// (-1001 timed out, -1003 cannot find host, -1004 cannot connect to host,
// -1005 connection lost, -1009 not connected, -1200 secure connection
// failed, -999 cancelled). Runs on the calling thread; the cancel flag may
// be set from any thread and stops the exchange at its next progress check.

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analytics/MTRequestBuilder.h"
#include "platform/foundation/NSError.h"

struct MTHTTPResult {
    // The final response's status, or -1 when there was none.
    long statusCode = -1;
    std::vector<std::pair<std::string, std::string>> headers;
    // The body of the final response only.
    NSData body;
    std::shared_ptr<NSError> error;
};

class MTHTTPTransport final {
public:
    MTHTTPTransport() = delete;
    static MTHTTPResult send(const MTHitRequest& request, double timeoutSeconds,
                             const std::atomic<bool>* cancelled = nullptr);
};
