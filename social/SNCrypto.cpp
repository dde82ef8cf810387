/*
 * Implements the sealed-message cipher. initWithMasterKey strips the version byte from a master
 * key and derives two keys from the remaining material, each as HMAC-SHA256 of a big-endian
 * counter (1 gives the encryption key, 2 the MAC key). encrypt pads the plaintext to whole 16-byte
 * blocks, encrypts it with AES under a fresh random IV, signs the IV and ciphertext with _macForIV
 * and prepends the version, MAC and IV. decrypt checks the layout and the MAC before it decrypts
 * anything. Temporary copies of key material and plaintext are wiped with SNSecureZero before they
 * are dropped.
 */
#include "social/SNCrypto.h"

#include <openssl/crypto.h>

#include "platform/security/CommonCryptor.h"
#include "platform/security/CommonHMAC.h"
#include "platform/security/SecRandom.h"

namespace {

constexpr uint8_t kVersion = 1;
// The version byte plus 16 bytes of key material.
constexpr std::size_t kMasterKeyLength = 17;
// The fewest key bytes that initWithMasterKey accepts after it strips the version byte.
constexpr std::size_t kMinimumKeyMaterial = 10;
constexpr std::size_t kMacLength = 32;
constexpr std::size_t kIVLength = 16;
constexpr std::size_t kBlock = 16;
constexpr std::size_t kHeader = 1 + kMacLength + kIVLength;  // 49

// Most significant byte first, so 0x00000102 becomes 00 00 01 02 and both sides of the bridge hash
// the same bytes for a length or a counter.
void appendBigEndian32(NSData& data, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    data.appendBytes(bytes, sizeof bytes);
}

// The result is one HMAC-SHA256 output, so it is 32 bytes long whatever the length of the
// material; that matches kKeyLength and the AES-256 key size.
NSData deriveKey(const NSData& keyMaterial, uint32_t index) {
    NSData counter;
    appendBigEndian32(counter, index);
    return CCHmac(kCCHmacAlgSHA256, keyMaterial, counter);
}

bool isSkippedWhitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

// Empty data has nothing to wipe, so its byte pointer is never touched.
void SNSecureZero(NSData& data) {
    if (!data.empty()) OPENSSL_cleanse(data.mutableBytes(), data.length());
}

SNCrypto::SNCrypto(Passkey, NSData encryptionKey, NSData macKey)
    : encryptionKeyData_(std::move(encryptionKey)), macKeyData_(std::move(macKey)) {}

SNCrypto::~SNCrypto() {
    SNSecureZero(encryptionKeyData_);
    SNSecureZero(macKeyData_);
}

// setLength sizes the buffer so the generator writes into it in place. A count of 0 returns empty
// data without calling the generator. On failure, the partly filled buffer is wiped before nullopt
// is returned.
std::optional<NSData> SNCrypto::randomBytes(std::size_t count) {
    NSData bytes;
    bytes.setLength(count);
    if (count > 0 && SecRandomCopyBytes(kSecRandomDefault, count, bytes.mutableBytes()) != 0) {
        SNSecureZero(bytes);
        return std::nullopt;
    }
    return bytes;
}

std::string SNCrypto::makeMasterKey() {
    auto bytes = randomBytes(kMasterKeyLength);
    // No generator means no key at all: a predictable one would be worse.
    if (!bytes) return "";
    // Overwrites the first random byte so the key announces format version 1; the other 16 bytes
    // are the key material.
    bytes->mutableBytes()[0] = kVersion;
    std::string key = bytes->base64EncodedStringWithOptions();
    SNSecureZero(*bytes);
    return key;
}

std::optional<NSData> SNCrypto::decodeBase64(const std::string& text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        // A byte at or above 0x80 rejects the whole text instead of being skipped, so non-ASCII
        // input never reaches the decoder.
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        if (!isSkippedWhitespace(c)) compact.push_back(c);
    }
    return NSData::dataWithBase64EncodedString(compact);
}

std::unique_ptr<SNCrypto> SNCrypto::initWithMasterKey(const std::string& masterKey) {
    auto decoded = decodeBase64(masterKey);
    if (!decoded || decoded->empty() || decoded->bytes()[0] != kVersion) {
        if (decoded) SNSecureZero(*decoded);
        return nullptr;
    }
    // Copies everything after the version byte; for a key from makeMasterKey that is 16 bytes.
    NSData material(decoded->bytes() + 1, decoded->length() - 1);
    SNSecureZero(*decoded);
    if (material.length() < kMinimumKeyMaterial) {
        SNSecureZero(material);
        return nullptr;
    }
    // Different counters give unrelated keys from one material, so the encryption key never
    // doubles as the MAC key.
    NSData encryptionKey = deriveKey(material, 1);
    NSData macKey = deriveKey(material, 2);
    SNSecureZero(material);
    return std::make_unique<SNCrypto>(Passkey{}, std::move(encryptionKey), std::move(macKey));
}

