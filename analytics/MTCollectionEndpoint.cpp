/*
 * Holds the process-wide collection base URL behind a mutex. A value set in code wins; otherwise
 * the environment variable is used, and if that is absent, the HTTPS default.
 */
#include "analytics/MTCollectionEndpoint.h"

#include <cstdlib>
#include <mutex>

#include "platform/foundation/ProcessLifetime.h"

namespace {

// Hits are sent from other threads until the process has ended: never destroyed.
struct Endpoint {
    std::mutex mutex;
    std::string configured;
};

Endpoint& endpoint() {
    static ProcessLifetime<Endpoint> endpoint;
    return *endpoint;
}

}  // namespace

std::string MTCollectionBaseUrl() {
    Endpoint& shared = endpoint();
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (!shared.configured.empty()) return shared.configured;
    const char* fromEnvironment = std::getenv("QUINDARA_ANALYTICS_URL");
    std::string base = fromEnvironment && *fromEnvironment ? fromEnvironment : kMTDefaultCollectionBaseUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

void MTSetCollectionBaseUrl(std::string baseUrl) {
    Endpoint& shared = endpoint();
    std::lock_guard<std::mutex> lock(shared.mutex);
    while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
    // Trailing slashes are trimmed so that appending kMTCollectionPath never doubles them; a lone
    // "/" trims to empty and so restores the fallback.
    shared.configured = std::move(baseUrl);
}
