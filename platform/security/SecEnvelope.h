#pragma once
// The digital envelope: bytes encrypted with a fresh 128-bit RC4 session key,
// and that session key encrypted for the recipient's RSA public key (PKCS #1
// v1.5 padding). Only the holder of the private key can open it.
//
// SecEnvelope::seal does it in one call; SecEnvelopeSealer does it in the
// steps of the library (begin: draw and encrypt the session key; update:
// encrypt bytes; finish) for callers that report each step. Both are safe to
// use from any thread, one sealer per thread. Failures (a key that is not RSA,
// a library failure) give nullopt and are not logged; the session key never
// leaves the library.

#include <cstddef>
#include <memory>
#include <optional>

#include "platform/foundation/NSData.h"

class SecKey;
struct evp_cipher_ctx_st;

struct SecEnvelope {
    NSData encryptedKey;  // the session key under RSA: as many bytes as the recipient's modulus
    NSData iv;            // empty: RC4 takes no initialisation vector
    NSData ciphertext;    // as many bytes as the plaintext

    // Seals `plaintext` (any length, also empty) for `recipient`, an RSA public
    // key (a private key seals for its public half).
    static std::optional<SecEnvelope> seal(const SecKey& recipient, const NSData& plaintext);
    // The plaintext, or nullopt when `privateKey` is not the recipient's key
    // or the envelope is damaged such that the session key cannot be read.
    std::optional<NSData> open(const SecKey& privateKey) const;
};

class SecEnvelopeSealer {
public:
    SecEnvelopeSealer();
    ~SecEnvelopeSealer();
    SecEnvelopeSealer(const SecEnvelopeSealer&) = delete;
    SecEnvelopeSealer& operator=(const SecEnvelopeSealer&) = delete;

    // Draws a new session key and returns it encrypted for `recipient`.
    std::optional<NSData> begin(const SecKey& recipient);
    // The ciphertext of the next bytes; nullopt before a successful begin().
    std::optional<NSData> update(const void* bytes, std::size_t length);
    // Ends the envelope; its output (empty for RC4) completes the ciphertext.
    std::optional<NSData> finish();
    // The initialisation vector that begin() chose (empty for RC4).
    const NSData& iv() const { return iv_; }

private:
    evp_cipher_ctx_st* context_ = nullptr;  // owned
    NSData iv_;
    bool begun_ = false;
};
