#include "tests/support/TestCertificateAuthority.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "platform/security/SecCertificate.h"
#include "platform/security/SecTrustOpenSSL.h"

struct TestCertificateAuthority::Key {
    EVP_PKEY* key = nullptr;
    ~Key() { EVP_PKEY_free(key); }
};

namespace {

void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension) throw std::runtime_error("bad test certificate extension " + value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A new certificate for `key`, signed by `issuerKey` (itself when null).
X509* makeCertificate(EVP_PKEY* key, const std::string& commonName, bool isCA, const std::vector<std::string>& dnsNames,
                      const std::vector<std::string>& ipAddresses, X509* issuer, EVP_PKEY* issuerKey) {
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -86400L);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 30 * 86400L);
    X509_set_pubkey(certificate, key);
    X509_NAME* subject = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    X509* signer = issuer ? issuer : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(signer));
    addExtension(certificate, signer, NID_basic_constraints, isCA ? "critical,CA:TRUE" : "CA:FALSE");
    if (isCA) addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(certificate, signer, NID_subject_key_identifier, "hash");
    if (issuer) addExtension(certificate, signer, NID_authority_key_identifier, "keyid:always");
    std::string names;
    for (const auto& dns : dnsNames) names += (names.empty() ? "" : ",") + std::string("DNS:") + dns;
    for (const auto& ip : ipAddresses) names += (names.empty() ? "" : ",") + std::string("IP:") + ip;
    if (!names.empty()) addExtension(certificate, signer, NID_subject_alt_name, names);
    if (!isCA) addExtension(certificate, signer, NID_ext_key_usage, "serverAuth");
    if (X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256()) <= 0)
        throw std::runtime_error("test certificate signing failed");
    return certificate;
}

std::string pemOf(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
}

std::string pemOf(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
}

std::string firstName(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses) {
    if (!dnsNames.empty()) return dnsNames.front();
    if (!ipAddresses.empty()) return ipAddresses.front();
    return "server";
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority() : key_(std::make_unique<Key>()) {
    key_->key = EVP_EC_gen("P-256");
    X509* certificate = makeCertificate(key_->key, "Loopback Test Authority", true, {}, {}, nullptr, nullptr);
    certificate_ = SecCertificateCreateWithX509(certificate);
    X509_free(certificate);
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

TestServerIdentity TestCertificateAuthority::issue(const std::vector<std::string>& dnsNames,
                                                   const std::vector<std::string>& ipAddresses) const {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* authority = SecCertificateGetX509(*certificate_);
    X509* leaf = makeCertificate(key, firstName(dnsNames, ipAddresses), false, dnsNames, ipAddresses, authority,
                                 key_->key);
    TestServerIdentity identity;
    identity.certificateChainPEM = pemOf(leaf) + pemOf(authority);
    identity.privateKeyPEM = pemOf(key);
    identity.certificate = SecCertificateCreateWithX509(leaf);
    X509_free(leaf);
    EVP_PKEY_free(key);
    return identity;
}

TestServerIdentity TestCertificateAuthority::selfSigned(const std::vector<std::string>& dnsNames,
                                                        const std::vector<std::string>& ipAddresses) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* leaf = makeCertificate(key, firstName(dnsNames, ipAddresses), false, dnsNames, ipAddresses, nullptr, nullptr);
    TestServerIdentity identity;
    identity.certificateChainPEM = pemOf(leaf);
    identity.privateKeyPEM = pemOf(key);
    identity.certificate = SecCertificateCreateWithX509(leaf);
    X509_free(leaf);
    EVP_PKEY_free(key);
    return identity;
}
