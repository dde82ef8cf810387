/*
 * Creates and checks password records of the form "pbkdf2-sha256$iterations$salt$digest" using
 * OpenSSL's PBKDF2 with SHA-256. hashPassword draws a fresh 16-byte salt each time, so hashing the
 * same password twice gives different texts. verifyPassword parses the stored text, derives the
 * digest again with the record's own iteration count and salt, and compares the results in
 * constant time. Failures inside OpenSSL throw exceptions, while stored text that does not parse
 * returns false.
 */
#include "tools/demo-site/PasswordHasher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

namespace demosite {
namespace {

constexpr int kIterations = 20000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kDigestBytes = 32;

std::string toHex(const unsigned char* bytes, std::size_t count) {
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) out += fmt::format("{:02x}", bytes[i]);
    return out;
}

// Accepts lower-case hex only, matching what toHex writes; an odd length or any other character
// gives nullopt.
std::optional<std::vector<unsigned char>> fromHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        for (char c : text.substr(i, 2)) {
            value <<= 4;
            if (c >= '0' && c <= '9') value |= c - '0';
            else if (c >= 'a' && c <= 'f') value |= c - 'a' + 10;
            else return std::nullopt;
        }
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return bytes;
}

// Throws when OpenSSL reports a failure, so no caller ever gets a digest that was not filled in.
std::array<unsigned char, kDigestBytes> derive(std::string_view password,
                                               const std::vector<unsigned char>& salt,
                                               int iterations) {
    std::array<unsigned char, kDigestBytes> digest{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(digest.size()), digest.data()) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return digest;
}

}  // namespace

std::string hashPassword(std::string_view password) {
    std::vector<unsigned char> salt(kSaltBytes);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("no random bytes for a password salt");
    const auto digest = derive(password, salt, kIterations);
    return fmt::format("pbkdf2-sha256${}${}${}", kIterations, toHex(salt.data(), salt.size()),
                       toHex(digest.data(), digest.size()));
}

bool verifyPassword(std::string_view password, std::string_view stored) {
    constexpr std::string_view scheme = "pbkdf2-sha256$";
    if (stored.substr(0, scheme.size()) != scheme) return false;
    stored.remove_prefix(scheme.size());
    const std::size_t first = stored.find('$');
    // When there is no first '$', the search starts at 0; that result is then thrown away by the
    // check below.
    const std::size_t second = stored.find('$', first == std::string_view::npos ? 0 : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) return false;
    int iterations = 0;
    for (char c : stored.substr(0, first)) {
        // The bound is checked before each multiplication, so the count stays well inside int. The
        // iteration count comes from the stored text, not from kIterations.
        if (c < '0' || c > '9' || iterations > 10'000'000) return false;
        iterations = iterations * 10 + (c - '0');
    }
    const auto salt = fromHex(stored.substr(first + 1, second - first - 1));
    const auto expected = fromHex(stored.substr(second + 1));
    // An empty iteration field leaves the count at 0 and fails here, while an empty salt field
    // still parses.
    if (iterations <= 0 || !salt || !expected || expected->size() != kDigestBytes) return false;
    const auto digest = derive(password, *salt, iterations);
    // CRYPTO_memcmp takes the same time wherever the two digests differ.
    return CRYPTO_memcmp(digest.data(), expected->data(), kDigestBytes) == 0;
}

}  // namespace demosite
