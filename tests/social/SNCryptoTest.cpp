/*
 * Tests SNCrypto's key handling and message format. A master key is the base64 form of 17 bytes:
 * version byte 1, followed by key material. The encryption and MAC keys are HMAC-SHA256 of that
 * material over the four-byte counters 0,0,0,1 and 0,0,0,2. A sealed message decodes to a 49-byte
 * header, with the version at byte 0 and the IV at bytes 33 to 48, followed by AES ciphertext
 * padded to whole blocks. Decryption refuses changed bytes, other signed data, another key and
 * malformed framing.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/security/CommonCryptor.h"
#include "platform/security/CommonHMAC.h"
#include "social/SNCrypto.h"

namespace {

NSData bytesOf(const std::string& text) { return NSData::fromString(text); }

// One master key created during static initialisation and shared by the tests that need a fixed
// key.
const std::string kMasterKey = SNCrypto::makeMasterKey();

}  // namespace

// 17 bytes encode to 24 base64 characters (17 rounds up to 18, and 18 / 3 * 4 = 24). Two calls
// giving different keys shows the bytes are random, and byte 0 is the version 1.
TEST(SNCrypto, MasterKeyIsSeventeenRandomBytesStartingWithTheVersion) {
    std::string first = SNCrypto::makeMasterKey();
    std::string second = SNCrypto::makeMasterKey();
    EXPECT_EQ(first.size(), 24u);
    EXPECT_NE(first, second);
    auto decoded = SNCrypto::decodeBase64(first);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->length(), 17u);
    EXPECT_EQ(decoded->bytes()[0], 1);
}

// The material is the decoded key without its version byte. Both expected keys are recomputed here
// with CCHmac and compared; SHA-256 gives 32 bytes.
TEST(SNCrypto, KeysAreDerivedWithHMACOfTheKeyBytes) {
    auto crypto = SNCrypto::initWithMasterKey(kMasterKey);
    ASSERT_TRUE(crypto);
    auto decoded = *SNCrypto::decodeBase64(kMasterKey);
    NSData material(decoded.bytes() + 1, decoded.length() - 1);
    const uint8_t one[4] = {0, 0, 0, 1};
    const uint8_t two[4] = {0, 0, 0, 2};
    EXPECT_EQ(crypto->encryptionKeyData(), CCHmac(kCCHmacAlgSHA256, material, NSData(one, 4)));
    EXPECT_EQ(crypto->macKeyData(), CCHmac(kCCHmacAlgSHA256, material, NSData(two, 4)));
    EXPECT_EQ(crypto->encryptionKeyData().length(), 32u);
}

// Every row must give nullptr: the empty key, text that is not base64, version byte 2, a version
// byte followed by only nine key bytes, and non-ASCII text. The check after the loop shows that
// ten key bytes after the version are accepted.
TEST(SNCrypto, MalformedMasterKeysMakeNoCipher) {
    struct Case {
        const char* name;
        std::string key;
    };
    const std::array<Case, 5> cases = {{
        {"empty", ""},
        {"not base64", "not*base64"},
        {"wrong version byte", NSData(std::vector<uint8_t>(17, 2)).base64EncodedStringWithOptions()},
        {"too little key material", NSData(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).base64EncodedStringWithOptions()},
        {"non-ASCII", "AQID\xC3\xA9"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SNCrypto::initWithMasterKey(row.key), nullptr);
    }
    // Ten key bytes are enough.
    EXPECT_NE(SNCrypto::initWithMasterKey(
                  NSData(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}).base64EncodedStringWithOptions()),
              nullptr);
}

// The lengths straddle 16-byte block edges, and each byte is i * 7 + 3 truncated to 8 bits. The
// sealed size is 49 plus the padded length: 0 and 15 bytes give 49 + 16, 16 gives 49 + 32, and
// 1000 gives 49 + 1008.
TEST(SNCrypto, RoundTripsEveryLengthAroundABlock) {
    auto crypto = SNCrypto::initWithMasterKey(kMasterKey);
    ASSERT_TRUE(crypto);
    NSData signedData = bytesOf("bundle:123:bridge:share:20131219");
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 1000u}) {
        SCOPED_TRACE(length);
        NSData plain;
        for (std::size_t i = 0; i < length; ++i) {
            const uint8_t byte = static_cast<uint8_t>(i * 7 + 3);
            plain.appendBytes(&byte, 1);
        }
        auto sealed = crypto->encrypt(plain, signedData);
        ASSERT_TRUE(sealed);
        auto buffer = *SNCrypto::decodeBase64(*sealed);
        // Header, then the text padded up to the next whole block (a full one when already whole).
        EXPECT_EQ(buffer.length(), 49 + (length / 16 + 1) * 16);
        EXPECT_EQ(buffer.bytes()[0], 1);
        auto opened = crypto->decrypt(*sealed, signedData);
        ASSERT_TRUE(opened);
        EXPECT_EQ(*opened, plain);
    }
    // The same text twice gives two different messages (a fresh IV each time).
    EXPECT_NE(crypto->encrypt(bytesOf("same"), signedData), crypto->encrypt(bytesOf("same"), signedData));
}

// Decrypts the 32 ciphertext bytes by hand, using the derived key and the IV at offset 33 with
// options 0, which does no automatic unpadding. This shows a 16-byte text gets a whole extra
// padding block whose last byte is 16, with the text in the first 16 bytes.
TEST(SNCrypto, AWholeBlockIsPaddedWithAnotherWholeBlock) {
    auto crypto = SNCrypto::initWithMasterKey(kMasterKey);
    auto sealed = crypto->encrypt(bytesOf("0123456789abcdef"), NSData());
    ASSERT_TRUE(sealed);
    auto buffer = *SNCrypto::decodeBase64(*sealed);
    ASSERT_EQ(buffer.length(), 49u + 32u);
    NSData plain;
    ASSERT_EQ(CCCrypt(kCCDecrypt, kCCAlgorithmAES, 0, crypto->encryptionKeyData().bytes(), 32, buffer.bytes() + 33,
                      buffer.bytes() + 49, 32, plain),
              kCCSuccess);
    EXPECT_EQ(plain.bytes()[31], 16);
    EXPECT_EQ(plain.subdataWithRange(0, 16), bytesOf("0123456789abcdef"));
}

// Flipping the low bit of any byte from index 1 on must make decryption fail; byte 0, the version,
// is left alone here. Signed data that differs in one word or in its trailing date is refused as
// well.
TEST(SNCrypto, AnyAlteredByteOrOtherSignedDataIsRefused) {
    auto crypto = SNCrypto::initWithMasterKey(kMasterKey);
    NSData signedData = bytesOf("bundle:123:bridge:share:20131219");
    auto sealed = crypto->encrypt(bytesOf("access_token=secret&expires=1"), signedData);
    ASSERT_TRUE(sealed);
    const NSData buffer = *SNCrypto::decodeBase64(*sealed);
    for (std::size_t i = 1; i < buffer.length(); ++i) {
        SCOPED_TRACE(i);
        NSData altered = buffer;
        altered.mutableBytes()[i] ^= 0x01;
        EXPECT_FALSE(crypto->decrypt(altered.base64EncodedStringWithOptions(), signedData));
    }
    EXPECT_FALSE(crypto->decrypt(*sealed, bytesOf("bundle:123:bridge:ogshare:20131219")));
    EXPECT_FALSE(crypto->decrypt(*sealed, bytesOf("bundle:123:bridge:share:20130410")));
    // Another installation's key opens nothing.
    EXPECT_FALSE(SNCrypto::initWithMasterKey(SNCrypto::makeMasterKey())->decrypt(*sealed, signedData));
}

// Each framing error must be refused: text that is not base64, 48 bytes (one short of the header),
// ciphertext one byte short of whole blocks, version byte 2, and the empty string.
TEST(SNCrypto, MalformedMessagesAreRefused) {
    auto crypto = SNCrypto::initWithMasterKey(kMasterKey);
    auto sealed = *crypto->encrypt(bytesOf("payload"), NSData());
    NSData buffer = *SNCrypto::decodeBase64(sealed);
    NSData otherVersion = buffer;
    otherVersion.mutableBytes()[0] = 2;
    NSData ragged = buffer;
    ragged.setLength(buffer.length() - 1);
    struct Case {
        const char* name;
        std::string text;
    };
    const std::array<Case, 5> cases = {{
        {"not base64", "%%%"},
        {"shorter than the header", buffer.subdataWithRange(0, 48).base64EncodedStringWithOptions()},
        {"ciphertext not whole blocks", ragged.base64EncodedStringWithOptions()},
        {"other format version", otherVersion.base64EncodedStringWithOptions()},
        {"empty", ""},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(crypto->decrypt(row.text, NSData()));
    }
}

// Whitespace anywhere (space, tab, CR, LF, form feed) is ignored. A '-' or padding longer than two
// characters fails, and the empty string decodes to empty data rather than failing.
TEST(SNCrypto, Base64SkipsWhitespaceOnlyAndRefusesStrayPadding) {
    EXPECT_EQ(SNCrypto::decodeBase64(" QU\tJD\r\nRA==\f"), bytesOf("ABCD"));
    EXPECT_FALSE(SNCrypto::decodeBase64("QUJD-RA=="));
    EXPECT_FALSE(SNCrypto::decodeBase64("Q==="));
    EXPECT_EQ(SNCrypto::decodeBase64(""), NSData());
}

// Both separate keys must decode to exactly 32 bytes. A 16-byte encryption key or an undecodable
// MAC key gives nullptr, while two 32-byte keys round-trip a message.
TEST(SNCrypto, SeparateKeysMustBeThirtyTwoBytesEach) {
    std::string key = NSData(std::vector<uint8_t>(32, 7)).base64EncodedStringWithOptions();
    std::string shortKey = NSData(std::vector<uint8_t>(16, 7)).base64EncodedStringWithOptions();
    auto crypto = SNCrypto::initWithEncryptionKey(key, key);
    ASSERT_TRUE(crypto);
    EXPECT_EQ(crypto->decrypt(*crypto->encrypt(bytesOf("x"), NSData()), NSData()), bytesOf("x"));
    EXPECT_EQ(SNCrypto::initWithEncryptionKey(shortKey, key), nullptr);
    EXPECT_EQ(SNCrypto::initWithEncryptionKey(key, "!"), nullptr);
}
