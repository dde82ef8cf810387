/*
 * Encrypts or decrypts one buffer in a single call through the crypto library's EVP cipher
 * interface. CCCrypt checks its arguments and turns the algorithm, key length and ECB option into
 * a cipher name with aesName. It then fetches that cipher and sets up a context in two init steps:
 * the cipher and direction first, then the key and IV. One update and one final write into a
 * buffer, which is then cut to the bytes produced. `dataOut` is reset on entry and filled only on
 * success, and the providers are loaded before the fetch.
 */
#include "platform/security/CommonCryptor.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>
#include <vector>

#include "platform/security/SecCryptoProviders.h"

namespace {

// Deleters that let std::unique_ptr release the context and the fetched cipher on every return
// path.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct CipherFree {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};

// Returns nullptr for any other key length, which CCCrypt reports as kCCParamError; for example,
// 24 bytes with ECB gives "AES-192-ECB".
const char* aesName(std::size_t keyLength, bool ecb) {
    switch (keyLength) {
        case kCCKeySizeAES128: return ecb ? "AES-128-ECB" : "AES-128-CBC";
        case kCCKeySizeAES192: return ecb ? "AES-192-ECB" : "AES-192-CBC";
        case kCCKeySizeAES256: return ecb ? "AES-256-ECB" : "AES-256-CBC";
        default: return nullptr;
    }
}

}  // namespace

CCCryptorStatus CCCrypt(CCOperation op, CCAlgorithm algorithm, CCOptions options, const void* key,
                        std::size_t keyLength, const void* iv, const void* dataIn, std::size_t dataInLength,
                        NSData& dataOut) {
    // Cleared first, so every early return below leaves it empty.
    dataOut = NSData();
    // The length is later cast to int, and the output adds one block; keeping it 64 below INT_MAX
    // keeps those ints from overflowing.
    if ((op != kCCEncrypt && op != kCCDecrypt) || !key || (dataInLength > 0 && !dataIn) ||
        dataInLength > static_cast<std::size_t>(INT_MAX) - 64)
        return kCCParamError;
    // Any option bit besides padding and ECB is rejected.
    if ((options & ~(kCCOptionPKCS7Padding | kCCOptionECBMode)) != 0) return kCCParamError;
    SecLoadCryptoProviders();

    const bool aes = algorithm == kCCAlgorithmAES;
    const char* name = nullptr;
    if (aes) {
        name = aesName(keyLength, (options & kCCOptionECBMode) != 0);
    } else if (algorithm == kCCAlgorithmRC4) {
        // Other RC4 key lengths leave `name` null and end in kCCParamError.
        if (keyLength >= kCCKeySizeMinRC4 && keyLength <= kCCKeySizeMaxRC4) name = "RC4";
    } else {
        return kCCParamError;
    }
    if (!name) return kCCParamError;
    // Padding applies to AES only; for RC4 the padding bit is accepted but padding stays off. With
    // padding off, 20 input bytes give 20 % 16 = 4 and fail below.
    const bool padded = aes && (options & kCCOptionPKCS7Padding) != 0;
    // Unpadded input, and any ciphertext to decrypt, comes in whole blocks.
    if (aes && (!padded || op == kCCDecrypt) && dataInLength % kCCBlockSizeAES128 != 0) return kCCAlignmentError;

    std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, name, nullptr));
    // A name the loaded providers cannot supply reports kCCUnimplemented.
    if (!cipher) return kCCUnimplemented;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context) return kCCMemoryFailure;

    static const unsigned char zeroIV[16] = {};
    const bool usesIV = aes && (options & kCCOptionECBMode) == 0;
    // ECB and RC4 get no IV at all; CBC uses the caller's 16 bytes or the zero block.
    const auto* ivBytes = usesIV ? (iv ? static_cast<const unsigned char*>(iv) : zeroIV) : nullptr;
    // RC4 takes keys of any length: set it before the key is installed.
    if (EVP_CipherInit_ex2(context.get(), cipher.get(), nullptr, nullptr, op == kCCEncrypt, nullptr) != 1)
        return kCCParamError;
    if (!aes && EVP_CIPHER_CTX_set_key_length(context.get(), static_cast<int>(keyLength)) != 1)
        return kCCParamError;
    // The direction argument -1 keeps the direction set by the first init.
    if (EVP_CipherInit_ex2(context.get(), nullptr, static_cast<const unsigned char*>(key), ivBytes, -1,
                           nullptr) != 1)
        return kCCParamError;
    EVP_CIPHER_CTX_set_padding(context.get(), padded ? 1 : 0);

    // Padding adds at most one block on encryption: 32 padded bytes encrypt to 48, which fits in
    // 32 + 16.
    std::vector<uint8_t> out(dataInLength + kCCBlockSizeAES128);
    int written = 0;
    int finalWritten = 0;
    static const unsigned char nothing = 0;
    // A non-null pointer stands in for empty input, so the library is never handed null.
    const auto* in = dataInLength ? static_cast<const unsigned char*>(dataIn) : &nothing;
    if (EVP_CipherUpdate(context.get(), out.data(), &written, in, static_cast<int>(dataInLength)) != 1)
        return kCCParamError;
    // On decryption a final failure means bad padding; on encryption it is reported as an
    // alignment error.
    if (EVP_CipherFinal_ex(context.get(), out.data() + written, &finalWritten) != 1)
        return op == kCCDecrypt ? kCCDecodeError : kCCAlignmentError;
    out.resize(static_cast<std::size_t>(written + finalWritten));
    dataOut = NSData(std::move(out));
    return kCCSuccess;
}
