/*
 * Tests SecEnvelope, which seals data with an RSA public key and opens it with the private key,
 * and SecEnvelopeSealer, which seals in steps. The fixture makes two 2048-bit key pairs once for
 * the whole suite and releases them afterwards. The tests cover many lengths, a fresh session key
 * per seal, chunked sealing matching one call, only the recipient's private key recovering the
 * text, and refusing a non-RSA key.
 */
#include "platform/security/SecEnvelope.h"

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <array>
#include <string>

#include "platform/security/SecKey.h"
#include "platform/security/SecKeyOpenSSL.h"

namespace {

class SecEnvelopeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Created in SetUpTestSuite and shared by every test, so no test may change these keys.
        recipient_ = SecKey::generateRSAKeyPair(2048);
        stranger_ = SecKey::generateRSAKeyPair(2048);
    }
    static void TearDownTestSuite() {
        recipient_.reset();
        stranger_.reset();
    }
    static std::shared_ptr<SecKey> recipient_;
    static std::shared_ptr<SecKey> stranger_;
};
std::shared_ptr<SecKey> SecEnvelopeTest::recipient_;
std::shared_ptr<SecKey> SecEnvelopeTest::stranger_;

// Byte i holds (i × 31 + 7) mod 256, so 0 gives 7, 1 gives 38 and 9 gives 30. The varied bytes let
// a copy of the plain text in the ciphertext be noticed.
NSData patterned(std::size_t length) {
    NSData data;
    for (std::size_t i = 0; i < length; ++i) {
        const uint8_t b = static_cast<uint8_t>(i * 31 + 7);
        data.appendBytes(&b, 1);
    }
    return data;
}

}  // namespace

TEST_F(SecEnvelopeTest, SealedWithThePublicKeyOpensWithThePrivateKey) {
    // The key is read back from PEM, so sealing uses only the public half.
    auto publicKey = SecKey::createWithPublicKeyPEM(recipient_->publicKeyPEM());
    ASSERT_NE(publicKey, nullptr);
    for (std::size_t length : {0, 1, 2, 15, 16, 17, 255, 256, 1000, 2047, 2048, 100000}) {
        SCOPED_TRACE(length);
        const NSData plain = patterned(length);
        auto envelope = SecEnvelope::seal(*publicKey, plain);
        ASSERT_TRUE(envelope.has_value());
        // 256 bytes is the size of a 2048-bit RSA block, which holds the wrapped session key.
        EXPECT_EQ(envelope->encryptedKey.length(), 256u);
        EXPECT_TRUE(envelope->iv.empty());
        // The ciphertext is as long as the plain text, so the data itself gets no padding.
        EXPECT_EQ(envelope->ciphertext.length(), length);
        // A short ciphertext could equal the plain text by chance, so they are compared only above
        // 16 bytes.
        if (length > 16) {
            EXPECT_NE(envelope->ciphertext, plain);
        }
        auto opened = envelope->open(*recipient_);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(*opened, plain);
    }
}

TEST_F(SecEnvelopeTest, EverySealDrawsAFreshSessionKey) {
    const NSData plain = NSData::fromString("user\npassword\n/categories");
    auto first = SecEnvelope::seal(*recipient_, plain);
    auto second = SecEnvelope::seal(*recipient_, plain);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->encryptedKey, second->encryptedKey);
    EXPECT_NE(first->ciphertext, second->ciphertext);
}

TEST_F(SecEnvelopeTest, StepwiseSealingMatchesOneCall) {
    const NSData plain = patterned(3000);
    SecEnvelopeSealer sealer;
    EXPECT_FALSE(sealer.update(plain.bytes(), 10).has_value());  // nothing before begin
    auto key = sealer.begin(*recipient_);
    ASSERT_TRUE(key.has_value());
    NSData ciphertext;
    for (std::size_t at = 0; at < plain.length(); at += 700) {
        // 3000 bytes arrive as four chunks of 700 and a last one of 200.
        auto chunk = sealer.update(plain.bytes() + at, std::min<std::size_t>(700, plain.length() - at));
        ASSERT_TRUE(chunk.has_value());
        ciphertext.appendData(*chunk);
    }
    auto tail = sealer.finish();
    ASSERT_TRUE(tail.has_value());
    ciphertext.appendData(*tail);
    // A sealer can be finished once. A second finish gives nothing.
    EXPECT_FALSE(sealer.finish().has_value());

    // The wrapped key from begin, the sealer's IV and the joined chunks must open just like a
    // one-call seal.
    SecEnvelope envelope{*key, sealer.iv(), ciphertext};
    EXPECT_EQ(envelope.open(*recipient_), plain);
}

TEST_F(SecEnvelopeTest, OnlyTheRecipientsPrivateKeyRecoversTheText) {
    const NSData plain = NSData::fromString("the secret text");
    auto envelope = SecEnvelope::seal(*recipient_->publicKey(), plain);
    ASSERT_TRUE(envelope.has_value());
    // Another key either fails or yields other bytes, never the text.
    auto byStranger = envelope->open(*stranger_);
    EXPECT_TRUE(!byStranger.has_value() || *byStranger != plain);
    // A public key cannot open anything.
    EXPECT_FALSE(envelope->open(*recipient_->publicKey()).has_value());
}

TEST_F(SecEnvelopeTest, SealingNeedsAnRSAKey) {
    auto ecKey = SecKeyCreateWithEVPKey(EVP_EC_gen("P-256"), true);
    ASSERT_NE(ecKey, nullptr);
    // An EC key pair, made through OpenSSL and wrapped as a SecKey, is refused by seal because it
    // is not RSA.
    EXPECT_FALSE(SecEnvelope::seal(*ecKey->publicKey(), NSData::fromString("x")).has_value());
}
