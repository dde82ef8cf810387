/*
 * Tests the token encrypter. A text of at most 2048 bytes is sealed with a fresh session key under
 * the RSA public key read from a PEM file, and the token is the base64 of the encrypted key and of
 * the cipher text, joined by a colon. TestServerKey writes the matching public key under a
 * temporary home and opens tokens with its private key, so each test can check the text that comes
 * back. The key file is read again for every token, and a missing or unusable key gives no token.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "common/QDEncrypter.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSException.h"
#include "platform/security/SecEnvelope.h"
#include "platform/security/SecKey.h"
#include "tests/common/TestServerKey.h"
#include "tests/support/TemporaryHome.h"

namespace {

// A public key for an algorithm other than RSA, used to check that such a key yields no envelope
// key.
constexpr const char* kECPublicKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEutKckYNGgT0YtImxxaynMn1FjqGm\n"
    "Po57RS2rl+g/zLSesM4vLlQ1v+SVyPWyvqjuBkmObR9MChkEtJSrvgrL/A==\n"
    "-----END PUBLIC KEY-----\n";

}  // namespace

class QDEncrypterTest : public ::testing::Test {
protected:
    void SetUp() override { keyPath_ = TestServerKey::writePublicKey(home_.path()); }

    std::string write(const std::string& name, const std::string& contents) {
        const auto path = (std::filesystem::path(home_.path()) / name).string();
        std::ofstream(path) << contents;
        return path;
    }

    static OpenedToken open(const std::string& token) { return TestServerKey::open(token); }

    TemporaryHome home_;
    std::string keyPath_;
};

TEST_F(QDEncrypterTest, TokenIsTheSessionKeyAndTheCipherTextInBase64JoinedByAColon) {
    QDEncrypter encrypter(keyPath_);
    const std::string text = "ann\nsecret\n/categories";
    auto token = encrypter.encryptString(text);
    ASSERT_TRUE(token);
    // The token must be a single line, so no base64 line break may reach it.
    EXPECT_EQ(token->find_first_of("\r\n"), std::string::npos);
    const auto opened = open(*token);
    EXPECT_EQ(opened.encryptedKey.length(), 256u);  // the RSA modulus of a 2048-bit key
    // The cipher text is exactly as long as the text, so the session cipher adds no padding.
    EXPECT_EQ(opened.cipherText.length(), text.size());
    EXPECT_EQ(opened.text, text);
}

TEST_F(QDEncrypterTest, EveryTokenDrawsAFreshSessionKey) {
    QDEncrypter encrypter(keyPath_);
    auto first = encrypter.encryptString("same text");
    auto second = encrypter.encryptString("same text");
    ASSERT_TRUE(first && second);
    // The two tokens differ in their cipher text too, not only in the sealed key, because a new
    // session key is drawn each time.
    EXPECT_NE(*first, *second);
    EXPECT_NE(open(*first).cipherText, open(*second).cipherText);
    EXPECT_EQ(open(*second).text, "same text");
}

TEST_F(QDEncrypterTest, SealsAtMostTwoThousandFortyEightBytes) {
    struct Row {
        const char* name;
        std::string text;
        bool sealed;
    };
    // The limit counts bytes, not letters. 1024 two-byte letters make 2048 bytes and are sealed,
    // while 2047 ASCII bytes plus one two-byte letter make 2049 and are refused.
    const std::array<Row, 5> rows{{
        {"empty text", "", true},
        {"2048 bytes", std::string(2048, 'a'), true},
        {"2049 bytes", std::string(2049, 'a'), false},
        {"2048 bytes of two-byte letters", [] {
             std::string s;
             for (int i = 0; i < 1024; ++i) s += "\xc3\xa9";
             return s;
         }(),
         true},
        {"2049 bytes ending in a two-byte letter", std::string(2047, 'a') + "\xc3\xa9", false},
    }};
    QDEncrypter encrypter(keyPath_);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto token = encrypter.encryptString(row.text);
        ASSERT_EQ(token.has_value(), row.sealed);
        if (token) {
            EXPECT_EQ(open(*token).text, row.text);
        }
    }
}

TEST_F(QDEncrypterTest, CredentialsAreSealedAsThreeLinesWithTheSlashedPath) {
    QDEncrypter encrypter(keyPath_);
    auto token = encrypter.encryptUsername("ann", "p4ss word", "categories");
    ASSERT_TRUE(token);
    EXPECT_EQ(open(*token).text, "ann\np4ss word\n/categories");

    auto empty = encrypter.encryptUsername("", "", "cards/all/all-time/by-date/1?cats_included=Food");
    ASSERT_TRUE(empty);
    EXPECT_EQ(open(*empty).text, "\n\n/cards/all/all-time/by-date/1?cats_included=Food");
}

TEST_F(QDEncrypterTest, NoUsableKeyGivesNoToken) {
    struct Row {
        const char* name;
        std::string path;
    };
    const std::array<Row, 5> rows{{
        {"missing file", (std::filesystem::path(home_.path()) / "absent.pem").string()},
        {"empty file", write("empty.pem", "")},
        {"no public key block", write("private.pem", TestServerKey::privateKey()->publicKeyPEM().substr(30))},
        {"a key that is not RSA", write("ec.pem", kECPublicKey)},
        {"a folder", home_.path()},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDEncrypter encrypter(row.path);
        EXPECT_EQ(encrypter.getEnvelopeKey(), nullptr);
        EXPECT_EQ(encrypter.encryptString("text"), std::nullopt);
        EXPECT_EQ(encrypter.encryptUsername("ann", "secret", "profile"), std::nullopt);
    }
}

TEST_F(QDEncrypterTest, ReadsTheKeyFileAfreshForEveryToken) {
    QDEncrypter encrypter(keyPath_);
    ASSERT_TRUE(encrypter.encryptString("text"));
    std::filesystem::remove(keyPath_);
    EXPECT_EQ(encrypter.encryptString("text"), std::nullopt);

    // A 1024-bit key written to the same public.pem path is picked up by the existing encrypter.
    // Its 128-byte modulus shows the new key was used.
    auto otherKey = SecKey::generateRSAKeyPair(1024);
    write("public.pem", otherKey->publicKeyPEM());
    auto token = encrypter.encryptString("text");
    ASSERT_TRUE(token);
    EXPECT_EQ(open(*token).encryptedKey.length(), 128u);
}

TEST_F(QDEncrypterTest, StepsReportTheirOwnLimits) {
    // One-line base64: 54 bytes fill exactly one wrapped line, whose line end is dropped.
    auto line = QDEncrypter::base64Encode(NSData(std::vector<uint8_t>(54, 0xAB)));
    ASSERT_TRUE(line);
    // 54 bytes are 18 groups of three, giving 72 characters. 2048 bytes make 683 groups with the
    // last padded, giving 2732 characters. 2049 bytes are over the limit and give nothing.
    EXPECT_EQ(line->size(), 72u);
    EXPECT_EQ(line->find_first_of("\r\n"), std::string::npos);
    auto longer = QDEncrypter::base64Encode(NSData(std::vector<uint8_t>(2048, 1)));
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->size(), 2732u);
    EXPECT_EQ(QDEncrypter::base64Encode(NSData(std::vector<uint8_t>(2049, 1))), std::nullopt);

    // Each part is the base64 of its bytes, the first before the colon. "ab" pads to four
    // characters and "abc" fills four exactly. A part over 2048 bytes makes the whole result
    // nullopt.
    EXPECT_EQ(QDEncrypter::assembleEnvelope(NSData::fromString("ab"), NSData::fromString("abc")), "YWI=:YWJj");
    EXPECT_EQ(QDEncrypter::assembleEnvelope(NSData(std::vector<uint8_t>(2049, 1)), NSData::fromString("abc")),
              std::nullopt);

    // Encrypting before the envelope is started fails rather than sealing with no key.
    SecEnvelopeSealer context;
    EXPECT_EQ(QDEncrypter::encryptInput("text", context), std::nullopt);
}

TEST_F(QDEncrypterTest, SharedInstanceIsMadeOnceByTheFirstPathAndRequiredFirst) {
    QDEncrypter::resetSharedInstanceForTesting();
    // The shared instance must first be made with a key path; asking for it before that throws.
    EXPECT_THROW(QDEncrypter::sharedInstance(), NSException);

    auto first = QDEncrypter::sharedInstanceWithPublicKeyPath("/keys/first.pem");
    auto second = QDEncrypter::sharedInstanceWithPublicKeyPath("/keys/second.pem");
    EXPECT_EQ(first, second);
    // A later path is ignored, because the first call fixes the shared instance and its path.
    EXPECT_EQ(second->publicKeyPath(), "/keys/first.pem");
    EXPECT_EQ(QDEncrypter::sharedInstance(), first);
    // Resetting at the end keeps this shared instance from reaching other tests.
    QDEncrypter::resetSharedInstanceForTesting();
}
