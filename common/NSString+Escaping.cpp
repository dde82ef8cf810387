#include "common/NSString+Escaping.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace {

bool staysAsItIs(UChar32 c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '\'':
        case '*':
        case '-':
        case '.':
        case '_':
        case '~': return true;
        default: return false;
    }
}

void appendEscapedByte(std::string& out, uint8_t byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

}  // namespace

std::string NSStringEscaping::escape(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    std::string escaped;
    escaped.reserve(text.size() * 3);

    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && staysAsItIs(c)) {
            escaped += static_cast<char>(c);
        } else if (c >= 0 && c <= 0xFF) {
            appendEscapedByte(escaped, static_cast<uint8_t>(c));
        } else {
            // Outside Latin-1, or not UTF-8 at all: the bytes as they are.
            for (int32_t b = start; b < i; ++b) appendEscapedByte(escaped, bytes[b]);
        }
    }
    return escaped;
}
