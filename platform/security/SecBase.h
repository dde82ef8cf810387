#pragma once
// Status codes of the security services, as the platform numbered them.
//
// Keychain and trust calls return an OSStatus: errSecSuccess (0) or one of
// the negative codes below. Callers compare with these names; the numbers are
// the platform's and pass through unchanged to error values.

#include <cstdint>

using OSStatus = int32_t;

inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecUnimplemented = -4;          // the operation or item class is not supported
inline constexpr OSStatus errSecIO = -36;                    // the store failed to read or write
inline constexpr OSStatus errSecParam = -50;                 // a missing or malformed argument
inline constexpr OSStatus errSecAllocate = -108;             // out of memory
inline constexpr OSStatus errSecNotAvailable = -25291;       // no keychain store can be reached
inline constexpr OSStatus errSecDuplicateItem = -25299;      // an item with the same identity exists
inline constexpr OSStatus errSecItemNotFound = -25300;       // no item matches
inline constexpr OSStatus errSecInteractionNotAllowed = -25308;  // the store is locked and cannot ask to unlock
inline constexpr OSStatus errSecDecode = -26275;             // data could not be decoded
