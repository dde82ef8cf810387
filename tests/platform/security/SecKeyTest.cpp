/*
 * Checks key import and export on one 2048-bit RSA pair made once for the whole suite. The public
 * half written as PEM reads back as an equal key, and private keys read back from both PEM
 * encodings. Empty, truncated, mislabelled or wrong-kind input gives no key. privateKeyPEM writes
 * the private key through an OpenSSL memory BIO so the tests can feed it back in.
 */
#include "platform/security/SecKey.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <array>
#include <string>

#include "platform/security/SecKeyOpenSSL.h"

namespace {

// With traditional set, OpenSSL writes the RSA-specific block, otherwise the generic PKCS#8 one;
// no cipher is passed, so the text is unencrypted.
std::string privateKeyPEM(const SecKey& key, bool traditional) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (traditional) {
        PEM_write_bio_PrivateKey_traditional(bio, SecKeyGetEVPKey(key), nullptr, nullptr, 0, nullptr, nullptr);
    } else {
        PEM_write_bio_PrivateKey(bio, SecKeyGetEVPKey(key), nullptr, nullptr, 0, nullptr, nullptr);
    }
    char* text = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer, so the text is copied into the string
    // before BIO_free releases it.
    const long length = BIO_get_mem_data(bio, &text);
    std::string out(text, static_cast<std::size_t>(length));
    BIO_free(bio);
    return out;
}

class SecKeyTest : public ::testing::Test {
protected:
    // Made once and shared by every test in the suite, so tests must not change it;
    // TearDownTestSuite drops the reference.
    static void SetUpTestSuite() { pair_ = SecKey::generateRSAKeyPair(2048); }
    static void TearDownTestSuite() { pair_.reset(); }
    static std::shared_ptr<SecKey> pair_;
};
std::shared_ptr<SecKey> SecKeyTest::pair_;

}  // namespace

TEST_F(SecKeyTest, PublicKeyPEMReadsBackAsTheSameKey) {
    ASSERT_NE(pair_, nullptr);
    EXPECT_TRUE(pair_->isPrivate());
    EXPECT_TRUE(pair_->isRSA());
    // 2048 bits is 256 bytes.
    EXPECT_EQ(pair_->blockSize(), 256u);

    const std::string pem = pair_->publicKeyPEM();
    // rfind starting at position 0 only looks at the start, so this checks that the text begins
    // with the header.
    EXPECT_EQ(pem.rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
    // Text around the block, as in a hand-edited file, does not matter.
    auto read = SecKey::createWithPublicKeyPEM("server key, 2048 bits\n" + pem + "trailing notes\n");
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->isPrivate());
    EXPECT_TRUE(read->isEqual(*pair_->publicKey()));
    EXPECT_EQ(read->hash(), pair_->publicKey()->hash());
    EXPECT_EQ(read->subjectPublicKeyInfo(), pair_->subjectPublicKeyInfo());
    // A private key and its public half are different keys.
    EXPECT_FALSE(read->isEqual(*pair_));
    // A public key is its own public half: publicKey returns the same object.
    EXPECT_EQ(read->publicKey(), read);
}

TEST_F(SecKeyTest, PrivateKeysReadFromBothPEMForms) {
    for (bool traditional : {false, true}) {
        SCOPED_TRACE(traditional ? "RSA PRIVATE KEY" : "PRIVATE KEY");
        auto read = SecKey::createWithPrivateKeyPEM(privateKeyPEM(*pair_, traditional));
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->isPrivate());
        EXPECT_TRUE(read->isEqual(*pair_));
    }
}

TEST_F(SecKeyTest, MalformedOrWrongBlocksGiveNoKey) {
    std::string pem = pair_->publicKeyPEM();
    // Half the text with a proper end line added, so the block is framed correctly but its body is
    // cut off.
    std::string truncated = pem.substr(0, pem.size() / 2) + "\n-----END PUBLIC KEY-----\n";
    std::string pkcs1 = pem;  // the same bytes under the label of another structure
    // 16 and 14 are the lengths of the old labels, so exactly those words are swapped.
    pkcs1.replace(pkcs1.find("BEGIN PUBLIC KEY"), 16, "BEGIN RSA PUBLIC KEY");
    pkcs1.replace(pkcs1.find("END PUBLIC KEY"), 14, "END RSA PUBLIC KEY");
    struct Row {
        const char* name;
        std::string text;
    };
    const std::array<Row, 5> rows{{
        {"empty", ""},
        {"not PEM", "hello"},
        {"truncated", truncated},
        {"other label", pkcs1},
        {"private key where a public one is wanted", privateKeyPEM(*pair_, false)},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SecKey::createWithPublicKeyPEM(row.text), nullptr);
    }
    EXPECT_EQ(SecKey::createWithPrivateKeyPEM(pem), nullptr);

    NSData der = pair_->subjectPublicKeyInfo();
    // One stray byte after valid DER is enough to refuse it.
    der.appendBytes("x", 1);
    EXPECT_EQ(SecKey::createWithSubjectPublicKeyInfo(der), nullptr);
    EXPECT_EQ(SecKey::createWithSubjectPublicKeyInfo(NSData()), nullptr);
}
