#pragma once
// Symmetric ciphers in one call: AES (128-, 192- or 256-bit key, chosen by the
// key length) in CBC or ECB mode with optional PKCS#7 padding, and RC4.
//
// A pure function, safe from any thread. The result goes to `dataOut`, which
// is replaced (and left empty on failure); the status says what went wrong.
// CBC without an IV uses sixteen zero bytes, as the platform did. Without
// padding, AES input must be a whole number of 16-byte blocks.

#include <cstddef>
#include <cstdint>

#include "platform/foundation/NSData.h"

using CCCryptorStatus = int32_t;
inline constexpr CCCryptorStatus kCCSuccess = 0;
inline constexpr CCCryptorStatus kCCParamError = -4300;      // bad key length, option or argument
inline constexpr CCCryptorStatus kCCMemoryFailure = -4302;
inline constexpr CCCryptorStatus kCCAlignmentError = -4303;  // unpadded input not a multiple of the block
inline constexpr CCCryptorStatus kCCDecodeError = -4304;     // padding wrong on decryption
inline constexpr CCCryptorStatus kCCUnimplemented = -4305;   // algorithm not available

enum CCOperation : uint32_t { kCCEncrypt = 0, kCCDecrypt = 1 };

enum CCAlgorithm : uint32_t {
    kCCAlgorithmAES128 = 0,  // AES with any of its key sizes, despite the name
    kCCAlgorithmAES = 0,
    kCCAlgorithmRC4 = 4,
};

using CCOptions = uint32_t;
inline constexpr CCOptions kCCOptionPKCS7Padding = 0x0001;
inline constexpr CCOptions kCCOptionECBMode = 0x0002;

inline constexpr std::size_t kCCKeySizeAES128 = 16;
inline constexpr std::size_t kCCKeySizeAES192 = 24;
inline constexpr std::size_t kCCKeySizeAES256 = 32;
inline constexpr std::size_t kCCBlockSizeAES128 = 16;
inline constexpr std::size_t kCCKeySizeMinRC4 = 1;
inline constexpr std::size_t kCCKeySizeMaxRC4 = 512;

// `iv` is read only for AES in CBC mode (16 bytes, or nullptr for zeros).
CCCryptorStatus CCCrypt(CCOperation op, CCAlgorithm algorithm, CCOptions options, const void* key,
                        std::size_t keyLength, const void* iv, const void* dataIn, std::size_t dataInLength,
                        NSData& dataOut);
