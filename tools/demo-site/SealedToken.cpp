/*
 * Turns a sealed token into clear text and checks what it says. openSealedToken splits the token
 * at its single colon, base64-decodes both halves with decodeBase64 and makes sure RC4 is loaded.
 * It then lets the private key open the session key and decrypts the rest. splitSealedCredentials
 * cuts the opened header into user name, password and path, and sealedPathMatches compares that
 * path with the received target. The only shared state is the once-only provider load behind
 * loadSealingCiphers.
 */
#include "tools/demo-site/SealedToken.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "tools/demo-site/FormEncoding.h"

namespace demosite {
namespace {

// Maps one character of the standard alphabet to its 6-bit value, 0 to 63; any other character,
// "=" included, gives -1 so the caller can refuse it.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Deleter for the unique_ptr below, so every early refusal after the context is made still frees
// it.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Strips every leading slash, not just one, so "/x" and "//x" both become "x".
std::string_view withoutLeadingSlashes(std::string_view text) {
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    return text;
}

}  // namespace

// The result of the first call is kept for all later ones; the providers stay loaded, and RC4 is
// fetched only to prove it can be, then released.
bool loadSealingCiphers() {
    static bool available = false;
    static std::once_flag once;
    std::call_once(once, [] {
        // Loading "legacy" replaces the implicit default provider, so load both.
        OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
        EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
        available = legacy && standard && rc4;
        EVP_CIPHER_free(rc4);
    });
    return available;
}

std::optional<std::string> decodeBase64(std::string_view text) {
    // Example: "TWE=" is one group with one padding character, so it yields the two bytes "Ma"; an
    // empty text yields an empty string.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::array<int, 4> v{};
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // Padding counts only in the third or fourth place of the final group; an "=" anywhere
            // else falls through to base64Value and is refused.
            if (c == '=' && last && j >= 2) {
                ++padding;
                v[j] = 0;
                continue;
            }
            if (padding > 0) return std::nullopt;  // data after padding
            v[j] = base64Value(c);
            if (v[j] < 0) return std::nullopt;
        }
        const unsigned bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<char>((bits >> 16) & 0xFF));
        if (padding < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
        if (padding < 1) out.push_back(static_cast<char>(bits & 0xFF));
    }
    return out;
}

std::optional<std::string> openSealedToken(EVP_PKEY* privateKey, std::string_view token,
                                           std::string* reason) {
    auto refuse = [&](const char* why) -> std::optional<std::string> {
        if (reason) *reason = why;
        return std::nullopt;
    };
    if (!privateKey) return refuse("the site has no private key");
    if (!loadSealingCiphers()) return refuse("RC4 is not available in this OpenSSL");
    const std::size_t colon = token.find(':');
    if (colon == std::string_view::npos || token.find(':', colon + 1) != std::string_view::npos)
        return refuse("a sealed value is two base64 texts joined by one colon");
    const auto sealedKey = decodeBase64(token.substr(0, colon));
    const auto cipherText = decodeBase64(token.substr(colon + 1));
    if (!sealedKey || !cipherText) return refuse("a sealed value holds text that is not base64");
    // The sealed session key must be exactly as long as EVP_PKEY_get_size reports for the private
    // key.
    if (sealedKey->size() != static_cast<std::size_t>(EVP_PKEY_get_size(privateKey)))
        return refuse("the sealed session key does not fit the site's key");
    if (cipherText->size() > kMaxSealedBytes) return refuse("a sealed value is longer than 2048 bytes");

    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return refuse("out of memory");
    const auto* key = reinterpret_cast<const unsigned char*>(sealedKey->data());
    if (EVP_OpenInit(ctx.get(), EVP_rc4(), key, static_cast<int>(sealedKey->size()), nullptr,
                     privateKey) != 1)
        return refuse("the sealed session key does not open with the site's key");
    // The room beyond the ciphertext's length leaves space for whatever EVP_OpenFinal writes after
    // the update.
    std::vector<unsigned char> plain(cipherText->size() + 16);
    int written = 0;
    int finalWritten = 0;
    const auto* input = reinterpret_cast<const unsigned char*>(cipherText->data());
    if (EVP_DecryptUpdate(ctx.get(), plain.data(), &written, input,
                          static_cast<int>(cipherText->size())) != 1 ||
        EVP_OpenFinal(ctx.get(), plain.data() + written, &finalWritten) != 1)
        return refuse("the sealed text does not decrypt");
    return std::string(reinterpret_cast<const char*>(plain.data()),
                       static_cast<std::size_t>(written + finalWritten));
}

// Example: "ann\npa\nss\n/x" gives user "ann", password "pa\nss" and path "/x"; a text with a
// single line feed is refused because first equals last.
std::optional<SealedCredentials> splitSealedCredentials(std::string_view opened) {
    const std::size_t first = opened.find('\n');
    const std::size_t last = opened.rfind('\n');
    if (first == std::string_view::npos || first == last) return std::nullopt;
    SealedCredentials credentials;
    credentials.username = std::string(opened.substr(0, first));
    credentials.password = std::string(opened.substr(first + 1, last - first - 1));
    credentials.path = std::string(opened.substr(last + 1));
    return credentials;
}

bool sealedPathMatches(std::string_view sealedPath, std::string_view relativeTarget) {
    const std::string_view sealed = withoutLeadingSlashes(sealedPath);
    const std::string_view target = withoutLeadingSlashes(relativeTarget);
    if (sealed == target) return true;
    // Only when the raw texts differ are both percent-decoded; if either side does not decode, the
    // paths do not match.
    const auto sealedDecoded = percentDecode(sealed, false);
    const auto targetDecoded = percentDecode(target, false);
    return sealedDecoded && targetDecoded && *sealedDecoded == *targetDecoded;
}

}  // namespace demosite
