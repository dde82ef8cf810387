/*
 * Loads the site's RSA private key from the data folder, or makes a new one and stores it there,
 * then rewrites the public key file from that key on every start. Small helpers turn a key into
 * PEM text through an in-memory OpenSSL buffer and read a PEM file back into a key. The returned
 * object owns the key and frees it when it is destroyed.
 */
#include "tools/demo-site/SiteKeys.h"

#include "tools/demo-site/AtomicFile.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace demosite {
namespace {

constexpr const char* kPrivateKeyFile = "site-key.pem";
constexpr const char* kPublicKeyFile = "public.pem";

std::string bioText(BIO* bio) {
    char* data = nullptr;
    // BIO_get_mem_data points into the buffer without copying, so the text is copied out before
    // the caller frees the buffer.
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

std::string publicPemOf(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    std::string pem;
    if (bio && PEM_write_bio_PUBKEY(bio, key) == 1) pem = bioText(bio);
    BIO_free(bio);
    return pem;
}

std::string privatePemOf(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    std::string pem;
    if (bio && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1)
        pem = bioText(bio);
    BIO_free(bio);
    return pem;
}

// A missing or unreadable file gives empty text, so the parse yields nullptr, which loadOrCreate
// reports as an unreadable key.
EVP_PKEY* readPrivateKey(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string pem = text.str();
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    return key;
}

}  // namespace

std::unique_ptr<SiteKeys> SiteKeys::loadOrCreate(const std::string& dataDir, std::string* error) {
    const std::string privatePath = (std::filesystem::path(dataDir) / kPrivateKeyFile).string();
    const std::string publicPath = (std::filesystem::path(dataDir) / kPublicKeyFile).string();
    auto fail = [&](std::string why) -> std::unique_ptr<SiteKeys> {
        if (error) *error = std::move(why);
        return nullptr;
    };

    EVP_PKEY* key = nullptr;
    if (std::filesystem::exists(privatePath)) {
        key = readPrivateKey(privatePath);
        if (!key) return fail(fmt::format("{} holds no readable private key", privatePath));
    } else {
        key = EVP_RSA_gen(2048);
        if (!key) return fail("cannot make an RSA key pair");
        const std::string pem = privatePemOf(key);
        // A failed write returns nullptr without calling fail, leaving `error` to
        // writeFileAtomically, which receives it. Only an empty PEM gets its reason here.
        if (pem.empty() || !writeFileAtomically(privatePath, pem, 0600, error)) {
            EVP_PKEY_free(key);
            return pem.empty() ? fail("cannot write the private key as PEM") : nullptr;
        }
    }
    // The check also covers keys read from the file, so a PEM holding another kind of key is
    // refused instead of being used as the RSA pair.
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        return fail(fmt::format("{} is not an RSA key", privatePath));
    }
    std::string publicPem = publicPemOf(key);
    if (publicPem.empty() || !writeFileAtomically(publicPath, publicPem, 0644, error)) {
        EVP_PKEY_free(key);
        return publicPem.empty() ? fail("cannot write the public key as PEM") : nullptr;
    }
    return std::unique_ptr<SiteKeys>(new SiteKeys(key, std::move(publicPem)));
}

SiteKeys::~SiteKeys() { EVP_PKEY_free(key_); }

}  // namespace demosite
