// Percent escaping and unescaping of text for URLs.

#include <unicode/utf8.h>

#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSString.h"

namespace {

// Upper-case digits, so byte 0x2F is written "%2F".
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Characters that may stand in a URL as they are: letters, digits, the
// unreserved marks and the delimiters that do not start a fragment or an
// address literal.
bool isLegalInURL(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '.': case '_': case '~':
        case '!': case '$': case '&': case '\'': case '(': case ')':
        case '*': case '+': case ',': case ';': case '=':
        case ':': case '/': case '?': case '@':
            return true;
        default:
            return false;
    }
}

// Writes every byte as "%" and two hex digits, high nibble first.
void appendEscapedBytes(std::string& out, const uint8_t* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        out += '%';
        out += kHexDigits[bytes[i] >> 4];
        out += kHexDigits[bytes[i] & 0xF];
    }
}

// Gives the value of one hex digit in either case, or -1 for anything else, which readEscapes
// treats as malformed.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the run of "%XX" escapes at `i` into bytes; false on a malformed escape.
bool readEscapes(std::string_view text, std::size_t& i, std::string& bytes) {
    while (i < text.size() && text[i] == '%') {
        // An escape needs two characters after the "%". For "%4" (size 2) at i = 0, 2 >= 2, so the
        // call fails.
        if (i + 2 >= text.size()) return false;
        int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
        i += 3;
    }
    return true;
}

}  // namespace

std::optional<std::string> NSString::stringByAddingPercentEscapes(std::string_view text, NSStringEncoding encoding,
                                                                  std::string_view charactersToLeaveUnescaped,
                                                                  std::string_view charactersToBeEscaped) {
    const NSCharacterSet leave = NSCharacterSet::characterSetWithCharactersInString(charactersToLeaveUnescaped);
    const NSCharacterSet force = NSCharacterSet::characterSetWithCharactersInString(charactersToBeEscaped);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c = 0;
        // U8_NEXT decodes one UTF-8 character at i and moves i past it. c comes back negative for
        // a malformed sequence.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return std::nullopt;  // not text at all
        char32_t ch = static_cast<char32_t>(c);
        // Characters to leave win over characters to escape, and only characters in neither set
        // fall back to isLegalInURL. With both sets empty, a space is escaped as "%20".
        bool escape = leave.characterIsMember(ch) ? false : force.characterIsMember(ch) ? true : !isLegalInURL(ch);
        std::string_view character = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        if (!escape) {
            out += character;
            continue;
        }
        // UTF-8 needs no conversion: the character's own bytes are escaped, so "é" gives "%C3%A9".
        if (encoding == NSUTF8StringEncoding) {
            appendEscapedBytes(out, bytes + start, static_cast<std::size_t>(i - start));
            continue;
        }
        // Other encodings convert the one character. A character the encoding cannot express makes
        // the whole result nullopt.
        std::optional<NSData> encoded = dataUsingEncoding(character, encoding);
        if (!encoded) return std::nullopt;
        appendEscapedBytes(out, encoded->bytes(), encoded->length());
    }
    return out;
}

std::string NSString::stringByAddingPercentEncodingWithAllowedCharacters(std::string_view text,
                                                                         const NSCharacterSet& allowed) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    std::string out;
    out.reserve(text.size());
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // Unlike stringByAddingPercentEscapes, malformed input never fails here. Allowed
        // characters are copied, others are escaped byte by byte, and each malformed sequence is
        // escaped as the fixed three replacement bytes.
        if (c >= 0 && allowed.characterIsMember(static_cast<char32_t>(c))) {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        } else if (c >= 0) {
            appendEscapedBytes(out, bytes + start, static_cast<std::size_t>(i - start));
        } else {
            static const uint8_t replacement[] = {0xEF, 0xBF, 0xBD};
            appendEscapedBytes(out, replacement, sizeof replacement);
        }
    }
    return out;
}

std::optional<std::string> NSString::stringByRemovingPercentEncoding(std::string_view text) {
    // Escape runs are decoded as UTF-8, and the finished text is checked as UTF-8 too.
    return stringByReplacingPercentEscapes(text, NSUTF8StringEncoding);
}

std::optional<std::string> NSString::stringByReplacingPercentEscapes(std::string_view text,
                                                                     NSStringEncoding encoding) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        // A run of escapes is decoded as a whole: one character may take several bytes.
        std::string bytes;
        // A malformed escape, such as "%G1" or a "%" too close to the end, fails the whole call.
        if (!readEscapes(text, i, bytes)) return std::nullopt;
        // A run that does not decode in the encoding makes the whole result nullopt.
        std::optional<std::string> decoded = stringWithBytes(bytes.data(), bytes.size(), encoding);
        if (!decoded) return std::nullopt;
        out += *decoded;
    }
    // Text copied as it stood was never checked, so for UTF-8 the whole output is validated once
    // more at the end.
    if (encoding == NSUTF8StringEncoding && !stringWithBytes(out.data(), out.size(), NSUTF8StringEncoding))
        return std::nullopt;
    return out;
}
