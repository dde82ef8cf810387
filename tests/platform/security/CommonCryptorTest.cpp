/*
 * Tests CCCrypt for AES in ECB and CBC modes and for RC4. Fixed vectors must encrypt and decrypt
 * both ways, and PKCS7 padding must round-trip every length from 0 to 33. A missing IV must act as
 * zeros. Each kind of misuse must return its own status and leave the output empty. The helper hex
 * turns text into bytes, and crypt wraps CCCrypt over NSData.
 */
#include "platform/security/CommonCryptor.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/security/CommonDigest.h"

namespace {

// Reads two hex digits per byte. An odd trailing digit is ignored because the loop needs i + 1 <
// size, so "abc" gives one byte, 0xab.
NSData hex(const std::string& text) {
    NSData out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const uint8_t b = static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16));
        out.appendBytes(&b, 1);
    }
    return out;
}

// Passes a null IV pointer when none is given, so callers can exercise CCCrypt's no-IV path. The
// result goes into out.
CCCryptorStatus crypt(CCOperation op, CCAlgorithm algorithm, CCOptions options, const NSData& key,
                      const NSData* iv, const NSData& in, NSData& out) {
    return CCCrypt(op, algorithm, options, key.bytes(), key.length(), iv ? iv->bytes() : nullptr, in.bytes(),
                   in.length(), out);
}

}  // namespace

