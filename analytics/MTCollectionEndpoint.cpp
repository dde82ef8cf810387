#include "analytics/MTCollectionEndpoint.h"

#include <cstdlib>
#include <mutex>

namespace {
std::mutex endpointMutex;
std::string configured;
}  // namespace

std::string MTCollectionBaseUrl() {
    std::lock_guard<std::mutex> lock(endpointMutex);
    if (!configured.empty()) return configured;
    const char* fromEnvironment = std::getenv("QUINDARA_ANALYTICS_URL");
    std::string base = fromEnvironment && *fromEnvironment ? fromEnvironment : kMTDefaultCollectionBaseUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

void MTSetCollectionBaseUrl(std::string baseUrl) {
    std::lock_guard<std::mutex> lock(endpointMutex);
    while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
    configured = std::move(baseUrl);
}
