#include "platform/security/SecCryptoProviders.h"

#include <openssl/provider.h>

#include <mutex>

namespace {

// Held for the life of the process; kept here so they stay reachable.
OSSL_PROVIDER* legacyProvider = nullptr;
OSSL_PROVIDER* defaultProvider = nullptr;

}  // namespace

bool SecLoadCryptoProviders() {
    static std::once_flag once;
    std::call_once(once, [] {
        legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
        defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
    });
    return legacyProvider != nullptr && defaultProvider != nullptr;
}
