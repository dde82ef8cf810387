// Base64 text of data and back.

#include "platform/foundation/NSData.h"

#include <algorithm>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int alphabetValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string NSData::base64EncodedStringWithOptions(NSDataBase64EncodingOptions options) const {
    std::string text;
    // The reserve is four characters per started group of three bytes: 5 bytes reserve (5+2)/3*4 =
    // 8.
    text.reserve((bytes_.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes_.size(); i += 3) {
        uint32_t chunk = static_cast<uint32_t>(bytes_[i]) << 16;
        // The last group may hold one or two bytes. The missing bytes stay zero in chunk and their
        // characters become '='. Example: the single byte 0x4D gives chunk 0x4D0000, which encodes
        // as "TQ==".
        std::size_t present = std::min<std::size_t>(3, bytes_.size() - i);
        if (present > 1) chunk |= static_cast<uint32_t>(bytes_[i + 1]) << 8;
        if (present > 2) chunk |= bytes_[i + 2];
        text += kAlphabet[(chunk >> 18) & 63];
        text += kAlphabet[(chunk >> 12) & 63];
        text += present > 1 ? kAlphabet[(chunk >> 6) & 63] : '=';
        text += present > 2 ? kAlphabet[chunk & 63] : '=';
    }
    // When both line-length flags are set, 64 wins.
    std::size_t lineLength = (options & NSDataBase64Encoding64CharacterLineLength) ? 64
                             : (options & NSDataBase64Encoding76CharacterLineLength) ? 76
                                                                                     : 0;
    // Text that fits on one line is returned without any line end.
    if (lineLength == 0 || text.size() <= lineLength) return text;
    std::string lineEnd;
    if (options & NSDataBase64EncodingEndLineWithCarriageReturn) lineEnd += '\r';
    if (options & NSDataBase64EncodingEndLineWithLineFeed) lineEnd += '\n';
    // Setting both end flags gives "\r\n", the same as setting neither.
    if (lineEnd.empty()) lineEnd = "\r\n";
    std::string wrapped;
    wrapped.reserve(text.size() + text.size() / lineLength * lineEnd.size());
    for (std::size_t i = 0; i < text.size(); i += lineLength) {
        // Line ends go only between lines, so the last line never gets one.
        if (i > 0) wrapped += lineEnd;
        wrapped.append(text, i, lineLength);
    }
    return wrapped;
}

std::optional<NSData> NSData::dataWithBase64EncodedString(std::string_view text, NSDataBase64DecodingOptions options) {
    const bool ignoreUnknown = options & NSDataBase64DecodingIgnoreUnknownCharacters;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    uint32_t chunk = 0;
    int filled = 0;     // characters of the current quartet
    int padding = 0;    // "=" seen so far; only more "=" may follow
    for (char c : text) {
        if (c == '=') {
            ++padding;
            // Padding needs at least two data characters before it and must not overfill the
            // quartet. "QQ==" is accepted, while "Q=" and "QQ===" are rejected.
            if (filled + padding > 4 || filled < 2) return std::nullopt;
            continue;
        }
        int value = alphabetValue(c);
        if (value < 0) {
            // With the option, characters outside the alphabet, such as line ends from wrapped
            // text, are skipped. Without it, one such character fails the whole decode.
            if (ignoreUnknown) continue;
            return std::nullopt;
        }
        if (padding > 0) return std::nullopt;  // data after the padding
        chunk = (chunk << 6) | static_cast<uint32_t>(value);
        if (++filled == 4) {
            bytes.push_back(static_cast<uint8_t>(chunk >> 16));
            bytes.push_back(static_cast<uint8_t>(chunk >> 8));
            bytes.push_back(static_cast<uint8_t>(chunk));
            chunk = 0;
            filled = 0;
        }
    }
    // Text that ended on a quartet boundary without padding, including empty text, decodes fully
    // here.
    if (filled == 0 && padding == 0) return NSData(std::move(bytes));
    // Unpadded trailing characters are rejected too: "QQ" alone has filled 2 and padding 0.
    if (filled + padding != 4) return std::nullopt;  // a quartet must be complete
    // The partial quartet is shifted as if its missing characters were zero. For "TQ==", filled is
    // 2 and chunk 0x4D0 shifts left by 12 to 0x4D0000, giving the one byte 0x4D. Three data
    // characters give two bytes.
    chunk <<= 6 * (4 - filled);
    bytes.push_back(static_cast<uint8_t>(chunk >> 16));
    if (filled == 3) bytes.push_back(static_cast<uint8_t>(chunk >> 8));
    return NSData(std::move(bytes));
}
