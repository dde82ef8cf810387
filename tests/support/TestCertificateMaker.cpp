/*
 * Builds and signs an X.509 v3 certificate from TestCertificateFields: a random serial, a validity
 * window in days from now, subject name entries, and extensions chosen by the CA and server-auth
 * flags and the name lists. The issuer certificate, or the new certificate itself when there is
 * none, supplies the issuer name and the context for key identifiers.
 */
#include "tests/support/TestCertificateMaker.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace {

void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context names both issuer and subject, so the subject and authority key identifier
    // extensions can be computed from their keys.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    // An extension string that OpenSSL cannot parse throws, and the message names the string.
    if (!extension) throw std::runtime_error("bad test certificate extension " + value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

void addNameEntry(X509_NAME* name, const char* field, const std::string& value) {
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()), -1,
                               -1, 0);
}

}  // namespace

X509* makeTestCertificate(EVP_PKEY* key, const TestCertificateFields& fields, X509* issuer, EVP_PKEY* issuerKey) {
    X509* certificate = X509_new();
    // Version value 2 means X.509 v3, which extensions need.
    X509_set_version(certificate, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 128-bit serial positive as a DER integer.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
    BN_free(number);
    // Days become seconds from now: the default notBeforeDays of -1 gives 86400 seconds back, and
    // notAfterDays of 30 gives 2592000 seconds ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate), fields.notBeforeDays * 86400L);
    X509_gmtime_adj(X509_getm_notAfter(certificate), fields.notAfterDays * 86400L);
    X509_set_pubkey(certificate, key);

    X509_NAME* subject = X509_get_subject_name(certificate);
    if (!fields.commonName.empty()) addNameEntry(subject, "CN", fields.commonName);
    if (!fields.organization.empty()) addNameEntry(subject, "O", fields.organization);
    X509* signer = issuer ? issuer : certificate;
    // For a self-signed certificate this reads the subject just filled in, so the name entries
    // must be added first.
    X509_set_issuer_name(certificate, X509_get_subject_name(signer));

    addExtension(certificate, signer, NID_basic_constraints, fields.isCA ? "critical,CA:TRUE" : "CA:FALSE");
    if (fields.isCA) addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(certificate, signer, NID_subject_key_identifier, "hash");
    // An authority key identifier is added only when an issuer exists.
    if (issuer) addExtension(certificate, signer, NID_authority_key_identifier, "keyid:always");
    std::string names;
    for (const auto& dns : fields.dnsNames) names += (names.empty() ? "" : ",") + std::string("DNS:") + dns;
    for (const auto& ip : fields.ipAddresses) names += (names.empty() ? "" : ",") + std::string("IP:") + ip;
    if (!names.empty()) addExtension(certificate, signer, NID_subject_alt_name, names);
    if (fields.serverAuth) addExtension(certificate, signer, NID_ext_key_usage, "serverAuth");

    // Signs with the issuer key when one is given, else with the certificate's own key.
    if (X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256()) <= 0)
        throw std::runtime_error("test certificate signing failed");
    return certificate;
}
