#pragma once
// Seals a text for the demo site the way the application's client does: an RC4
// session key drawn by the envelope, encrypted to the site's RSA public key, and
// both parts as base64 joined by a colon.

#include <string>

// `publicKeyPem` is a PEM "PUBLIC KEY" block. Throws std::runtime_error on failure.
std::string sealForSite(const std::string& publicKeyPem, const std::string& text);

// The authentication header's value for these credentials and request path
// (the path under the API prefix, as the client seals it: "/" + path).
std::string authenticationHeader(const std::string& publicKeyPem, const std::string& username,
                                 const std::string& password, const std::string& path);
