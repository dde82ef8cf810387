/*
 * Tests SecCertificate on identities made by makeTestIdentity. DER bytes must read back as an
 * equal certificate, and input that is not exactly one certificate is refused. Other tests cover
 * how the subject summary is chosen, the public key, and reading several certificates from PEM
 * text. pemOf uses OpenSSL to write a certificate as PEM for that last test.
 */
#include "platform/security/SecCertificate.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <array>

#include "platform/security/SecKey.h"
#include "platform/security/SecTrustOpenSSL.h"
#include "tests/platform/security/TestCertificates.h"

namespace {

// The certificate is written into a memory BIO and its text copied out before BIO_free. The
// pointer from BIO_get_mem_data points into the BIO.
std::string pemOf(const SecCertificate& certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, SecCertificateGetX509(certificate));
    char* text = nullptr;
    const long length = BIO_get_mem_data(bio, &text);
    std::string out(text, static_cast<std::size_t>(length));
    BIO_free(bio);
    return out;
}

}  // namespace

TEST(SecCertificate, DERBytesReadBackAsAnEqualCertificate) {
    const auto identity = makeTestIdentity({"www.example.test", {"www.example.test"}});
    const NSData der = identity.certificate->data();
    ASSERT_FALSE(der.empty());
    auto read = SecCertificate::createWithData(der);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isEqual(*identity.certificate));
    EXPECT_EQ(read->hash(), identity.certificate->hash());
    EXPECT_EQ(read->data(), der);

    const auto other = makeTestIdentity({"www.example.test", {"www.example.test"}});
    // A fresh identity with the same names still differs, so equality is not decided by the
    // subject alone.
    EXPECT_FALSE(other.certificate->isEqual(*identity.certificate));
}

TEST(SecCertificate, BytesThatAreNotOneCertificateGiveNone) {
    const NSData der = makeTestIdentity({"a.test"}).certificate->data();
    NSData trailing = der;
    // One extra zero byte after valid DER makes the whole input invalid. The bytes must be exactly
    // one certificate.
    trailing.appendBytes("\0", 1);
    struct Row {
        const char* name;
        NSData bytes;
    };
    const std::array<Row, 4> rows{{
        {"empty", NSData()},
        {"text", NSData::fromString("not a certificate")},
        {"truncated", der.subdataWithRange(0, der.length() - 1)},
        {"trailing byte", trailing},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SecCertificate::createWithData(row.bytes), nullptr);
    }
}

TEST(SecCertificate, SummaryIsTheCommonNameElseTheFirstDNSName) {
    EXPECT_EQ(makeTestIdentity({"Example Server", {"a.example.test"}}).certificate->subjectSummary(),
              "Example Server");
    EXPECT_EQ(makeTestIdentity({"", {"a.example.test", "b.example.test"}}).certificate->subjectSummary(),
              "a.example.test");
    // With neither a common name nor a DNS name, the summary is empty even though the certificate
    // has another entry.
    EXPECT_EQ(makeTestIdentity({"", {}, {"127.0.0.1"}}).certificate->subjectSummary(), "");
}

TEST(SecCertificate, PublicKeyIsTheSubjectsKey) {
    const auto identity = makeTestIdentity({"k.test"});
    auto key = identity.certificate->publicKey();
    ASSERT_NE(key, nullptr);
    EXPECT_FALSE(key->isPrivate());
    // The certificate's key must equal the public half of the identity's own key.
    EXPECT_TRUE(key->isEqual(*identity.key->publicKey()));
}

TEST(SecCertificate, ReadsEveryCertificateOfAPEMText) {
    const auto first = makeTestIdentity({"one.test"});
    const auto second = makeTestIdentity({"two.test"});
    const auto read =
        SecCertificate::certificatesWithPEM("chain:\n" + pemOf(*first.certificate) + pemOf(*second.certificate));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(read[0]->isEqual(*first.certificate));
    EXPECT_TRUE(read[1]->isEqual(*second.certificate));
    EXPECT_TRUE(SecCertificate::certificatesWithPEM("nothing here").empty());
}
