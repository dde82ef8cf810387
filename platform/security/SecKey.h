#pragma once
// SecKey: an asymmetric key (RSA, or any type the crypto library reads),
// either a public key or a private key with its public half.
//
// Keys are immutable and shared (std::shared_ptr); they may be used from any
// thread. Two keys are equal when they are of the same kind (public or
// private) and have the same public key, compared by the DER form of their
// SubjectPublicKeyInfo. Reading a key that is missing or malformed gives
// nullptr; a key's material is never logged or written by this class.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"

struct evp_pkey_st;

class SecKey final : public NSObject {
public:
    ~SecKey() override;

    // The first PEM block labelled "PUBLIC KEY" (a SubjectPublicKeyInfo).
    static std::shared_ptr<SecKey> createWithPublicKeyPEM(std::string_view pem);
    // An unencrypted private key in PEM ("PRIVATE KEY" or "RSA PRIVATE KEY").
    static std::shared_ptr<SecKey> createWithPrivateKeyPEM(std::string_view pem);
    // A public key from the DER form of its SubjectPublicKeyInfo.
    static std::shared_ptr<SecKey> createWithSubjectPublicKeyInfo(const NSData& der);
    // A new RSA key pair (public exponent 65537); the private key is returned.
    static std::shared_ptr<SecKey> generateRSAKeyPair(int bits);

    bool isPrivate() const { return private_; }
    bool isRSA() const;
    // The size in bytes of one block encrypted with this key (the RSA modulus).
    std::size_t blockSize() const;
    // The public half; the key itself when it is public.
    std::shared_ptr<SecKey> publicKey() const;
    NSData subjectPublicKeyInfo() const;
    // "-----BEGIN PUBLIC KEY-----" ... of the public half.
    std::string publicKeyPEM() const;

    bool isEqual(const NSObject& other) const override;
    std::size_t hash() const override;

private:
    SecKey(evp_pkey_st* key, bool isPrivate) : key_(key), private_(isPrivate) {}
    friend std::shared_ptr<SecKey> SecKeyCreateWithEVPKey(evp_pkey_st* key, bool isPrivate);
    friend evp_pkey_st* SecKeyGetEVPKey(const SecKey& key);

    evp_pkey_st* key_ = nullptr;  // owned
    bool private_ = false;
};
