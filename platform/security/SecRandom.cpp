/*
 * Fills the caller's buffer from the crypto library's generator and ignores the generator
 * argument.
 */
#include "platform/security/SecRandom.h"

#include <openssl/rand.h>

#include <climits>
#include <cstdint>

#include "platform/security/SecBase.h"
#include "platform/security/SecCryptoProviders.h"

int SecRandomCopyBytes(SecRandomRef, std::size_t count, void* bytes) {
    SecInitCryptoLibrary();
    auto* out = static_cast<unsigned char*>(bytes);
    while (count > 0) {
        // RAND_bytes takes an int count, so larger requests are split into chunks of at most
        // INT_MAX bytes. A count of zero writes nothing and succeeds.
        const int chunk = static_cast<int>(count > INT_MAX ? INT_MAX : count);
        if (RAND_bytes(out, chunk) != 1) return -1;
        out += chunk;
        count -= static_cast<std::size_t>(chunk);
    }
    return errSecSuccess;
}
