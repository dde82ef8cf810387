#pragma once
// Text conversions of the analytics library: trimming, number texts,
// micro-unit currency texts, percent coding of hit values and query parsing.
// Pure functions, any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class MTStringUtil final {
public:
    MTStringUtil() = delete;

    // Without white space and line ends at both ends.
    static std::string trim(std::string_view text);
    static std::string intString(int64_t value);
    static std::string uintString(uint64_t value);
    // "%.*f", then trailing zeros and a trailing point dropped: 12.50 -> "12.5", 100.00 -> "100".
    static std::string decimalString(double value, int decimals);
    // Millionths of a unit as decimal text: 1500000 -> "1.5", 500000 -> ".5", 10 -> ".00001".
    static std::string currencyMicrosString(int64_t micros);
    // UTF-8 percent escapes for everything but letters, digits and "-_.~'";
    // spaces become "+".
    static std::string percentEncode(std::string_view text);
    // "+" becomes a space, then escapes are decoded; malformed escapes stay as written.
    static std::string percentDecode(std::string_view text);
    // "a=1&b" -> {a: "1", b: ""}; a later repeat of a key wins.
    static std::map<std::string, std::string> decodeParametersFromQuery(std::string_view query);
    // nullopt for text that is not a URL; an empty map without a query.
    static std::optional<std::map<std::string, std::string>> decodeParametersFromUrl(std::string_view url);
    // The scheme of a URL text ("http"), or nullopt when the text is no URL
    // with a scheme and a host.
    static std::optional<std::string> urlScheme(std::string_view url);
};
