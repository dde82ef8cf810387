/*
 * Tests a server trust policy that decides whether to accept a TLS server trust. It decides from a
 * pinning mode, a set of pinned certificates, and flags for invalid certificates, chain checks and
 * domain checks. The suite makes its certificates once and builds each trust the way a handshake
 * with "localhost" would present it, anchored only at the test authority, so the platform accepts
 * exactly the unexpired leaf that the authority signed. The tests show that mode None defers to
 * the platform, or skips it when invalid certificates are allowed, and that pinning only narrows
 * what the platform accepts. They also show that public keys are derived again whenever the pinned
 * certificates change.
 */
#include "networking/http/NKSecurityPolicy.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/security/SecPolicy.h"
#include "platform/security/SecTrust.h"
#include "tests/platform/security/TestCertificates.h"
#include "tests/support/TemporaryHome.h"

namespace {

// A certificate authority, a leaf for "localhost" signed by it, an expired
// leaf, and a self-signed leaf, made once per test program.
class NKSecurityPolicyTest : public ::testing::Test {
protected:
    // The identities live on the heap behind static pointers so they last across every test of the
    // suite; TearDownTestSuite frees them once.
    static void SetUpTestSuite() {
        authority = new TestIdentity(makeTestIdentity({.commonName = "Test CA", .isCA = true}));
        leaf = new TestIdentity(makeTestIdentity({.commonName = "localhost", .dnsNames = {"localhost"}}, authority));
        // Valid from ten days ago until yesterday, so the platform refuses it as expired even
        // though its issuer is the anchor.
        expired = new TestIdentity(makeTestIdentity(
            {.commonName = "localhost", .dnsNames = {"localhost"}, .notBeforeDays = -10, .notAfterDays = -1},
            authority));
        // No issuer is passed, so this leaf signs itself and never chains to the anchor.
        selfSigned = new TestIdentity(makeTestIdentity({.commonName = "localhost", .dnsNames = {"localhost"}}));
    }
    static void TearDownTestSuite() {
        delete authority;
        delete leaf;
        delete expired;
        delete selfSigned;
    }

    // The trust a TLS handshake with "localhost" would present: the chain,
    // leaf first, with the test authority as the only anchor.
    static std::shared_ptr<SecTrust> serverTrust(const TestIdentity& server, bool withAuthority = true) {
        SecTrust::Certificates chain{server.certificate};
        // The self-signed case leaves the authority out, so its chain is the leaf alone.
        if (withAuthority) chain.push_back(authority->certificate);
        // The SSL policy already names "localhost", so the host check happens here whatever domain
        // the policy under test is later given.
        auto trust = SecTrust::createWithCertificates(chain, SecPolicy::createSSL(true, "localhost"));
        // Anchoring at the test authority alone means no system root can make any of these chains
        // valid.
        trust->setAnchorCertificates({authority->certificate});
        return trust;
    }
    static std::shared_ptr<NKSecurityPolicy> pinningPolicy(NKSSLPinningMode mode, std::vector<NSData> pinned,
                                                           bool validatesChain) {
        auto policy = std::make_shared<NKSecurityPolicy>();
        policy->setSSLPinningMode(mode);
        policy->setPinnedCertificates(std::move(pinned));
        policy->setValidatesCertificateChain(validatesChain);
        return policy;
    }

    static inline TestIdentity* authority = nullptr;
    static inline TestIdentity* leaf = nullptr;
    static inline TestIdentity* expired = nullptr;
    static inline TestIdentity* selfSigned = nullptr;
};

}  // namespace

TEST_F(NKSecurityPolicyTest, DefaultPolicyAcceptsExactlyWhatThePlatformAccepts) {
    auto policy = NKSecurityPolicy::defaultPolicy();
    EXPECT_EQ(policy->SSLPinningMode(), NKSSLPinningModeNone);
    EXPECT_FALSE(policy->allowInvalidCertificates());
    EXPECT_TRUE(policy->validatesCertificateChain());
    EXPECT_FALSE(policy->validatesDomainName());
    // The empty domain and a foreign one show that, with domain validation off, the domain
    // argument never changes the decision.
    for (const std::string domain : {"", "localhost", "elsewhere.example"}) {
        SCOPED_TRACE(domain);
        EXPECT_TRUE(policy->evaluateServerTrust(serverTrust(*leaf), domain));
        EXPECT_FALSE(policy->evaluateServerTrust(serverTrust(*expired), domain));
        EXPECT_FALSE(policy->evaluateServerTrust(serverTrust(*selfSigned, false), domain));
    }
    // A null trust is refused.
    EXPECT_FALSE(policy->evaluateServerTrust(nullptr));
}

TEST_F(NKSecurityPolicyTest, AllowingInvalidCertificatesInModeNoneAcceptsWithoutEvaluating) {
    auto policy = NKSecurityPolicy::defaultPolicy();
    policy->setAllowInvalidCertificates(true);
    // Both chains the platform refuses pass, because mode None with invalid certificates allowed
    // skips the evaluation.
    EXPECT_TRUE(policy->evaluateServerTrust(serverTrust(*selfSigned, false)));
    EXPECT_TRUE(policy->evaluateServerTrust(serverTrust(*expired)));
}

