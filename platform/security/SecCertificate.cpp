/*
 * Wraps a library X509 object in a SecCertificate that holds one reference to it. Every creation
 * path (DER bytes, PEM text, or an X509 from elsewhere) goes through SecCertificateCreateWithX509,
 * which takes its own reference, so each caller still frees the one it holds. Equality and hashing
 * both use the DER bytes re-encoded from the object, so they agree. subjectSummary falls back from
 * the subject's common name to the first DNS alternative name.
 */
#include "platform/security/SecCertificate.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <fmt/format.h>

#include <functional>

#include "platform/security/SecCryptoProviders.h"
#include "platform/security/SecKeyOpenSSL.h"
#include "platform/security/SecTrustOpenSSL.h"

namespace {

// Takes the first common-name entry of the subject and converts it to UTF-8; returns "" when there
// is none or the conversion fails.
std::string commonName(X509* certificate) {
    X509_NAME* subject = X509_get_subject_name(certificate);
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0) return {};
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) return {};
    std::string out(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return out;
}

// Decodes the subject-alternative-name extension (null when absent) and stops at the first DNS
// entry; the decoded list is freed before returning.
std::string firstDNSName(X509* certificate) {
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    std::string out;
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names) && out.empty(); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type == GEN_DNS)
            out.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                       static_cast<std::size_t>(ASN1_STRING_length(name->d.dNSName)));
    }
    GENERAL_NAMES_free(names);
    return out;
}

}  // namespace

// The up-ref gives the wrapper its own reference, which the destructor drops; the caller's
// reference stays the caller's to free.
std::shared_ptr<SecCertificate> SecCertificateCreateWithX509(X509* certificate) {
    if (!certificate || X509_up_ref(certificate) != 1) return nullptr;
    return std::shared_ptr<SecCertificate>(new SecCertificate(certificate));
}

// Returns the held pointer without adding a reference, so it is valid only while the certificate
// lives.
X509* SecCertificateGetX509(const SecCertificate& certificate) { return certificate.certificate_; }

SecCertificate::~SecCertificate() { X509_free(certificate_); }

// d2i_X509 advances `p` past what it parsed; if `p` is not at the end, trailing bytes were present
// and the result stays null. The parse's own reference is freed either way.
std::shared_ptr<SecCertificate> SecCertificate::createWithData(const NSData& der) {
    SecLoadCryptoProviders();
    const unsigned char* p = der.bytes();
    X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(der.length()));
    if (!certificate) return nullptr;
    std::shared_ptr<SecCertificate> out;
    if (p == der.bytes() + der.length()) out = SecCertificateCreateWithX509(certificate);  // nothing trailing
    X509_free(certificate);
    return out;
}

// Reads PEM certificate blocks until a read fails, at the end of the text or at a block that does
// not parse. Each one is wrapped, then its parse reference is freed.
std::vector<std::shared_ptr<SecCertificate>> SecCertificate::certificatesWithPEM(std::string_view pem) {
    SecLoadCryptoProviders();
    std::vector<std::shared_ptr<SecCertificate>> out;
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return out;
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        out.push_back(SecCertificateCreateWithX509(certificate));
        X509_free(certificate);
    }
    BIO_free(bio);
    return out;
}

// With a null output pointer, i2d_X509 allocates the DER buffer, which is copied into the NSData
// and then freed; on failure the result is empty.
NSData SecCertificate::data() const {
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate_, &der);
    if (length <= 0) return NSData();
    NSData out(der, static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return out;
}

std::string SecCertificate::subjectSummary() const {
    std::string name = commonName(certificate_);
    return name.empty() ? firstDNSName(certificate_) : name;
}

std::shared_ptr<SecKey> SecCertificate::publicKey() const {
    // get1 hands over a reference of our own, which the key takes.
    return SecKeyCreateWithEVPKey(X509_get_pubkey(certificate_), false);
}

// The dynamic cast makes any object of another class unequal; both sides are re-encoded to DER on
// each call.
bool SecCertificate::isEqual(const NSObject& other) const {
    auto o = dynamic_cast<const SecCertificate*>(&other);
    return o && o->data() == data();
}

// Hashes the same DER bytes that isEqual compares, so equal certificates hash alike.
std::size_t SecCertificate::hash() const {
    const NSData der = data();
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(der.bytes()), der.length()));
}

std::string SecCertificate::description() const {
    return fmt::format("<SecCertificate {}>", subjectSummary());
}
