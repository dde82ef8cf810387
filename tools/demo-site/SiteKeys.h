#pragma once
// The site's RSA key pair. Made on the first start in the data folder
// ("site-key.pem", owner-only, and "public.pem") and read back on later starts;
// the public half goes into the application's bundle folder so that the client
// can seal credentials the site alone can open. Read-only after loading, so one
// instance serves every request thread.

#include <openssl/types.h>

#include <memory>
#include <string>

namespace demosite {

class SiteKeys final {
public:
    // Loads the pair from `dataDir`, or makes a new 2048-bit pair there. Nullptr
    // with a reason when the folder cannot be written or the key cannot be read.
    static std::unique_ptr<SiteKeys> loadOrCreate(const std::string& dataDir, std::string* error);

    ~SiteKeys();
    SiteKeys(const SiteKeys&) = delete;
    SiteKeys& operator=(const SiteKeys&) = delete;

    EVP_PKEY* privateKey() const { return key_; }
    // The public key as a PEM "PUBLIC KEY" block.
    const std::string& publicKeyPem() const { return publicPem_; }

private:
    SiteKeys(EVP_PKEY* key, std::string publicPem) : key_(key), publicPem_(std::move(publicPem)) {}

    EVP_PKEY* key_ = nullptr;
    std::string publicPem_;
};

}  // namespace demosite
