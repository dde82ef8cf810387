/*
 * Tests CCHmac for MD5, SHA-1 and SHA-256 against fixed values. The cases include a key longer
 * than a block and an empty key with empty data. Results are compared as lowercase hex.
 */
#include "platform/security/CommonHMAC.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/security/CommonDigest.h"

namespace {

NSData bytes(const std::string& text) { return NSData::fromString(text); }

}  // namespace

TEST(CommonHMAC, MatchesPublishedValues) {
    struct Row {
        const char* name;
        CCHmacAlgorithm algorithm;
        NSData key;
        std::string data;
        const char* hex;
    };
    const std::string jefe = "what do ya want for nothing?";
    // 80 bytes is more than the 64-byte block of these hashes. HMAC hashes such a key first, so
    // this row takes that path.
    const NSData longKey(std::vector<uint8_t>(80, 0xaa));
    const std::array<Row, 7> rows{{
        {"md5", kCCHmacAlgMD5, bytes("Jefe"), jefe, "750c783e6ab0b503eaa86e310a5db738"},
        {"sha1", kCCHmacAlgSHA1, bytes("Jefe"), jefe, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {"sha256", kCCHmacAlgSHA256, bytes("Jefe"), jefe,
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"sha1, key longer than a block", kCCHmacAlgSHA1, longKey,
         "Test Using Larger Than Block-Size Key - Hash Key First", "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {"sha1, empty key and data", kCCHmacAlgSHA1, NSData(), "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
        {"md5, empty key and data", kCCHmacAlgMD5, NSData(), "", "74e6f7298a9c2d168935f58c001bad88"},
        {"sha256, empty key and data", kCCHmacAlgSHA256, NSData(), "",
         "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The key is used as raw bytes, while the data is taken from the row's text.
        EXPECT_EQ(CCHexString(CCHmac(row.algorithm, row.key, bytes(row.data))), row.hex);
    }
}
