/*
 * Seals a text the way the demo site expects, for the tests to send as a password or an
 * authentication header. sealForSite loads the PEM public key, seals with an RSA envelope around
 * an RC4 session key, and returns the sealed key and the ciphertext as base64 joined by ':'.
 * authenticationHeader builds the sealed text from the credentials and the path.
 */
#include "tests/demo-site/SealForTest.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <stdexcept>
#include <vector>

#include "tools/demo-site/SealedToken.h"

namespace {

// EVP_EncodeBlock writes 4 characters for every 3 bytes plus a trailing NUL, hence the +1. The
// resize drops that NUL: 256 bytes give a 345-byte buffer and 344 characters.
std::string base64(const unsigned char* bytes, int count) {
    std::string out(static_cast<std::size_t>(4 * ((count + 2) / 3)) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, count);
    out.resize(static_cast<std::size_t>(written));
    return out;
}

}  // namespace

std::string sealForSite(const std::string& publicKeyPem, const std::string& text) {
    // Throws before any key is read if the site's sealing ciphers cannot be loaded.
    if (!demosite::loadSealingCiphers()) throw std::runtime_error("RC4 is not available");
    BIO* bio = BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
    // The BIO is needed only to read the key, so it is freed at once whether or not a key was
    // found.
    BIO_free(bio);
    if (!key) throw std::runtime_error("no public key in the PEM text");
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<unsigned char> sealedKey(static_cast<std::size_t>(EVP_PKEY_get_size(key)));
    unsigned char* keys[] = {sealedKey.data()};
    int sealedKeyLength = 0;
    unsigned char iv[EVP_MAX_IV_LENGTH];
    EVP_PKEY* recipients[] = {key};
    // RC4 is a stream cipher, so the output is as long as the input; the extra 32 bytes are
    // headroom.
    std::vector<unsigned char> cipher(text.size() + 32);
    int written = 0;
    int finalWritten = 0;
    // The chain stops at the first failing step. The context and the key are freed on both paths
    // before the throw.
    const bool ok =
        ctx && EVP_SealInit(ctx, EVP_rc4(), keys, &sealedKeyLength, iv, recipients, 1) == 1 &&
        EVP_EncryptUpdate(ctx, cipher.data(), &written, reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size())) == 1 &&
        EVP_SealFinal(ctx, cipher.data() + written, &finalWritten) == 1;
    EVP_CIPHER_CTX_free(ctx);
    EVP_PKEY_free(key);
    if (!ok) throw std::runtime_error("sealing failed");
    return base64(sealedKey.data(), sealedKeyLength) + ":" + base64(cipher.data(), written + finalWritten);
}

std::string authenticationHeader(const std::string& publicKeyPem, const std::string& username,
                                 const std::string& password, const std::string& path) {
    // For "demo", "demo" and "categories" the sealed text is "demo\ndemo\n/categories".
    return sealForSite(publicKeyPem, username + "\n" + password + "\n/" + path);
}