TEST_F(NKSecurityPolicyTest, PinningDecisionsOnAChainOfTwo) {
    const NSData leafData = leaf->certificate->data();
    const NSData authorityData = authority->certificate->data();
    const NSData otherData = selfSigned->certificate->data();
    struct Row {
        const char* name;
        NKSSLPinningMode mode;
        std::vector<NSData> pinned;
        bool validatesChain;
        bool accepted;
    };
    // When the whole chain is required, both certificates must be pinned, in either order. When
    // only the leaf is checked, the leaf must be pinned, and pinning the authority alone is not
    // enough. An empty pinned set refuses in both modes. In public key mode the pinned
    // certificates count through the keys derived from them.
    const std::array rows{
        Row{"certificate, leaf pinned, whole chain required", NKSSLPinningModeCertificate, {leafData}, true, false},
        Row{"certificate, leaf pinned, leaf only", NKSSLPinningModeCertificate, {leafData}, false, true},
        Row{"certificate, chain pinned", NKSSLPinningModeCertificate, {authorityData, leafData}, true, true},
        Row{"certificate, authority pinned, leaf only", NKSSLPinningModeCertificate, {authorityData}, false, false},
        Row{"certificate, other pinned", NKSSLPinningModeCertificate, {otherData}, true, false},
        Row{"certificate, empty set", NKSSLPinningModeCertificate, {}, false, false},
        Row{"public key, leaf pinned, whole chain required", NKSSLPinningModePublicKey, {leafData}, true, false},
        Row{"public key, leaf pinned, leaf only", NKSSLPinningModePublicKey, {leafData}, false, true},
        Row{"public key, chain pinned", NKSSLPinningModePublicKey, {leafData, authorityData}, true, true},
        Row{"public key, authority pinned, leaf only", NKSSLPinningModePublicKey, {authorityData}, false, false},
        Row{"public key, other pinned", NKSSLPinningModePublicKey, {otherData}, false, false},
        Row{"public key, empty set", NKSSLPinningModePublicKey, {}, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto policy = pinningPolicy(row.mode, row.pinned, row.validatesChain);
        EXPECT_EQ(policy->evaluateServerTrust(serverTrust(*leaf), "localhost"), row.accepted);
    }
}

TEST_F(NKSecurityPolicyTest, PinningNeverAcceptsAChainThePlatformRefuses) {
    const NSData expiredData = expired->certificate->data();
    const NSData authorityData = authority->certificate->data();
    for (auto mode : {NKSSLPinningModeCertificate, NKSSLPinningModePublicKey}) {
        SCOPED_TRACE(mode);
        // Both certificates of the expired chain are pinned and invalid certificates are allowed,
        // yet the platform's refusal still wins.
        auto policy = pinningPolicy(mode, {expiredData, authorityData}, false);
        policy->setAllowInvalidCertificates(true);
        EXPECT_FALSE(policy->evaluateServerTrust(serverTrust(*expired)));
    }
}

TEST_F(NKSecurityPolicyTest, PublicKeysFollowThePinnedCertificates) {
    auto policy = std::make_shared<NKSecurityPolicy>();
    int heard = 0;
    auto token = policy->addObserver("pinnedPublicKeys", NSKeyValueObservingOptionNew,
                                     [&](const KVOChange&) { ++heard; });
    // Data that does not parse as a certificate yields no key and is dropped, leaving one key for
    // two entries.
    const NSData notACertificate = NSData::fromString("not a certificate");
    policy->setPinnedCertificates(std::vector<NSData>{leaf->certificate->data(), notACertificate});
    ASSERT_TRUE(policy->pinnedPublicKeys().has_value());
    ASSERT_EQ(policy->pinnedPublicKeys()->size(), 1u);
    EXPECT_TRUE(policy->pinnedPublicKeys()->front()->isEqual(*leaf->key->publicKey()));
    policy->setPinnedCertificates(std::nullopt);
    EXPECT_FALSE(policy->pinnedPublicKeys().has_value());
    // One change notification for each set, including the set to nothing.
    EXPECT_EQ(heard, 2);
}

TEST_F(NKSecurityPolicyTest, PinningPolicyPinsTheBundleCertificates) {
    TemporaryHome home;
    const std::string bundle = home.path() + "/bundle";
    std::filesystem::create_directories(bundle);
    auto write = [&](const std::string& name, const NSData& data) { ASSERT_TRUE(data.writeToFile(bundle + "/" + name, false)); };
    write("b-server.cer", leaf->certificate->data());
    write("a-authority.cer", authority->certificate->data());
    // Only the .cer files are read; this .pem file is skipped.
    write("ignored.pem", NSData::fromString("-----BEGIN CERTIFICATE-----"));
    ASSERT_EQ(setenv("QUINDARA_BUNDLE", bundle.c_str(), 1), 0);

    // The bundle is read while the policy is made, since the variable is cleared right after and
    // the certificates are still there.
    auto policy = NKSecurityPolicy::policyWithPinningMode(NKSSLPinningModeCertificate);
    unsetenv("QUINDARA_BUNDLE");
    // A policy made with a pinning mode validates the domain name, unlike the default policy.
    EXPECT_TRUE(policy->validatesDomainName());
    ASSERT_TRUE(policy->pinnedCertificates().has_value());
    // The order follows the file names, which puts the authority's "a-authority.cer" before the
    // leaf's "b-server.cer".
    EXPECT_EQ(*policy->pinnedCertificates(),
              (std::vector<NSData>{authority->certificate->data(), leaf->certificate->data()}));
    EXPECT_TRUE(policy->evaluateServerTrust(serverTrust(*leaf), "localhost"));
}
