/*
 * Checks account fields with no state; each function returns true only when the whole input passes
 * its byte-level rules.
 */
#include "tools/demo-site/AccountRules.h"

#include <algorithm>

namespace demosite {

bool isAcceptableUsername(std::string_view name) {
    // Only ASCII ranges match, so any UTF-8 multibyte character makes the name fail.
    return !name.empty() && name.size() <= 40 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
}

bool isAcceptableEmail(std::string_view address) {
    if (address.empty() || address.size() > 254) return false;
    if (std::any_of(address.begin(), address.end(), [](char c) {
            // The cast keeps bytes above 0x7F from reading as negative and failing; space, control
            // bytes and DEL are rejected.
            return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
        }))
        return false;
    const std::size_t at = address.find('@');
    // Exactly one "@", not first.
    if (at == 0 || at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos)
        return false;
    const std::string_view domain = address.substr(at + 1);
    const std::size_t dot = domain.find('.');
    // "a.io" passes; ".io", "io.", "a..io" and an empty domain fail.
    return dot != std::string_view::npos && dot > 0 && domain.back() != '.' &&
           domain.find("..") == std::string_view::npos;
}

bool isAcceptablePassword(std::string_view password) {
    return !password.empty() && password.size() <= 200;
}

}  // namespace demosite
