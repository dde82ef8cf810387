/*
 * Computes MD5, SHA-1 and SHA-256 digests, each with one EVP_Digest call in a shared helper.
 * CCHexString renders any bytes as lowercase hex.
 */
#include "platform/security/CommonDigest.h"

#include <openssl/evp.h>

#include "platform/foundation/NSException.h"
#include "platform/security/SecCryptoProviders.h"

namespace {

NSData digest(const EVP_MD* algorithm, const void* bytes, std::size_t length) {
    SecLoadCryptoProviders();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLength = 0;
    // Empty input gets a valid dummy pointer, so the library never receives null.
    static const unsigned char nothing = 0;
    // A digest only fails when the library itself is broken; that is no
    // result a caller could act on, so it raises.
    if (EVP_Digest(length ? bytes : &nothing, length, out, &outLength, algorithm, nullptr) != 1)
        NSException::raise(NSInternalInconsistencyException, "message digest failed");
    // outLength is the digest's size, 16, 20 or 32 bytes, copied out of the stack buffer.
    return NSData(out, outLength);
}

}  // namespace

NSData CC_MD5(const void* bytes, std::size_t length) { return digest(EVP_md5(), bytes, length); }
NSData CC_SHA1(const void* bytes, std::size_t length) { return digest(EVP_sha1(), bytes, length); }
NSData CC_SHA256(const void* bytes, std::size_t length) { return digest(EVP_sha256(), bytes, length); }

// Each byte becomes its high nibble then its low nibble; 0x3c gives digits[3] then digits[12],
// "3c".
std::string CCHexString(const NSData& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.length() * 2);
    for (uint8_t b : bytes.vector()) {
        out += digits[b >> 4];
        out += digits[b & 0x0f];
    }
    return out;
}
