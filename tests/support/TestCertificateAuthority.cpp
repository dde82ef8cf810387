/*
 * Generates P-256 keys and certificates at run time through makeTestCertificate. The constructor
 * makes a self-signed CA certificate with its own key, issue() makes a fresh key and a leaf signed
 * by that CA key, and selfSigned() makes a leaf that signs itself. Each identity carries the chain
 * and key as PEM text plus the leaf wrapped as a SecCertificate, and the OpenSSL objects made for
 * it are freed once those have been produced.
 */
#include "tests/support/TestCertificateAuthority.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "platform/security/SecCertificate.h"
#include "platform/security/SecTrustOpenSSL.h"
#include "tests/support/TestCertificateMaker.h"

// Holds the CA's private key for the authority's lifetime and frees it with the authority; it is
// null until the constructor fills it.
struct TestCertificateAuthority::Key {
    EVP_PKEY* key = nullptr;
    ~Key() { EVP_PKEY_free(key); }
};

namespace {

// A certificate for `key`, signed by `issuerKey` (itself when null).
X509* makeCertificate(EVP_PKEY* key, const std::string& commonName, bool isCA, const std::vector<std::string>& dnsNames,
                      const std::vector<std::string>& ipAddresses, X509* issuer, EVP_PKEY* issuerKey) {
    TestCertificateFields fields;
    fields.commonName = commonName;
    fields.dnsNames = dnsNames;
    fields.ipAddresses = ipAddresses;
    fields.isCA = isCA;
    // A CA certificate gets no server-auth usage and a leaf gets no CA rights; the CA flag also
    // adds key usage in makeTestCertificate.
    fields.serverAuth = !isCA;
    return makeTestCertificate(key, fields, issuer, issuerKey);
}

std::string pemOf(X509* certificate) {
    // Writes PEM into a memory BIO and copies its bytes out before freeing it, since data points
    // into the BIO's own buffer.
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
    // Passing the authority's certificate and key makes the leaf's issuer the CA's subject and
    // adds an authority key identifier.
    X509* leaf = makeCertificate(key, firstName(dnsNames, ipAddresses), false, dnsNames, ipAddresses, authority,
                                 key_->key);
    TestServerIdentity identity;
    // The leaf comes first and the CA second, so a server presenting the chain sends its issuer
    // along.
    identity.certificateChainPEM = pemOf(leaf) + pemOf(authority);
    identity.privateKeyPEM = pemOf(key);
    identity.certificate = SecCertificateCreateWithX509(leaf);
    X509_free(leaf);
    // The leaf and the new key are freed only after their PEM and SecCertificate have been made
    // from them.
    EVP_PKEY_free(key);
    return identity;
}

TestServerIdentity TestCertificateAuthority::selfSigned(const std::vector<std::string>& dnsNames,
                                                        const std::vector<std::string>& ipAddresses) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* leaf = makeCertificate(key, firstName(dnsNames, ipAddresses), false, dnsNames, ipAddresses, nullptr, nullptr);
    TestServerIdentity identity;
    // With no issuer, the chain is the leaf alone.
    identity.certificateChainPEM = pemOf(leaf);
    identity.privateKeyPEM = pemOf(key);
    identity.certificate = SecCertificateCreateWithX509(leaf);
    X509_free(leaf);
    EVP_PKEY_free(key);
    return identity;
}
