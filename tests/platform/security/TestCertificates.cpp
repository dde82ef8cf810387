/*
 * Builds a test identity: a fresh P-256 private key and a certificate for it, whose names, CA flag
 * and validity come from the spec, with organization set to Test. makeTestCertificate receives the
 * issuer's certificate and key, or nullptr for both when there is no issuer. The X509 it returns
 * is wrapped as a SecCertificate and then freed.
 */
#include "tests/platform/security/TestCertificates.h"

#include <openssl/ec.h>
#include <openssl/evp.h>

#include "platform/security/SecKeyOpenSSL.h"
#include "platform/security/SecTrustOpenSSL.h"
#include "tests/support/TestCertificateMaker.h"

TestIdentity makeTestIdentity(const TestCertificateSpec& spec, const TestIdentity* issuer) {
    TestIdentity identity;
    identity.key = SecKeyCreateWithEVPKey(EVP_EC_gen("P-256"), true);

    TestCertificateFields fields;
    fields.commonName = spec.commonName;
    fields.organization = "Test";
    fields.dnsNames = spec.dnsNames;
    fields.ipAddresses = spec.ipAddresses;
    fields.isCA = spec.isCA;
    fields.notBeforeDays = spec.notBeforeDays;
    fields.notAfterDays = spec.notAfterDays;
    X509* certificate =
        makeTestCertificate(SecKeyGetEVPKey(*identity.key), fields,
                            issuer ? SecCertificateGetX509(*issuer->certificate) : nullptr,
                            issuer ? SecKeyGetEVPKey(*issuer->key) : nullptr);
    identity.certificate = SecCertificateCreateWithX509(certificate);
    X509_free(certificate);
    return identity;
}
