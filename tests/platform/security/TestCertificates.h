#pragma once
// Keys and certificates made at test time for the trust tests, so that no
// key is ever committed. Keys are P-256 (quick to make); validity is given in
// days relative to now.

#include <memory>
#include <string>
#include <vector>

#include "platform/security/SecCertificate.h"
#include "platform/security/SecKey.h"

struct TestCertificateSpec {
    std::string commonName{};
    std::vector<std::string> dnsNames{};
    std::vector<std::string> ipAddresses{};
    bool isCA = false;
    long notBeforeDays = -1;
    long notAfterDays = 30;
};

struct TestIdentity {
    std::shared_ptr<SecKey> key;  // private
    std::shared_ptr<SecCertificate> certificate;
};

// Signed by `issuer`, or self-signed when issuer is nullptr.
TestIdentity makeTestIdentity(const TestCertificateSpec& spec, const TestIdentity* issuer = nullptr);
