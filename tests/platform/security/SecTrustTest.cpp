/*
 * Checks chain evaluation on a private root, intermediate and leaf, all made fresh for each test.
 * serverTrust puts the leaf, and by default the intermediate, into a SecTrust under an SSL policy
 * for a host name and anchors it at the test root. Each failing case therefore differs from a good
 * chain in one way. evaluate gives kSecTrustResultUnspecified for a chain that holds, and
 * kSecTrustResultRecoverableTrustFailure, with a reason, for one that does not.
 */
#include "platform/security/SecTrust.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/security/SecCertificate.h"
#include "platform/security/SecKey.h"
#include "platform/security/SecPolicy.h"
#include "platform/security/SecTrustOpenSSL.h"
#include "tests/platform/security/TestCertificates.h"

namespace {

// A small private hierarchy: root -> intermediate -> leaves.
class SecTrustTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both are CAs valid from ten days ago to 3650 days ahead; the intermediate is signed by
        // the root, the root by itself.
        root_ = makeTestIdentity({"Test Root", {}, {}, true, -10, 3650});
        intermediate_ = makeTestIdentity({"Test Intermediate", {}, {}, true, -10, 3650}, &root_);
    }

    TestIdentity leaf(const TestCertificateSpec& spec) { return makeTestIdentity(spec, &intermediate_); }

    std::shared_ptr<SecTrust> serverTrust(const TestIdentity& leaf, const std::string& host,
                                          bool withIntermediate = true) {
        // The root is never put in the chain; it is reached only through the anchor list.
        SecTrust::Certificates chain{leaf.certificate};
        if (withIntermediate) chain.push_back(intermediate_.certificate);
        auto trust = SecTrust::createWithCertificates(chain, SecPolicy::createSSL(true, host));
        trust->setAnchorCertificates({root_.certificate});
        return trust;
    }

    TestIdentity root_;
    TestIdentity intermediate_;
};

}  // namespace

TEST_F(SecTrustTest, AcceptsAChainToAnAnchorForTheNamedHost) {
    const auto server = leaf({"www.example.test", {"www.example.test"}});
    auto trust = serverTrust(server, "www.example.test");
    std::string reason;
    EXPECT_EQ(trust->evaluate(&reason), kSecTrustResultUnspecified) << reason;
    // The count covers the two certificates given, not the anchor, so index 2 is past the end and
    // gives nullptr.
    EXPECT_EQ(trust->certificateCount(), 2u);
    EXPECT_TRUE(trust->certificateAtIndex(0)->isEqual(*server.certificate));
    EXPECT_TRUE(trust->certificateAtIndex(1)->isEqual(*intermediate_.certificate));
    EXPECT_EQ(trust->certificateAtIndex(2), nullptr);
    EXPECT_TRUE(trust->copyPublicKey()->isEqual(*server.key->publicKey()));
}

TEST_F(SecTrustTest, RefusesChainsThatDoNotHold) {
    const auto good = leaf({"www.example.test", {"www.example.test"}});
    // Spec fields in order: name, DNS names, IP addresses, CA flag, then validity start and end in
    // days from now; expired ended a day ago, notYetValid starts in two days.
    const auto expired = leaf({"www.example.test", {"www.example.test"}, {}, false, -30, -1});
    const auto notYetValid = leaf({"www.example.test", {"www.example.test"}, {}, false, 2, 30});
    // These leaves carry the right name, so only the missing link to the test root can make them
    // fail.
    const auto selfSigned = makeTestIdentity({"www.example.test", {"www.example.test"}});
    const auto otherRoot = makeTestIdentity({"Other Root", {}, {}, true});
    const auto strangersLeaf = makeTestIdentity({"www.example.test", {"www.example.test"}}, &otherRoot);

    struct Row {
        const char* name;
        std::shared_ptr<SecTrust> trust;
    };
    // Without the intermediate, the leaf cannot be linked to the anchored root; the last row has a
    // sound chain but asks for a host the leaf does not name.
    const std::array<Row, 6> rows{{
        {"expired leaf", serverTrust(expired, "www.example.test")},
        {"leaf not yet valid", serverTrust(notYetValid, "www.example.test")},
        {"intermediate missing", serverTrust(good, "www.example.test", false)},
        {"self-signed leaf", serverTrust(selfSigned, "www.example.test", false)},
        {"leaf of another root", serverTrust(strangersLeaf, "www.example.test", false)},
        {"another host", serverTrust(good, "mail.example.test")},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string reason;
        EXPECT_EQ(row.trust->evaluate(&reason), kSecTrustResultRecoverableTrustFailure);
        EXPECT_FALSE(reason.empty());
    }
}

TEST_F(SecTrustTest, MatchesHostNamesAsTLSClientsDo) {
    // An empty common name leaves the alternative names to decide each match: two DNS names, one
    // of them a wildcard, and two IP addresses.
    const auto wildcard = leaf({"", {"*.example.test", "exact.other.test"}, {"127.0.0.1", "::1"}});
    struct Row {
        const char* host;
        bool trusted;
    };
    const std::array<Row, 9> rows{{
        {"a.example.test", true},
        {"A.EXAMPLE.TEST", true},
        {"exact.other.test", true},
        {"127.0.0.1", true},
        {"::1", true},
        {"example.test", false},      // the wildcard needs a label of its own
        {"a.b.example.test", false},  // and covers one label only
        {"other.test", false},
        {"127.0.0.2", false},
    }};
    // Names match regardless of letter case, and the wildcard stands for exactly one leftmost
    // label.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(serverTrust(wildcard, row.host)->evaluate(),
                  row.trusted ? kSecTrustResultUnspecified : kSecTrustResultRecoverableTrustFailure);
    }
}