std::unique_ptr<SNCrypto> SNCrypto::initWithEncryptionKey(const std::string& encryptionKey, const std::string& macKey) {
    auto encryption = decodeBase64(encryptionKey);
    auto mac = decodeBase64(macKey);
    // Both keys must decode to exactly 32 bytes. On any failure, whatever did decode is wiped.
    if (!encryption || !mac || encryption->length() != kKeyLength || mac->length() != kKeyLength) {
        if (encryption) SNSecureZero(*encryption);
        if (mac) SNSecureZero(*mac);
        return nullptr;
    }
    return std::make_unique<SNCrypto>(Passkey{}, std::move(*encryption), std::move(*mac));
}

// Each variable-length field is preceded by its length, so shifting bytes between the ciphertext
// and the additional data changes the signed input. For 32 bytes of ciphertext and 3 of additional
// data, the signed bytes are the IV, 00 00 00 20, the ciphertext, 00 00 00 03, then the data. The
// IV has a fixed length and gets no prefix.
NSData SNCrypto::_macForIV(const NSData& iv, const NSData& cipherData, const NSData& additionalDataToSign) const {
    NSData signedBytes;
    signedBytes.appendData(iv);
    appendBigEndian32(signedBytes, static_cast<uint32_t>(cipherData.length()));
    signedBytes.appendData(cipherData);
    appendBigEndian32(signedBytes, static_cast<uint32_t>(additionalDataToSign.length()));
    signedBytes.appendData(additionalDataToSign);
    return CCHmac(kCCHmacAlgSHA256, macKeyData_, signedBytes);
}

std::optional<std::string> SNCrypto::encrypt(const NSData& plainText, const NSData& additionalDataToSign) const {
    // A 20-byte plaintext gets 12 bytes of padding and becomes 32 bytes. A 16-byte one gets a
    // whole extra block of 16, so the pad length is never 0.
    const std::size_t padLength = kBlock - plainText.length() % kBlock;  // 1 to 16
    auto iv = randomBytes(kIVLength);
    // The padding is padLength-1 random bytes followed by one byte holding padLength; decrypt
    // reads back only that last byte.
    auto filler = randomBytes(padLength - 1);
    if (!iv || !filler) return std::nullopt;

    NSData padded = plainText;
    padded.appendData(*filler);
    const uint8_t padByte = static_cast<uint8_t>(padLength);
    padded.appendBytes(&padByte, 1);

    NSData cipherData;
    // Options 0 asks the cryptor for no padding of its own because the input is already
    // block-aligned, so the output length must equal the padded length.
    CCCryptorStatus status = CCCrypt(kCCEncrypt, kCCAlgorithmAES, 0, encryptionKeyData_.bytes(),
                                     encryptionKeyData_.length(), iv->bytes(), padded.bytes(), padded.length(),
                                     cipherData);
    // Wiped before the status check so the padded plaintext is cleared on every path; wiping keeps
    // the length that the next line compares.
    SNSecureZero(padded);
    if (status != kCCSuccess || cipherData.length() != padded.length()) return std::nullopt;

    // The MAC is computed over the ciphertext, not the plaintext, so decrypt can reject altered
    // input before it decrypts anything.
    NSData mac = _macForIV(*iv, cipherData, additionalDataToSign);
    NSData sealed;
    sealed.appendBytes(&kVersion, 1);
    sealed.appendData(mac);
    sealed.appendData(*iv);
    sealed.appendData(cipherData);
    return sealed.base64EncodedStringWithOptions();
}

std::optional<NSData> SNCrypto::decrypt(const std::string& cipherText, const NSData& additionalSignedData) const {
    auto sealed = decodeBase64(cipherText);
    // Layout is checked before the MAC. Fewer than 49 bytes, or a ciphertext that is not whole
    // blocks, fails. Exactly 49 bytes means an empty ciphertext, which goes on to the MAC check.
    if (!sealed || sealed->length() < kHeader || (sealed->length() - kHeader) % kBlock != 0 ||
        sealed->bytes()[0] != kVersion)
        return std::nullopt;
    // The IV sits after the version byte and the 32-byte MAC, at offset 33.
    NSData iv = sealed->subdataWithRange(1 + kMacLength, kIVLength);
    NSData cipherData = sealed->subdataWithRange(kHeader, sealed->length() - kHeader);
    NSData expected = _macForIV(iv, cipherData, additionalSignedData);
    // Compared in constant time: timing must not tell how much of a forged MAC was right.
    if (CRYPTO_memcmp(expected.bytes(), sealed->bytes() + 1, kMacLength) != 0) return std::nullopt;
    if (cipherData.empty()) return NSData();

    NSData plain;
    if (CCCrypt(kCCDecrypt, kCCAlgorithmAES, 0, encryptionKeyData_.bytes(), encryptionKeyData_.length(), iv.bytes(),
                cipherData.bytes(), cipherData.length(), plain) != kCCSuccess)
        return std::nullopt;
    // The last decrypted byte gives the pad length: 32 bytes ending in 0x0C leave 20.
    const uint8_t padLength = plain.bytes()[plain.length() - 1];
    if (padLength >= 1 && padLength <= kBlock && padLength <= plain.length()) plain.setLength(plain.length() - padLength);
    return plain;
}
