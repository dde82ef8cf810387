#pragma once
// Seals texts for the site server's RSA public key, so that the server alone
// can read the credentials of the authentication header and the passwords the
// client sends. A token is one line: the RSA-encrypted RC4 session key in
// base64, a colon, and the RC4 ciphertext of the text's UTF-8 bytes in base64.
// Every token draws a fresh session key and reads the key file afresh.
//
// The encrypter holds only the key file's path, so it may be used from any
// thread. Failures (a missing or unreadable key file, a key that is not RSA, a
// text longer than 2048 bytes, a library failure) give no token and are not
// logged; the caller decides what a missing token means. The sealed text never
// leaves this class in clear.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"

class SecKey;
class SecEnvelopeSealer;

class QDEncrypter final : public NSObject {
public:
    // The most bytes a sealed text, or one encoded part of a token, may hold.
    static constexpr std::size_t kMaxSealedBytes = 2048;

    // The one encrypter of the process: made with `publicKeyPath` on the first
    // call; later calls return it and ignore their argument. The application
    // makes it at start-up, before the API client.
    static std::shared_ptr<QDEncrypter> sharedInstanceWithPublicKeyPath(const std::string& publicKeyPath);
    // The encrypter made by sharedInstanceWithPublicKeyPath(); raises
    // NSInternalInconsistencyException when it has not been made yet.
    static std::shared_ptr<QDEncrypter> sharedInstance();
    // Forgets the shared encrypter so that the next call makes it again (tests).
    static void resetSharedInstanceForTesting();

    // `publicKeyPath` names a PEM file holding an RSA "PUBLIC KEY" block.
    explicit QDEncrypter(std::string publicKeyPath);

    const std::string& publicKeyPath() const { return publicKeyPath_; }

    // The token of `text`, or nothing.
    std::optional<std::string> encryptString(std::string_view text) const;
    // The token of the user name, a line feed, the password, a line feed and
    // "/" followed by `requestUri`: what the authentication header carries.
    std::optional<std::string> encryptUsername(std::string_view username, std::string_view password,
                                               std::string_view requestUri) const;

    // The steps of encryptString(), also callable on their own.
    // The RSA public key read from the key file, or nullptr.
    std::shared_ptr<SecKey> getEnvelopeKey() const;
    // Starts an envelope for `key`: its encrypted session key, or nothing.
    static std::optional<NSData> initializeEnvelopeWithContext(SecEnvelopeSealer& context, const SecKey& key);
    // The ciphertext of `input` (at most kMaxSealedBytes bytes) in a started
    // envelope, or nothing.
    static std::optional<NSData> encryptInput(std::string_view input, SecEnvelopeSealer& context);
    // One-line base64 of at most kMaxSealedBytes bytes, or nothing.
    static std::optional<std::string> base64Encode(const NSData& data);
    // "<base64 of the key>:<base64 of the ciphertext>", or nothing.
    static std::optional<std::string> assembleEnvelope(const NSData& envelopeKey, const NSData& cipherText);

private:
    const std::string publicKeyPath_;
};

using QDEncrypterPtr = std::shared_ptr<QDEncrypter>;
