#pragma once
// Keyed message authentication (HMAC) with SHA-1, MD5 or SHA-256.
//
// A pure function, safe from any thread; the result is the raw MAC (as long
// as the digest: 20, 16 or 32 bytes). Any key length is allowed, including
// an empty key.

#include <cstddef>
#include <cstdint>

#include "platform/foundation/NSData.h"

enum CCHmacAlgorithm : uint32_t {
    kCCHmacAlgSHA1 = 0,
    kCCHmacAlgMD5 = 1,
    kCCHmacAlgSHA256 = 2,
};

NSData CCHmac(CCHmacAlgorithm algorithm, const void* key, std::size_t keyLength, const void* data,
              std::size_t dataLength);

inline NSData CCHmac(CCHmacAlgorithm algorithm, const NSData& key, const NSData& data) {
    return CCHmac(algorithm, key.bytes(), key.length(), data.bytes(), data.length());
}