TEST_F(SecTrustTest, BasicPolicyAndEmptyHostCheckNoName) {
    const auto server = leaf({"www.example.test", {"www.example.test"}});
    SecTrust::Certificates chain{server.certificate, intermediate_.certificate};
    // The basic X.509 policy and an SSL policy with an empty host both check only the chain, so no
    // host name is compared.
    for (auto policy : {SecPolicy::createBasicX509(), SecPolicy::createSSL(true, "")}) {
        auto trust = SecTrust::createWithCertificates(chain, policy);
        trust->setAnchorCertificates({root_.certificate});
        EXPECT_EQ(trust->evaluate(), kSecTrustResultUnspecified);
    }
}

TEST_F(SecTrustTest, WithoutAnchorsOnlySystemRootsAreTrusted) {
    // No system root signs our private hierarchy.
    const auto server = leaf({"www.example.test", {"www.example.test"}});
    auto trust = SecTrust::createWithCertificates({server.certificate, intermediate_.certificate},
                                                  SecPolicy::createSSL(true, "www.example.test"));
    EXPECT_EQ(trust->evaluate(), kSecTrustResultRecoverableTrustFailure);
    // Anchors beside the system roots work as well as anchors alone.
    trust->setAnchorCertificates({root_.certificate});
    trust->setAnchorCertificatesOnly(false);
    EXPECT_EQ(trust->evaluate(), kSecTrustResultUnspecified);
}

TEST_F(SecTrustTest, AnIntermediateOrTheLeafItselfMayBeTheAnchor) {
    const auto server = leaf({"www.example.test", {"www.example.test"}});
    // The chain holds only the leaf; evaluation succeeds once it reaches an anchored certificate,
    // so the root need not be reached.
    for (const auto& anchor : {intermediate_.certificate, server.certificate}) {
        auto trust = SecTrust::createWithCertificates({server.certificate}, SecPolicy::createSSL(true, "www.example.test"));
        trust->setAnchorCertificates({anchor});
        EXPECT_EQ(trust->evaluate(), kSecTrustResultUnspecified);
    }
}

TEST_F(SecTrustTest, NeedsALeafAndAPolicy) {
    // No certificates, a null leaf or a null policy each give nullptr instead of a trust.
    EXPECT_EQ(SecTrust::createWithCertificates({}, SecPolicy::createBasicX509()), nullptr);
    EXPECT_EQ(SecTrust::createWithCertificates({nullptr}, SecPolicy::createBasicX509()), nullptr);
    EXPECT_EQ(SecTrust::createWithCertificates({root_.certificate}, nullptr), nullptr);
}

TEST_F(SecTrustTest, PeerChainFromTheHandshakeSkipsCopiesOfTheLeaf) {
    const auto server = leaf({"www.example.test", {"www.example.test"}});
    // The stack holds the wrapped certificates' own X509 pointers; sk_X509_free later frees only
    // the stack, not the certificates.
    X509* leafX509 = SecCertificateGetX509(*server.certificate);
    STACK_OF(X509)* chain = sk_X509_new_null();
    sk_X509_push(chain, leafX509);
    sk_X509_push(chain, SecCertificateGetX509(*intermediate_.certificate));

    // The leaf is passed once as nullptr and once as the same X509 that heads the chain; either
    // way the trust holds two certificates, so the leaf is not counted twice.
    for (X509* leafArgument : {static_cast<X509*>(nullptr), leafX509}) {
        auto trust = SecTrustCreateWithPeerChain(leafArgument, chain, "www.example.test");
        ASSERT_NE(trust, nullptr);
        ASSERT_EQ(trust->certificateCount(), 2u);
        EXPECT_TRUE(trust->certificateAtIndex(0)->isEqual(*server.certificate));
        EXPECT_TRUE(trust->policy()->isSSL());
        EXPECT_EQ(trust->policy()->hostName(), "www.example.test");
        trust->setAnchorCertificates({root_.certificate});
        EXPECT_EQ(trust->evaluate(), kSecTrustResultUnspecified);
    }
    sk_X509_free(chain);
    // With neither a leaf nor a chain there is nothing to build a trust from.
    EXPECT_EQ(SecTrustCreateWithPeerChain(nullptr, nullptr, "x"), nullptr);
}
