#include "platform/security/SecCryptoProviders.h"

#include <openssl/crypto.h>
#include <openssl/provider.h>

#include <mutex>

namespace {

// Held for the life of the process; kept here so they stay reachable.
OSSL_PROVIDER* legacyProvider = nullptr;
OSSL_PROVIDER* defaultProvider = nullptr;

}  // namespace

void SecInitCryptoLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); });
}

bool SecLoadCryptoProviders() {
    SecInitCryptoLibrary();
    static std::once_flag once;
    std::call_once(once, [] {
        legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
        defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
    });
    return legacyProvider != nullptr && defaultProvider != nullptr;
}
