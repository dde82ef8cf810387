#pragma once
// A server key pair for the sealing tests: made once per test program, its
// public half written as "public.pem" where a test wants it, and tokens
// opened with its private half the way the server opens them.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSData.h"

class SecKey;

struct OpenedToken {
    NSData encryptedKey;
    NSData cipherText;
    std::optional<std::string> text;  // nothing when the token does not open
};

class TestServerKey {
public:
    // The one 2048-bit key pair of the test program.
    static const std::shared_ptr<SecKey>& privateKey();
    // Writes the public key into `folder`; returns the file's path.
    static std::string writePublicKey(const std::string& folder, const std::string& name = "public.pem");
    // Splits "<base64>:<base64>" and opens it; a malformed token opens to nothing.
    static OpenedToken open(const std::string& token);
};