TEST(CommonCryptor, MatchesPublishedVectors) {
    struct Row {
        const char* name;
        CCAlgorithm algorithm;
        CCOptions options;
        const char* key;
        const char* iv;  // nullptr: none given
        const char* plain;
        const char* cipher;
    };
    const std::array<Row, 5> rows{{
        {"aes-128 single block", kCCAlgorithmAES, kCCOptionECBMode, "000102030405060708090a0b0c0d0e0f", nullptr,
         "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"aes-256 single block", kCCAlgorithmAES, kCCOptionECBMode,
         "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", nullptr,
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
        {"aes-128 cbc", kCCAlgorithmAES, 0, "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
         "6bc1bee22e409f96e93d7e117393172a", "7649abac8119b246cee98e9b12e9197d"},
        {"rc4, three-byte key", kCCAlgorithmRC4, 0, "4b6579" /* Key */, nullptr, "506c61696e74657874" /* Plaintext */,
         "bbf316e8d940af0ad3"},
        {"rc4, six-byte key", kCCAlgorithmRC4, 0, "536563726574" /* Secret */, nullptr,
         "41747461636b206174206461776e" /* Attack at dawn */, "45a01f645fc35b383552544b9bf5"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const NSData iv = row.iv ? hex(row.iv) : NSData();
        NSData out;
        // A row without an IV passes null rather than an empty buffer.
        ASSERT_EQ(crypt(kCCEncrypt, row.algorithm, row.options, hex(row.key), row.iv ? &iv : nullptr,
                        hex(row.plain), out),
                  kCCSuccess);
        EXPECT_EQ(CCHexString(out), row.cipher);
        // Decryption reuses out, so the check that the plain text comes back also relies on out
        // being replaced rather than appended to.
        ASSERT_EQ(crypt(kCCDecrypt, row.algorithm, row.options, hex(row.key), row.iv ? &iv : nullptr,
                        hex(row.cipher), out),
                  kCCSuccess);
        EXPECT_EQ(CCHexString(out), row.plain);
    }
}

TEST(CommonCryptor, PaddedAESRoundTripsEveryLengthAroundTheBlock) {
    const NSData key = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const NSData iv = hex("000102030405060708090a0b0c0d0e0f");
    // Without kCCOptionECBMode the cipher runs in CBC, so the two values cover both modes.
    for (CCOptions mode : {CCOptions(0), kCCOptionECBMode}) {
        // Lengths 0 to 33 cover empty input and one short of, exactly on and one past both the 16
        // and 32 byte boundaries.
        for (std::size_t length = 0; length <= 33; ++length) {
            SCOPED_TRACE(std::to_string(length) + (mode ? " ecb" : " cbc"));
            // Every byte holds the length, so length 5 gives five bytes of value 5.
            NSData plain(std::vector<uint8_t>(length, static_cast<uint8_t>(length)));
            NSData sealed;
            NSData opened;
            // For example, 15 bytes seal to 16, and 16 bytes seal to 32 because a whole padding
            // block is added.
            ASSERT_EQ(crypt(kCCEncrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding | mode, key, &iv, plain, sealed),
                      kCCSuccess);
            // PKCS#7 always adds 1 to 16 bytes.
            EXPECT_EQ(sealed.length(), (length / 16 + 1) * 16);
            ASSERT_EQ(crypt(kCCDecrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding | mode, key, &iv, sealed, opened),
                      kCCSuccess);
            EXPECT_EQ(opened, plain);
        }
    }
}

// With no IV, CBC encryption must match encryption with a 16-byte IV of zeros.
TEST(CommonCryptor, CBCWithoutAnIVUsesZeros) {
    const NSData key = hex("2b7e151628aed2a6abf7158809cf4f3c");
    const NSData zeros(std::vector<uint8_t>(16, 0));
    // Exactly one block long, so the calls need no padding option.
    const NSData plain = NSData::fromString("sixteen byte msg");
    NSData withZeros;
    NSData withNone;
    ASSERT_EQ(crypt(kCCEncrypt, kCCAlgorithmAES, 0, key, &zeros, plain, withZeros), kCCSuccess);
    ASSERT_EQ(crypt(kCCEncrypt, kCCAlgorithmAES, 0, key, nullptr, plain, withNone), kCCSuccess);
    EXPECT_EQ(withNone, withZeros);
}

TEST(CommonCryptor, RejectsMisuseWithTheRightStatus) {
    const NSData key16(std::vector<uint8_t>(16, 1));
    const NSData key15(std::vector<uint8_t>(15, 1));
    const NSData fifteen(std::vector<uint8_t>(15, 2));
    const NSData sixteen(std::vector<uint8_t>(16, 2));
    NSData sealed;
    ASSERT_EQ(crypt(kCCEncrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding, key16, nullptr, sixteen, sealed),
              kCCSuccess);
    NSData corrupt = sealed;
    corrupt.mutableBytes()[corrupt.length() - 1] ^= 0x55;  // breaks the padding of the last block

    struct Row {
        const char* name;
        CCOperation op;
        CCAlgorithm algorithm;
        CCOptions options;
        // The rows hold references, so the NSData they name must outlive the array. All of them
        // are declared above it.
        const NSData& key;
        const NSData& in;
        CCCryptorStatus expected;
    };
    const NSData empty;
    // Each row expects its own status. Bad key sizes, unknown algorithms and unknown options give
    // kCCParamError. Input that is not a whole block without padding gives kCCAlignmentError, and
    // broken padding gives kCCDecodeError.
    const std::array<Row, 7> rows{{
        {"aes key of 15 bytes", kCCEncrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding, key15, sixteen, kCCParamError},
        {"unpadded partial block", kCCEncrypt, kCCAlgorithmAES, 0, key16, fifteen, kCCAlignmentError},
        {"ciphertext of partial block", kCCDecrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding, key16, fifteen,
         kCCAlignmentError},
        {"padding wrong", kCCDecrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding, key16, corrupt, kCCDecodeError},
        {"unknown algorithm", kCCEncrypt, CCAlgorithm(2), 0, key16, sixteen, kCCParamError},
        {"unknown option", kCCEncrypt, kCCAlgorithmAES, 0x100, key16, sixteen, kCCParamError},
        {"rc4 without key", kCCEncrypt, kCCAlgorithmRC4, 0, empty, sixteen, kCCParamError},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The output starts non-empty, which shows that a failing call clears it rather than
        // leaving earlier bytes.
        NSData out = NSData::fromString("stale");
        EXPECT_EQ(crypt(row.op, row.algorithm, row.options, row.key, nullptr, row.in, out), row.expected);
        EXPECT_TRUE(out.empty());
    }
}
