#pragma once
// Passwords are kept only as salted PBKDF2-HMAC-SHA256 digests, written as
// "pbkdf2-sha256$<iterations>$<salt hex>$<digest hex>". Plain functions, safe on
// any thread; a stored text that does not parse simply never verifies.

#include <string>
#include <string_view>

namespace demosite {

std::string hashPassword(std::string_view password);

// Constant-time comparison of the digest of `password` with the stored one.
bool verifyPassword(std::string_view password, std::string_view stored);

}  // namespace demosite
