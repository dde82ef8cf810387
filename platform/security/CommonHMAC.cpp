/*
 * Computes an HMAC with the library's one-shot HMAC call. An unknown algorithm raises
 * NSInvalidArgumentException, and a library failure raises NSInternalInconsistencyException.
 */
#include "platform/security/CommonHMAC.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "platform/foundation/NSException.h"
#include "platform/security/SecCryptoProviders.h"

NSData CCHmac(CCHmacAlgorithm algorithm, const void* key, std::size_t keyLength, const void* data,
              std::size_t dataLength) {
    SecLoadCryptoProviders();
    const EVP_MD* md = nullptr;
    // There is no default case, so a value outside the three cases leaves md null and raises.
    switch (algorithm) {
        case kCCHmacAlgSHA1: md = EVP_sha1(); break;
        case kCCHmacAlgMD5: md = EVP_md5(); break;
        case kCCHmacAlgSHA256: md = EVP_sha256(); break;
    }
    if (!md) NSException::raise(NSInvalidArgumentException, "CCHmac: unknown algorithm");
    // Stands in for an empty key or empty data, so no null pointer is passed.
    static const unsigned char nothing = 0;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLength = 0;
    if (!HMAC(md, keyLength ? key : &nothing, static_cast<int>(keyLength),
              dataLength ? static_cast<const unsigned char*>(data) : &nothing, dataLength, out, &outLength))
        NSException::raise(NSInternalInconsistencyException, "CCHmac failed");
    return NSData(out, outLength);
}
