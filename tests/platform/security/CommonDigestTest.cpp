/*
 * Tests the MD5, SHA-1 and SHA-256 functions against fixed digests of empty, short and longer
 * input, and checks CCHexString's formatting. A null pointer with zero length must still yield a
 * digest of full length.
 */
#include "platform/security/CommonDigest.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

NSData bytes(const std::string& text) { return NSData::fromString(text); }

}  // namespace

TEST(CommonDigest, MatchesPublishedDigests) {
    struct Row {
        const char* name;
        // A pointer to the function taking NSData, so each name picks that overload of CC_MD5,
        // CC_SHA1 or CC_SHA256.
        NSData (*digest)(const NSData&);
        std::string input;
        const char* hex;
    };
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    const std::array<Row, 8> rows{{
        {"md5 of nothing", CC_MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5 of abc", CC_MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5 of the fox", CC_MD5, fox, "9e107d9d372bb6826bd81d3542a419d6"},
        {"sha1 of nothing", CC_SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"sha1 of abc", CC_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha1 of the fox", CC_SHA1, fox, "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
        {"sha256 of nothing", CC_SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"sha256 of abc", CC_SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CCHexString(row.digest(bytes(row.input))), row.hex);
    }
    // Hashing nothing through the pointer form still returns the full digest length, as for empty
    // data.
    EXPECT_EQ(CC_MD5(nullptr, 0).length(), CC_MD5_DIGEST_LENGTH);
    EXPECT_EQ(CC_SHA1(nullptr, 0).length(), CC_SHA1_DIGEST_LENGTH);
    EXPECT_EQ(CC_SHA256(nullptr, 0).length(), CC_SHA256_DIGEST_LENGTH);
}

TEST(CommonDigest, HexStringIsLowercaseTwoDigitsPerByte) {
    const uint8_t raw[] = {0x00, 0x0a, 0xff, 0x10};
    // Each byte becomes two lowercase digits, and a leading zero is kept, so 0x0a gives "0a".
    // Empty data gives an empty string.
    EXPECT_EQ(CCHexString(NSData(raw, sizeof raw)), "000aff10");
    EXPECT_EQ(CCHexString(NSData()), "");
}
