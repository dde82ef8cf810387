#pragma once
// Certificates made while a test runs, so that no key is ever committed: a
// certificate authority that issues server identities for given names, and
// self-signed identities. Keys are P-256 (quick to make); certificates are
// valid from yesterday for 30 days.

#include <memory>
#include <string>
#include <vector>

class SecCertificate;

// A server's certificate chain (leaf first) and private key, as PEM text.
struct TestServerIdentity {
    std::string certificateChainPEM;
    std::string privateKeyPEM;
    std::shared_ptr<SecCertificate> certificate;  // the leaf
};

class TestCertificateAuthority {
public:
    TestCertificateAuthority();
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    const std::shared_ptr<SecCertificate>& certificate() const { return certificate_; }
    // A server identity for these DNS names and IP addresses, signed by this authority.
    TestServerIdentity issue(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses) const;

    // An identity that signs itself.
    static TestServerIdentity selfSigned(const std::vector<std::string>& dnsNames,
                                         const std::vector<std::string>& ipAddresses);

private:
    struct Key;
    std::unique_ptr<Key> key_;
    std::shared_ptr<SecCertificate> certificate_;
};
