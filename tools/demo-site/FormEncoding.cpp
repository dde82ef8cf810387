/*
 * Decodes the client's "name=value&name=value" query strings and form bodies, and vets the values
 * before they reach storage. parseFormEncoded splits on '&' and the first '=', and runs each side
 * through percentDecode. FormValues::check then compares the fields with the names a call allows,
 * and refuses unknown or repeated names and any text that isStorableText rejects. The smaller
 * helpers read flags and positive numbers and normalise comma lists to ASCII lower case; no state
 * is kept between calls.
 */
#include "tools/demo-site/FormEncoding.h"

#include <algorithm>

#include <fmt/format.h>

namespace demosite {
namespace {

// Gives the value of a hex digit in either case, or -1 for any other character, which
// percentDecode treats as a broken escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Covers the six ASCII whitespace characters only, so trimBlanks keeps every other byte, non-ASCII
// spaces included.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // A '%' needs two more characters after it, so "ab%4" ends here with nullopt instead
            // of reading past the end.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // For example, "%2F" gives 2*16+15 = 47, the byte '/'. The decoded byte may be
            // anything, zero or part of a UTF-8 sequence included; isStorableText checks it later.
            out.push_back(static_cast<char>(high * 16 + low));
            // Skips the two hex digits; the loop's own increment then moves past the last one.
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<FormFields> parseFormEncoded(std::string_view text, std::string* reason) {
    FormFields fields;
    std::size_t start = 0;
    // The loop runs while start <= size, so the piece after the last '&' is still read. An empty
    // text or a trailing '&' yields an empty piece, which is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            const std::size_t equals = piece.find('=');
            // Only the first '=' splits, so "a=b=c" gives name "a" and value "b=c". With no '=',
            // substr(0, npos) takes the whole piece as the name.
            const auto name = percentDecode(piece.substr(0, equals), true);
            const auto value = equals == std::string_view::npos
                                   ? std::optional<std::string>(std::string())
                                   : percentDecode(piece.substr(equals + 1), true);
            if (!name || !value) {
                if (reason) *reason = fmt::format("broken percent escape in \"{}\"", piece);
                return std::nullopt;
            }
            // Order and repeats are kept here; FormValues::check is where repeated names are
            // refused.
            fields.emplace_back(*name, *value);
        }
        start = end + 1;
    }
    return fields;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned codePoint = 0;
        // An ASCII byte stands alone. A lead byte sets the sequence length and its payload bits,
        // while a stray continuation byte (10xxxxxx) or a byte of 0xF8 and above reaches the final
        // else and fails.
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            codePoint = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            codePoint = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t j = 1; j < length; ++j) {
            const auto next = static_cast<unsigned char>(text[i + j]);
            if ((next & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Refuses encodings longer than needed, such as C0 80 for U+0000, as well as values above
        // U+10FFFF and UTF-16 surrogate halves.
        const bool overlong = (length == 2 && codePoint < 0x80) ||
                              (length == 3 && codePoint < 0x800) ||
                              (length == 4 && codePoint < 0x10000);
        if (overlong || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool isStorableText(std::string_view text) {
    if (!isValidUtf8(text)) return false;
    // U+FFFE and U+FFFF may not appear in XML, where stored text goes back out.
    for (std::string_view nonCharacter : {"\xEF\xBF\xBE", "\xEF\xBF\xBF"})
        if (text.find(nonCharacter) != std::string_view::npos) return false;
    // Refuses bytes below 0x20 other than tab, line feed and carriage return, and also 0x7F. Bytes
    // inside multi-byte sequences are all 0x80 or above, so they pass.
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F;
    });
}

std::optional<FormValues> FormValues::check(const FormFields& fields,
                                            const std::vector<std::string_view>& allowed,
                                            std::string* reason) {
    auto refuse = [&](std::string why) -> std::optional<FormValues> {
        if (reason) *reason = std::move(why);
        return std::nullopt;
    };
    FormValues values;
    for (const auto& [name, value] : fields) {
        // Names are compared exactly, so letter case matters.
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            if (allowed.empty()) return refuse(fmt::format("this call takes no parameters, got \"{}\"", name));
            return refuse(fmt::format("unknown parameter \"{}\" (this call takes: {})", name,
                                      fmt::join(allowed, ", ")));
        }
        // Looks among the names already accepted in this call, so "a=1&a=2" is refused even when
        // both values are the same.
        if (values.find(name)) return refuse(fmt::format("parameter \"{}\" is given twice", name));
        if (!isStorableText(value))
            return refuse(fmt::format("parameter \"{}\" is not valid UTF-8 text", name));
        // Keeps only fields that passed every check, in the order they were sent.
        values.fields_.emplace_back(name, value);
    }
    return values;
}

// Does a linear search over the accepted fields. The returned pointer points into this object and
// is valid only while the object lives.
const std::string* FormValues::find(std::string_view name) const {
    for (const auto& [key, value] : fields_)
        if (key == name) return &value;
    return nullptr;
}

std::optional<bool> parseFlag(std::string_view text) {
    // Blanks around the word and letter case are ignored, so " Yes " reads as true; anything else,
    // including an empty text, gives nullopt.
    const std::string lower = lowerAscii(trimBlanks(text));
    if (lower == "1" || lower == "true" || lower == "yes") return true;
    if (lower == "0" || lower == "false" || lower == "no") return false;
    return std::nullopt;
}

std::optional<int> parsePositiveNumber(std::string_view text) {
    // At most nine digits keep the value below 1e9, inside the range of int. Zero, and so "000",
    // is refused by the check after the loop.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value <= 0) return std::nullopt;
    return value;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // As in parseFormEncoded, the <= reads the last piece, so " A, b,,a " becomes ["a", "b"].
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        std::string item = lowerAscii(trimBlanks(text.substr(start, end - start)));
        if (!item.empty() && std::find(items.begin(), items.end(), item) == items.end())
            items.push_back(std::move(item));
        start = end + 1;
    }
    return items;
}

}  // namespace demosite
