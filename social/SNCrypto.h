#pragma once
// SNCrypto: the authenticated cipher of the app bridge's replies. A master
// key (17 random bytes, the first the format version 1, as Base64 text) is
// made once per installation and handed to the network's application with
// each call; both sides derive from it an AES-256 key and an HMAC-SHA256 key.
//
// A sealed message is Base64 of: version byte 1, the 32-byte MAC, a 16-byte
// IV, then the padded plaintext encrypted with AES-256-CBC. The MAC covers
// the IV, the ciphertext and caller-given additional data (each with its
// length), so a reply cannot be altered, nor moved to another method or
// version, without decryption failing.
//
// Key material is wiped when the object goes away. Pure computation; safe
// from any thread, one object per thread.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSData.h"

class SNCrypto final {
    struct Passkey {};

public:
    static constexpr std::size_t kKeyLength = 32;

    SNCrypto(Passkey, NSData encryptionKey, NSData macKey);
    ~SNCrypto();
    SNCrypto(const SNCrypto&) = delete;
    SNCrypto& operator=(const SNCrypto&) = delete;

    // A new master key: Base64 text of 17 bytes, the first 1.
    static std::string makeMasterKey();
    // `count` bytes of the platform's secure generator; nullopt when it fails.
    static std::optional<NSData> randomBytes(std::size_t count);

    // nullptr when the key does not decode, does not begin with byte 1, or
    // carries fewer than 10 key bytes.
    static std::unique_ptr<SNCrypto> initWithMasterKey(const std::string& masterKey);
    // Both keys as Base64 text of 32 bytes; nullptr otherwise.
    static std::unique_ptr<SNCrypto> initWithEncryptionKey(const std::string& encryptionKey, const std::string& macKey);

    // Base64 of the sealed message; nullopt when the cipher fails.
    std::optional<std::string> encrypt(const NSData& plainText, const NSData& additionalDataToSign) const;
    // The plaintext; nullopt for text that is not a sealed message of this
    // format, a MAC that does not match (altered bytes, other additional
    // data) or a cipher failure.
    std::optional<NSData> decrypt(const std::string& cipherText, const NSData& additionalSignedData) const;

    NSData _macForIV(const NSData& iv, const NSData& cipherData, const NSData& additionalDataToSign) const;

    const NSData& encryptionKeyData() const { return encryptionKeyData_; }
    const NSData& macKeyData() const { return macKeyData_; }

    // Base64 as the bridge reads it: tab, line feed, form feed, carriage
    // return and space are skipped; anything else outside the alphabet fails.
    static std::optional<NSData> decodeBase64(const std::string& text);

private:
    NSData encryptionKeyData_;
    NSData macKeyData_;
};

// Overwrites the bytes with zeros in a way the compiler keeps.
void SNSecureZero(NSData& data);
