#pragma once
// The one place where tests build an X.509 certificate at run time, so that
// no key is ever committed: the trust tests' identities and the loopback
// certificate authority both come from here. Keys are the caller's; the
// returned certificate is the caller's to X509_free. Throws
// std::runtime_error when OpenSSL refuses an extension or the signature.

#include <openssl/types.h>

#include <string>
#include <vector>

struct TestCertificateFields {
    std::string commonName{};    // no CN entry when empty
    std::string organization{};  // no O entry when empty
    std::vector<std::string> dnsNames{};
    std::vector<std::string> ipAddresses{};
    bool isCA = false;
    bool serverAuth = false;  // adds the extended key usage "serverAuth"
    long notBeforeDays = -1;  // relative to now
    long notAfterDays = 30;
};

// A certificate for `key`, issued by `issuer` and signed with `issuerKey`, or
// self-signed with `key` when `issuer` is null.
X509* makeTestCertificate(EVP_PKEY* key, const TestCertificateFields& fields, X509* issuer = nullptr,
                          EVP_PKEY* issuerKey = nullptr);
