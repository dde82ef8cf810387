/*
 * Gives the tests one RSA key pair, generated on first use and kept for the life of the program,
 * and writes its public half as a PEM file. It opens tokens by splitting them at their single
 * colon into a base64 encrypted key and a base64 body, then opening the envelope with the private
 * key.
 */
#include "tests/common/TestServerKey.h"

#include <filesystem>
#include <fstream>

#include "platform/security/SecEnvelope.h"
#include "platform/security/SecKey.h"

const std::shared_ptr<SecKey>& TestServerKey::privateKey() {
    // A function-local static, so the 2048-bit generation runs once and every caller shares the
    // same pair.
    static const std::shared_ptr<SecKey> key = SecKey::generateRSAKeyPair(2048);
    return key;
}

std::string TestServerKey::writePublicKey(const std::string& folder, const std::string& name) {
    const auto path = (std::filesystem::path(folder) / name).string();
    std::ofstream(path) << privateKey()->publicKeyPEM();
    return path;
}

OpenedToken TestServerKey::open(const std::string& token) {
    OpenedToken opened;
    const auto colon = token.find(':');
    // Exactly one colon is required, and none or a second one returns all three fields empty.
    if (colon == std::string::npos || token.find(':', colon + 1) != std::string::npos) return opened;
    auto key = NSData::dataWithBase64EncodedString(token.substr(0, colon));
    auto body = NSData::dataWithBase64EncodedString(token.substr(colon + 1));
    // Either half failing to decode as base64 also returns an empty result.
    if (!key || !body) return opened;
    opened.encryptedKey = *key;
    opened.cipherText = *body;
    SecEnvelope envelope{opened.encryptedKey, NSData(), opened.cipherText};
    // When the envelope does not open, text stays empty while both decoded parts are still
    // returned.
    if (auto text = envelope.open(*privateKey())) opened.text = text->toString();
    return opened;
}
