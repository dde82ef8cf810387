/*
 * Builds SecKey objects from PEM text, DER SubjectPublicKeyInfo or a newly generated RSA pair, and
 * every one of them goes through SecKeyCreateWithEVPKey, which takes ownership of the library's
 * key. Each factory loads the crypto providers before touching the library. The public PEM path
 * only extracts the DER bytes and then parses them through the DER factory, so both paths share
 * the trailing-byte check. Equality, hashing and the public half all use the DER
 * SubjectPublicKeyInfo, which is encoded again on each call.
 */
#include "platform/security/SecKey.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <functional>

#include "platform/security/SecCryptoProviders.h"
#include "platform/security/SecKeyOpenSSL.h"

namespace {

struct BIOFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BIOPtr = std::unique_ptr<BIO, BIOFree>;

// BIO_new_mem_buf gives a read-only BIO over the caller's bytes without copying them, so `text`
// must outlive the returned BIO.
BIOPtr memoryReader(std::string_view text) {
    return BIOPtr(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

}  // namespace

// The constructor is private, and this is the only place that calls it, so no SecKey holds a null
// key. A null `key`, such as a failed read or generation, becomes nullptr.
std::shared_ptr<SecKey> SecKeyCreateWithEVPKey(EVP_PKEY* key, bool isPrivate) {
    if (!key) return nullptr;
    return std::shared_ptr<SecKey>(new SecKey(key, isPrivate));
}

EVP_PKEY* SecKeyGetEVPKey(const SecKey& key) { return key.key_; }

SecKey::~SecKey() { EVP_PKEY_free(key_); }

std::shared_ptr<SecKey> SecKey::createWithPublicKeyPEM(std::string_view pem) {
    SecLoadCryptoProviders();
    auto bio = memoryReader(pem);
    if (!bio) return nullptr;
    // Only a block with exactly this label counts; the library's key reader
    // would also take other labels whose contents happen to decode.
    unsigned char* der = nullptr;
    long length = 0;
    // The DER bytes are allocated by the library and freed below once the key has been parsed from
    // them.
    if (PEM_bytes_read_bio(&der, &length, nullptr, PEM_STRING_PUBLIC, bio.get(), nullptr, nullptr) != 1)
        return nullptr;
    auto key = createWithSubjectPublicKeyInfo(NSData(der, static_cast<std::size_t>(length)));
    OPENSSL_free(der);
    return key;
}

std::shared_ptr<SecKey> SecKey::createWithPrivateKeyPEM(std::string_view pem) {
    SecLoadCryptoProviders();
    auto bio = memoryReader(pem);
    if (!bio) return nullptr;
    // An empty pass phrase: an encrypted key is refused instead of prompting.
    static char empty[] = "";
    return SecKeyCreateWithEVPKey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, empty), true);
}

std::shared_ptr<SecKey> SecKey::createWithSubjectPublicKeyInfo(const NSData& der) {
    SecLoadCryptoProviders();
    const unsigned char* p = der.bytes();
    // d2i_PUBKEY advances `p` past the bytes it consumed, which lets the next line detect input
    // that continues after one encoded key.
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.length()));
    if (key && p != der.bytes() + der.length()) {  // trailing bytes: not one key
        EVP_PKEY_free(key);
        return nullptr;
    }
    return SecKeyCreateWithEVPKey(key, false);
}

std::shared_ptr<SecKey> SecKey::generateRSAKeyPair(int bits) {
    SecLoadCryptoProviders();
    return SecKeyCreateWithEVPKey(EVP_RSA_gen(static_cast<unsigned int>(bits)), true);
}

bool SecKey::isRSA() const { return EVP_PKEY_is_a(key_, "RSA") == 1; }

std::size_t SecKey::blockSize() const {
    const int size = EVP_PKEY_get_size(key_);
    // For RSA this is the modulus length, for example 256 for a 2048-bit key. A non-positive
    // answer from the library becomes 0.
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

std::shared_ptr<SecKey> SecKey::publicKey() const {
    if (!private_) return std::const_pointer_cast<SecKey>(sharedFromThis<SecKey>());
    // Encoding only the public part and parsing it again gives a separate public key. If encoding
    // fails, the empty DER is rejected and nullptr is returned.
    return createWithSubjectPublicKeyInfo(subjectPublicKeyInfo());
}

NSData SecKey::subjectPublicKeyInfo() const {
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key_, &der);
    if (length <= 0) return NSData();
    NSData out(der, static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return out;
}

std::string SecKey::publicKeyPEM() const {
    BIOPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key_) != 1) return {};
    char* text = nullptr;
    // The text still belongs to the BIO, so it is copied into the string before the BIO is freed.
    // A failed write gives an empty string.
    const long length = BIO_get_mem_data(bio.get(), &text);
    return std::string(text, static_cast<std::size_t>(length));
}

bool SecKey::isEqual(const NSObject& other) const {
    auto o = dynamic_cast<const SecKey*>(&other);
    return o && o->private_ == private_ && o->subjectPublicKeyInfo() == subjectPublicKeyInfo();
}

std::size_t SecKey::hash() const {
    const NSData der = subjectPublicKeyInfo();
    // This hash stays consistent with isEqual, because equal keys have identical DER bytes.
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(der.bytes()), der.length()));
}
