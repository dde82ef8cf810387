#include "sharing/OASignatureProviding.h"

#include "platform/security/CommonHMAC.h"

std::string OAHMAC_SHA1SignatureProvider::signClearText(std::string_view text, std::string_view secret) const {
    // A 20-byte digest is 28 base64 characters, well under any line length.
    return CCHmac(kCCHmacAlgSHA1, secret.data(), secret.size(), text.data(), text.size())
        .base64EncodedStringWithOptions(0);
}
