/*
 * Implements the MTStringUtil text helpers as stateless conversions: fmt-based number texts,
 * form-style percent coding and query parsing. decodeParametersFromUrl and urlScheme first reject
 * a text containing any character from illegalInUrl, then split it on fixed delimiters.
 * decodeParametersFromQuery passes each name and value through percentDecode.
 */
#include "analytics/MTStringUtil.h"

#include <fmt/format.h>

#include <cctype>
#include <cstdlib>

namespace {

// Only these six ASCII characters count as space, whatever the locale, so trim leaves every
// non-ASCII byte in place.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Takes an unsigned byte because passing a negative char to isalnum is undefined behaviour; this
// set is what percentEncode copies through unescaped.
bool keptAsIs(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '\'';
}

// Characters that can never appear unescaped in a URL.
bool illegalInUrl(unsigned char c) {
    // Any one of these bytes makes urlScheme and decodeParametersFromUrl refuse the whole text.
    return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
           c == '{' || c == '|' || c == '}';
}

// The -1 for a non-hex character is what lets percentDecode copy a malformed escape through
// unchanged.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string MTStringUtil::trim(std::string_view text) {
    // Both indices move inward; for empty or all-space text they meet, and the result is an empty
    // string.
    std::size_t start = 0, end = text.size();
    while (start < end && isSpace(text[start])) ++start;
    while (end > start && isSpace(text[end - 1])) --end;
    return std::string(text.substr(start, end - start));
}

std::string MTStringUtil::intString(int64_t value) { return fmt::format("{}", value); }
std::string MTStringUtil::uintString(uint64_t value) { return fmt::format("{}", value); }

std::string MTStringUtil::decimalString(double value, int decimals) {
    // A negative decimals count formats as 0. Example: (12.5, 2) gives "12.50", which the loop
    // below trims to "12.5".
    std::string text = fmt::format("{:.{}f}", value, decimals < 0 ? 0 : decimals);
    // Zeros are stripped only after a point, so with decimals 0 the value 100 stays "100".
    if (text.rfind('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return text;
}

std::string MTStringUtil::currencyMicrosString(int64_t micros) {
    // The magnitude is taken in unsigned arithmetic, so the most negative int64 still works.
    // Example: -1500000 gives amount 1500000, whole 1, fraction 500000 and the result "-1.5".
    uint64_t amount = micros < 0 ? uint64_t(0) - uint64_t(micros) : uint64_t(micros);
    uint64_t whole = amount / 1000000, fraction = amount % 1000000;
    const char* sign = micros < 0 ? "-" : "";
    if (fraction == 0) return fmt::format("{}{}", sign, whole);
    // Padding to six digits keeps leading zeros: 10 gives "000010", which is trimmed to "00001"
    // and returned as ".00001". Because fraction is nonzero, the trim loop always stops before the
    // string is empty.
    std::string digits = fmt::format("{:06}", fraction);
    while (digits.back() == '0') digits.pop_back();
    // A zero whole part is left out, so -500000 gives "-.5".
    if (whole == 0) return fmt::format("{}.{}", sign, digits);
    return fmt::format("{}{}.{}", sign, whole, digits);
}

std::string MTStringUtil::percentEncode(std::string_view text) {
    std::string encoded;
    encoded.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // A literal "+" is not in the kept set, so it is escaped as %2B and stays distinct from an
        // encoded space.
        if (c == ' ') encoded += '+';
        else if (keptAsIs(c)) encoded += ch;
        else encoded += fmt::format("%{:02X}", unsigned(c));
    }
    return encoded;
}

std::string MTStringUtil::percentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Each input character is handled once, so "%2B" decodes to "+" and does not then turn
        // into a space.
        if (c == '+') {
            decoded += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // Example: "%41" gives 4*16+1 = 65, and i then skips the two hex digits.
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += c;
        }
    }
    return decoded;
}

std::map<std::string, std::string> MTStringUtil::decodeParametersFromQuery(std::string_view query) {
    std::map<std::string, std::string> parameters;
    std::size_t start = 0;
    // The <= bound lets a trailing "&" yield one more empty piece, which is stored as the key ""
    // with the value "".
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        std::string_view piece = query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::size_t equals = piece.find('=');
        // Plain map assignment means a repeated key keeps the value of its last occurrence.
        if (equals == std::string_view::npos) parameters[percentDecode(piece)] = "";
        else parameters[percentDecode(piece.substr(0, equals))] = percentDecode(piece.substr(equals + 1));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parameters;
}

std::optional<std::string> MTStringUtil::urlScheme(std::string_view url) {
    for (char c : url)
        if (illegalInUrl(static_cast<unsigned char>(c))) return std::nullopt;
    std::size_t colon = url.find("://");
    // The scheme needs at least one character and must start with a letter, and "://" is required.
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return std::nullopt;
    for (char c : url.substr(0, colon))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    std::string_view rest = url.substr(colon + 3);
    std::size_t hostEnd = rest.find_first_of("/?#");
    if (rest.substr(0, hostEnd).empty()) return std::nullopt;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

std::optional<std::map<std::string, std::string>> MTStringUtil::decodeParametersFromUrl(std::string_view url) {
    // Empty text counts as no URL (nullopt), while a URL without a query gives an empty map.
    if (url.empty()) return std::nullopt;
    for (char c : url)
        if (illegalInUrl(static_cast<unsigned char>(c))) return std::nullopt;
    std::size_t question = url.find('?');
    if (question == std::string_view::npos) return std::map<std::string, std::string>();
    std::string_view query = url.substr(question + 1);
    // The fragment is cut off first, so "x?a=1#top" gives {a: "1"}.
    query = query.substr(0, query.find('#'));
    if (query.empty()) return std::map<std::string, std::string>();
    return decodeParametersFromQuery(query);
}
