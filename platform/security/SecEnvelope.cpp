/*
 * Seals and opens RSA-wrapped RC4 envelopes with the library's EVP Seal and Open calls.
 * SecEnvelopeSealer owns one cipher context that it reuses across begin, update and finish.
 * `begun_` is set only by a successful begin and cleared by finish, so update and finish fail
 * unless a begin came first. SecEnvelope::seal runs the three steps on one sealer and appends
 * finish's output to the body; open works the other way on a fresh context of its own. Both feed
 * bytes in chunks of kChunk.
 */
#include "platform/security/SecEnvelope.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/security/SecCryptoProviders.h"
#include "platform/security/SecKey.h"
#include "platform/security/SecKeyOpenSSL.h"

namespace {

// Deleter so open's context is freed on every return path.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// Updates in chunks the library's int lengths can describe.
constexpr std::size_t kChunk = 1 << 20;

}  // namespace

// The context may be null when allocation fails; begin checks it before any use.
SecEnvelopeSealer::SecEnvelopeSealer() : context_(EVP_CIPHER_CTX_new()) {}

SecEnvelopeSealer::~SecEnvelopeSealer() { EVP_CIPHER_CTX_free(context_); }

// `begun_` is cleared first, so a failed begin also stops update and finish. The reset lets one
// sealer begin again after earlier use.
std::optional<NSData> SecEnvelopeSealer::begin(const SecKey& recipient) {
    begun_ = false;
    if (!context_ || !SecLoadCryptoProviders() || !recipient.isRSA()) return std::nullopt;
    EVP_PKEY* key = SecKeyGetEVPKey(recipient);
    // The buffer is sized to the recipient's block size, and the reported length is checked
    // against it below.
    std::vector<unsigned char> encryptedKey(recipient.blockSize());
    // EVP_SealInit takes arrays so it can encrypt for several recipients; here there is exactly
    // one.
    unsigned char* keys[1] = {encryptedKey.data()};
    int encryptedKeyLength = 0;
    unsigned char iv[EVP_MAX_IV_LENGTH] = {};
    if (EVP_CIPHER_CTX_reset(context_) != 1 ||
        EVP_SealInit(context_, EVP_rc4(), keys, &encryptedKeyLength, iv, &key, 1) != 1 ||
        encryptedKeyLength <= 0 || static_cast<std::size_t>(encryptedKeyLength) > encryptedKey.size())
        return std::nullopt;
    iv_ = NSData(iv, static_cast<std::size_t>(EVP_CIPHER_CTX_get_iv_length(context_)));
    begun_ = true;
    return NSData(encryptedKey.data(), static_cast<std::size_t>(encryptedKeyLength));
}

// Input is fed in chunks whose lengths fit the library's int; 2.5 MiB goes as 1, 1 and 0.5 MiB.
// Each output buffer has one extra block of room. Empty input returns an empty NSData, not
// nullopt.
std::optional<NSData> SecEnvelopeSealer::update(const void* bytes, std::size_t length) {
    if (!begun_ || (length > 0 && !bytes)) return std::nullopt;
    const auto* in = static_cast<const unsigned char*>(bytes);
    NSData out;
    std::vector<unsigned char> buffer;
    for (std::size_t done = 0; done < length;) {
        const std::size_t chunk = std::min(kChunk, length - done);
        buffer.resize(chunk + EVP_MAX_BLOCK_LENGTH);
        int written = 0;
        if (EVP_SealUpdate(context_, buffer.data(), &written, in + done, static_cast<int>(chunk)) != 1)
            return std::nullopt;
        out.appendBytes(buffer.data(), static_cast<std::size_t>(written));
        done += chunk;
    }
    return out;
}

// `begun_` is cleared before the final call, so even a failed finish needs a new begin.
std::optional<NSData> SecEnvelopeSealer::finish() {
    if (!begun_) return std::nullopt;
    begun_ = false;
    unsigned char buffer[EVP_MAX_BLOCK_LENGTH];
    int written = 0;
    if (EVP_SealFinal(context_, buffer, &written) != 1) return std::nullopt;
    return NSData(buffer, static_cast<std::size_t>(written));
}

// The sealer is local: its iv is copied into the result before the sealer is destroyed.
std::optional<SecEnvelope> SecEnvelope::seal(const SecKey& recipient, const NSData& plaintext) {
    SecEnvelopeSealer sealer;
    auto encryptedKey = sealer.begin(recipient);
    if (!encryptedKey) return std::nullopt;
    auto body = sealer.update(plaintext.bytes(), plaintext.length());
    if (!body) return std::nullopt;
    auto tail = sealer.finish();
    if (!tail) return std::nullopt;
    body->appendData(*tail);
    return SecEnvelope{std::move(*encryptedKey), sealer.iv(), std::move(*body)};
}

// The key length is checked against INT_MAX because EVP_OpenInit takes an int length.
std::optional<NSData> SecEnvelope::open(const SecKey& privateKey) const {
    if (!privateKey.isPrivate() || !privateKey.isRSA() || !SecLoadCryptoProviders()) return std::nullopt;
    if (encryptedKey.length() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    unsigned char ivBytes[EVP_MAX_IV_LENGTH] = {};
    // Copies the stored iv into a zeroed buffer, cut at EVP_MAX_IV_LENGTH; an empty iv, as RC4
    // produces, leaves it all zeros.
    std::copy_n(iv.bytes(), std::min<std::size_t>(iv.length(), sizeof ivBytes), ivBytes);
    // This step decrypts the session key with the private key, so the wrong key or a damaged
    // encrypted key fails here.
    if (EVP_OpenInit(context.get(), EVP_rc4(), encryptedKey.bytes(), static_cast<int>(encryptedKey.length()),
                     ivBytes, SecKeyGetEVPKey(privateKey)) != 1)
        return std::nullopt;
    NSData out;
    std::vector<unsigned char> buffer;
    // Same chunking as the sealer's update, for the same int limit.
    for (std::size_t done = 0; done < ciphertext.length();) {
        const std::size_t chunk = std::min(kChunk, ciphertext.length() - done);
        buffer.resize(chunk + EVP_MAX_BLOCK_LENGTH);
        int written = 0;
        if (EVP_OpenUpdate(context.get(), buffer.data(), &written, ciphertext.bytes() + done,
                           static_cast<int>(chunk)) != 1)
            return std::nullopt;
        out.appendBytes(buffer.data(), static_cast<std::size_t>(written));
        done += chunk;
    }
    unsigned char tail[EVP_MAX_BLOCK_LENGTH];
    int written = 0;
    if (EVP_OpenFinal(context.get(), tail, &written) != 1) return std::nullopt;
    out.appendBytes(tail, static_cast<std::size_t>(written));
    return out;
}
