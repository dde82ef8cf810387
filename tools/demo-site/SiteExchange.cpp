/*
 * Compares header names without regard to ASCII case, and finds a request's header by a name
 * compared that way, returning the first match in the list.
 */
#include "tools/demo-site/SiteExchange.h"

#include <algorithm>

namespace demosite {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Folds only the letters A to Z; every other byte, including those of UTF-8 sequences, must
    // match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

const std::string* SiteRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name)) return &value;
    return nullptr;
}

}  // namespace demosite
