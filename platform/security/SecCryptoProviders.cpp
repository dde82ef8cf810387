#include "platform/security/SecCryptoProviders.h"

#include <openssl/provider.h>

#include <mutex>

bool SecLoadCryptoProviders() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        // The providers stay loaded for the life of the process.
        OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
        loaded = legacy != nullptr && standard != nullptr;
    });
    return loaded;
}
