#pragma once
// Message digests: MD5, SHA-1 and SHA-256 of a byte range.
//
// Pure functions, safe from any thread. Each returns the raw digest bytes
// (16, 20 or 32 of them); CCHexString renders them as the lowercase
// hexadecimal text ("%02x" per byte) that callers print and compare.

#include <cstddef>
#include <string>

#include "platform/foundation/NSData.h"

inline constexpr std::size_t CC_MD5_DIGEST_LENGTH = 16;
inline constexpr std::size_t CC_SHA1_DIGEST_LENGTH = 20;
inline constexpr std::size_t CC_SHA256_DIGEST_LENGTH = 32;

NSData CC_MD5(const void* bytes, std::size_t length);
NSData CC_SHA1(const void* bytes, std::size_t length);
NSData CC_SHA256(const void* bytes, std::size_t length);

inline NSData CC_MD5(const NSData& data) { return CC_MD5(data.bytes(), data.length()); }
inline NSData CC_SHA1(const NSData& data) { return CC_SHA1(data.bytes(), data.length()); }
inline NSData CC_SHA256(const NSData& data) { return CC_SHA256(data.bytes(), data.length()); }

// "0a1b..." : two lowercase hexadecimal digits per byte, in order.
std::string CCHexString(const NSData& bytes);
