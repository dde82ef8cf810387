#pragma once
// Opens the sealed texts the application sends: the authentication header and
// the sealed password fields. A token is base64 of the RSA-encrypted RC4 session
// key, a colon, and base64 of the RC4 ciphertext; the site's private key opens it.
// Plain functions, safe on any thread; every failure comes back as a reason text
// for the refusal, never as an exception.

#include <openssl/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace demosite {

// The most a token may carry; anything longer is refused before decryption.
inline constexpr std::size_t kMaxSealedBytes = 2048;

// Makes RC4 usable (it lives in the library's legacy provider). Called once per
// process before the first token is opened; later calls do nothing.
bool loadSealingCiphers();

// Strict standard-alphabet base64 with "=" padding and no line breaks.
std::optional<std::string> decodeBase64(std::string_view text);

// The clear text of a token, or nullopt with the reason.
std::optional<std::string> openSealedToken(EVP_PKEY* privateKey, std::string_view token,
                                           std::string* reason);

// What an opened authentication header says: user name, line feed, password,
// line feed, then the path of the request it was sealed for.
struct SealedCredentials {
    std::string username;
    std::string password;
    std::string path;
};

// Splits an opened header at its first and last line feed; nullopt when it has
// fewer than two. The password may itself hold line feeds, the path cannot.
std::optional<SealedCredentials> splitSealedCredentials(std::string_view opened);

// Whether a sealed path names the request target actually received, both taken
// relative to the API prefix. Leading slashes are ignored (the client seals "/"
// plus the path, or "//" plus the path when its base URL lacks a final slash);
// the rest must match exactly, or after percent-decoding both sides.
bool sealedPathMatches(std::string_view sealedPath, std::string_view relativeTarget);

}  // namespace demosite
