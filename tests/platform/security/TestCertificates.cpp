#include "tests/platform/security/TestCertificates.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "platform/security/SecKeyOpenSSL.h"
#include "platform/security/SecTrustOpenSSL.h"

namespace {

void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension) throw std::runtime_error("bad test extension " + value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

}  // namespace

TestIdentity makeTestIdentity(const TestCertificateSpec& spec, const TestIdentity* issuer) {
    TestIdentity identity;
    identity.key = SecKeyCreateWithEVPKey(EVP_EC_gen("P-256"), true);
    EVP_PKEY* key = SecKeyGetEVPKey(*identity.key);

    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(certificate), spec.notBeforeDays * 86400L);
    X509_gmtime_adj(X509_getm_notAfter(certificate), spec.notAfterDays * 86400L);
    X509_set_pubkey(certificate, key);

    X509_NAME* subject = X509_get_subject_name(certificate);
    if (!spec.commonName.empty())
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(spec.commonName.c_str()), -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Test"), -1, -1,
                               0);
    X509* issuerCertificate = issuer ? SecCertificateGetX509(*issuer->certificate) : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));

    addExtension(certificate, issuerCertificate, NID_basic_constraints, spec.isCA ? "critical,CA:TRUE" : "CA:FALSE");
    if (spec.isCA) addExtension(certificate, issuerCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(certificate, issuerCertificate, NID_subject_key_identifier, "hash");
    if (issuer) addExtension(certificate, issuerCertificate, NID_authority_key_identifier, "keyid:always");
    std::string names;
    for (const auto& dns : spec.dnsNames) names += (names.empty() ? "" : ",") + std::string("DNS:") + dns;
    for (const auto& ip : spec.ipAddresses) names += (names.empty() ? "" : ",") + std::string("IP:") + ip;
    if (!names.empty()) addExtension(certificate, issuerCertificate, NID_subject_alt_name, names);

    EVP_PKEY* signer = issuer ? SecKeyGetEVPKey(*issuer->key) : key;
    if (X509_sign(certificate, signer, EVP_sha256()) <= 0) throw std::runtime_error("test signing failed");
    identity.certificate = SecCertificateCreateWithX509(certificate);
    X509_free(certificate);
    return identity;
}
