/*
 * Maps the platform's encoding constants to and from IANA charset names, and converts between
 * UTF-8 text and bytes in those encodings. A table of 39 known encodings pairs each constant with
 * its lower-case IANA name and, except for the Unicode family, ASCII and Latin-1, with an iconv
 * name. An alias table adds more names that are accepted only when reading a name. UTF-8, ASCII,
 * Latin-1, UTF-16 and UTF-32 are converted here by hand: readUTF8 validates the text and
 * putUnit/getUnit handle byte order. Every other known encoding goes through iconv, and a constant
 * missing from the table gives nullopt in every direction.
 */
#include "platform/foundation/NSStringEncoding.h"

#include <iconv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <cctype>
#include <cerrno>

#include "platform/foundation/NSString.h"

namespace {

// Encodings beyond the platform's named constants are the platform's
// "foreign" encodings: 0x80000000 plus the number of the underlying table.
constexpr NSStringEncoding foreign(unsigned long table) { return 0x80000000UL | table; }

// One row per supported encoding; findEncoding searches it by constant and the name lookup
// searches it by ianaName. A row with a null iconvName needs its own case in dataUsingEncoding and
// stringWithBytes, because their default branch passes iconvName straight to iconv_open.
struct KnownEncoding {
    NSStringEncoding encoding;
    const char* ianaName;  // the platform's spelling, lower case
    const char* iconvName; // nullptr: converted here without iconv
};

// The declared size must equal the number of rows, or the missing rows would be zero-filled with
// null names that the name lookup still compares against.
const std::array<KnownEncoding, 39> kEncodings{{
    {NSUTF8StringEncoding, "utf-8", nullptr},
    {NSASCIIStringEncoding, "us-ascii", nullptr},
    {NSISOLatin1StringEncoding, "iso-8859-1", nullptr},
    {NSUnicodeStringEncoding, "utf-16", nullptr},
    {NSUTF16BigEndianStringEncoding, "utf-16be", nullptr},
    {NSUTF16LittleEndianStringEncoding, "utf-16le", nullptr},
    {NSUTF32StringEncoding, "utf-32", nullptr},
    {NSUTF32BigEndianStringEncoding, "utf-32be", nullptr},
    {NSUTF32LittleEndianStringEncoding, "utf-32le", nullptr},
    {NSJapaneseEUCStringEncoding, "euc-jp", "EUC-JP"},
    {NSShiftJISStringEncoding, "shift_jis", "SHIFT_JIS"},
    {NSISO2022JPStringEncoding, "iso-2022-jp", "ISO-2022-JP"},
    {NSISOLatin2StringEncoding, "iso-8859-2", "ISO-8859-2"},
    {NSWindowsCP1250StringEncoding, "windows-1250", "CP1250"},
    {NSWindowsCP1251StringEncoding, "windows-1251", "CP1251"},
    {NSWindowsCP1252StringEncoding, "windows-1252", "CP1252"},
    {NSWindowsCP1253StringEncoding, "windows-1253", "CP1253"},
    {NSWindowsCP1254StringEncoding, "windows-1254", "CP1254"},
    {NSMacOSRomanStringEncoding, "macintosh", "MACINTOSH"},
    {foreign(0x0203), "iso-8859-3", "ISO-8859-3"},
    {foreign(0x0204), "iso-8859-4", "ISO-8859-4"},
    {foreign(0x0205), "iso-8859-5", "ISO-8859-5"},
    {foreign(0x0206), "iso-8859-6", "ISO-8859-6"},
    {foreign(0x0207), "iso-8859-7", "ISO-8859-7"},
    {foreign(0x0208), "iso-8859-8", "ISO-8859-8"},
    {foreign(0x0209), "iso-8859-9", "ISO-8859-9"},
    {foreign(0x020A), "iso-8859-10", "ISO-8859-10"},
    {foreign(0x020D), "iso-8859-13", "ISO-8859-13"},
    {foreign(0x020F), "iso-8859-15", "ISO-8859-15"},
    {foreign(0x0505), "windows-1255", "CP1255"},
    {foreign(0x0506), "windows-1256", "CP1256"},
    {foreign(0x0507), "windows-1257", "CP1257"},
    {foreign(0x0A02), "koi8-r", "KOI8-R"},
    {foreign(0x0A08), "koi8-u", "KOI8-U"},
    {foreign(0x0930), "gb2312", "GB2312"},
    {foreign(0x0631), "gbk", "GBK"},
    {foreign(0x0632), "gb18030", "GB18030"},
    {foreign(0x0A03), "big5", "BIG5"},
    {foreign(0x0940), "euc-kr", "EUC-KR"},
}};

// Accepted only when reading a name; NSStringEncodingIANACharSetName never returns an alias, so
// "latin1" reads as ISO Latin 1 but is written back as "iso-8859-1".
struct Alias {
    const char* name;
    NSStringEncoding encoding;
};

// Searched only after kEncodings, so canonical names win. Entries must be lower case because the
// input is lower-cased before it is compared.
const std::array<Alias, 16> kAliases{{
    {"utf8", NSUTF8StringEncoding},
    {"unicode-1-1-utf-8", NSUTF8StringEncoding},
    {"ascii", NSASCIIStringEncoding},
    {"us", NSASCIIStringEncoding},
    {"iso646-us", NSASCIIStringEncoding},
    {"latin1", NSISOLatin1StringEncoding},
    {"l1", NSISOLatin1StringEncoding},
    {"iso_8859-1", NSISOLatin1StringEncoding},
    {"iso8859-1", NSISOLatin1StringEncoding},
    {"cp1252", NSWindowsCP1252StringEncoding},
    {"latin2", NSISOLatin2StringEncoding},
    {"sjis", NSShiftJISStringEncoding},
    {"x-sjis", NSShiftJISStringEncoding},
    {"ms_kanji", NSShiftJISStringEncoding},
    {"x-mac-roman", NSMacOSRomanStringEncoding},
    {"utf16", NSUnicodeStringEncoding},
}};

const KnownEncoding* findEncoding(NSStringEncoding encoding) {
    for (const auto& e : kEncodings)
        if (e.encoding == encoding) return &e;
    return nullptr;
}

// ---- Text to bytes and back, without iconv ----

bool readUTF8(std::string_view text, std::u32string& out) {
    // Appends to `out` without clearing it. U8_NEXT gives a negative code point for an ill-formed
    // sequence, so one bad byte fails the whole read instead of becoming U+FFFD.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
        out.push_back(static_cast<char32_t>(c));
    }
    return true;
}

// Writes the low `width` bytes of `unit`. For example, 0xFEFF with width 2 gives FE FF in
// big-endian and FF FE in little-endian.
void putUnit(std::vector<uint8_t>& out, uint32_t unit, int width, bool bigEndian) {
    for (int i = 0; i < width; ++i) {
        int shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
        out.push_back(static_cast<uint8_t>(unit >> shift));
    }
}

// Inverse of putUnit: the bytes FF FE read as 0xFFFE in big-endian and as 0xFEFF in little-endian,
// which is how decodeUnicode tells byte-order marks apart.
uint32_t getUnit(const uint8_t* p, int width, bool bigEndian) {
    uint32_t unit = 0;
    for (int i = 0; i < width; ++i) {
        int shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
        unit |= static_cast<uint32_t>(p[i]) << shift;
    }
    return unit;
}

// Validates the whole text before writing anything, so ill-formed UTF-8 gives nullopt and never a
// partial result.
std::optional<NSData> encodeUnicode(std::string_view text, int width, std::optional<bool> bigEndian) {
    std::u32string points;
    if (!readUTF8(text, points)) return std::nullopt;
    std::vector<uint8_t> out;
    // Without a stated byte order the platform writes a byte-order mark and
    // then the machine's own order (little-endian here).
    bool big = bigEndian.value_or(false);
    // The mark is written only when no order is stated, and in the same order as the units that
    // follow it.
    if (!bigEndian) putUnit(out, 0xFEFF, width, big);
    for (char32_t c : points) {
        // UTF-16 splits a supplementary code point into a surrogate pair: U+1F600 becomes D83D
        // then DE00.
        if (width == 2 && c > 0xFFFF) {
            putUnit(out, static_cast<uint32_t>(U16_LEAD(c)), 2, big);
            putUnit(out, static_cast<uint32_t>(U16_TRAIL(c)), 2, big);
        } else {
            putUnit(out, c, width, big);
        }
    }
    return NSData(std::move(out));
}

std::optional<std::string> decodeUnicode(const uint8_t* p, std::size_t length, int width,
                                         std::optional<bool> bigEndian) {
    // A byte count that is not a whole number of units fails; for example, 3 bytes of UTF-16.
    if (length % static_cast<std::size_t>(width) != 0) return std::nullopt;
    // Without a stated byte order a byte-order mark decides; without one, big-endian.
    bool big = bigEndian.value_or(true);
    // The big-endian mark is checked first, and whichever mark matches is skipped. When a byte
    // order is stated this check is skipped, so a leading 0xFEFF stays in the text as U+FEFF.
    if (!bigEndian && length >= static_cast<std::size_t>(width)) {
        if (getUnit(p, width, true) == 0xFEFF) {
            big = true;
            p += width;
            length -= static_cast<std::size_t>(width);
        } else if (getUnit(p, width, false) == 0xFEFF) {
            big = false;
            p += width;
            length -= static_cast<std::size_t>(width);
        }
    }
    std::u16string units;
    std::string out;
    std::size_t count = length / static_cast<std::size_t>(width);
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t unit = getUnit(p + i * static_cast<std::size_t>(width), width, big);
        // UTF-16 units are kept as they are, and unpaired surrogates become U+FFFD in
        // stringWithCharacters, so malformed UTF-16 never fails. UTF-32 values above 0x10FFFF or
        // in the surrogate range do return nullopt.
        if (width == 2) {
            units.push_back(static_cast<char16_t>(unit));
        } else {
            if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF)) return std::nullopt;
            if (unit > 0xFFFF) {
                units.push_back(static_cast<char16_t>(U16_LEAD(unit)));
                units.push_back(static_cast<char16_t>(U16_TRAIL(unit)));
            } else {
                units.push_back(static_cast<char16_t>(unit));
            }
        }
    }
    return NSString::stringWithCharacters(units);
}

// ---- Through iconv ----

// Converts all of `input`; false when a sequence is invalid in `from` or has
// no representation in `to`.
bool convertWithIconv(const char* to, const char* from, const char* input, std::size_t length, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    // An encoding listed in the table but unknown to the local iconv fails here, so the callers
    // return nullopt for it.
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char* in = const_cast<char*>(input);
    std::size_t inLeft = length;
    char buffer[4096];
    bool ok = true;
    for (;;) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // While input remains, converts as much as fits in the buffer. Once the input is used up,
        // the null-input call writes any bytes that return a stateful encoding such as ISO-2022-JP
        // to its initial shift state.
        std::size_t result = inLeft > 0 ? iconv(cd, &in, &inLeft, &outPtr, &outLeft)
                                        : iconv(cd, nullptr, nullptr, &outPtr, &outLeft);  // flush shift state
        // Output is kept before the result is checked, because iconv also writes converted bytes
        // when it stops with E2BIG.
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (result == static_cast<std::size_t>(-1)) {
            // E2BIG only means the buffer is full; the loop drains it and carries on from where
            // iconv stopped.
            if (errno == E2BIG) continue;
            ok = false;  // EILSEQ or EINVAL: bad or unrepresentable input
            break;
        }
        // Ends only after a flush call that writes nothing. A short input takes two passes: one
        // converts everything, then the flush pass writes no bytes and stops the loop.
        if (inLeft == 0 && outPtr == buffer) break;
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

// Strips spaces and double quotes from both ends and lower-cases the name, so ` "UTF-8" ` becomes
// "utf-8" and gives NSUTF8StringEncoding. Unknown names give nullopt.
std::optional<NSStringEncoding> NSStringEncodingFromIANACharSetName(std::string_view name) {
    while (!name.empty() && (std::isspace(static_cast<unsigned char>(name.front())) || name.front() == '"'))
        name.remove_prefix(1);
    while (!name.empty() && (std::isspace(static_cast<unsigned char>(name.back())) || name.back() == '"'))
        name.remove_suffix(1);
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& e : kEncodings)
        if (lower == e.ianaName) return e.encoding;
    for (const auto& a : kAliases)
        if (lower == a.name) return a.encoding;
    return std::nullopt;
}

std::optional<std::string> NSStringEncodingIANACharSetName(NSStringEncoding encoding) {
    if (const KnownEncoding* e = findEncoding(encoding)) return std::string(e->ianaName);
    return std::nullopt;
}

// An encoding missing from the table fails before any conversion is tried.
std::optional<NSData> NSString::dataUsingEncoding(std::string_view text, NSStringEncoding encoding) {
    const KnownEncoding* known = findEncoding(encoding);
    if (!known) return std::nullopt;
    switch (encoding) {
        // The text is only validated here; the bytes are returned unchanged.
        case NSUTF8StringEncoding: {
            std::u32string points;
            if (!readUTF8(text, points)) return std::nullopt;
            return NSData::fromString(text);
        }
        case NSASCIIStringEncoding:
        case NSISOLatin1StringEncoding: {
            std::u32string points;
            if (!readUTF8(text, points)) return std::nullopt;
            // Code points above the limit fail: U+00E9 cannot be written as ASCII but becomes the
            // byte 0xE9 in Latin-1, and U+0100 fails for both.
            char32_t limit = encoding == NSASCIIStringEncoding ? 0x7F : 0xFF;
            std::vector<uint8_t> out;
            out.reserve(points.size());
            for (char32_t c : points) {
                if (c > limit) return std::nullopt;
                out.push_back(static_cast<uint8_t>(c));
            }
            return NSData(std::move(out));
        }
        case NSUnicodeStringEncoding: return encodeUnicode(text, 2, std::nullopt);
        case NSUTF16BigEndianStringEncoding: return encodeUnicode(text, 2, true);
        case NSUTF16LittleEndianStringEncoding: return encodeUnicode(text, 2, false);
        case NSUTF32StringEncoding: return encodeUnicode(text, 4, std::nullopt);
        case NSUTF32BigEndianStringEncoding: return encodeUnicode(text, 4, true);
        case NSUTF32LittleEndianStringEncoding: return encodeUnicode(text, 4, false);
        default: break;
    }
    // Validated before iconv, so ill-formed UTF-8 gives nullopt here just as in the cases above.
    std::u32string points;
    if (!readUTF8(text, points)) return std::nullopt;
    std::string out;
    if (!convertWithIconv(known->iconvName, "UTF-8", text.data(), text.size(), out)) return std::nullopt;
    return NSData::fromString(out);
}

// Runs the full conversion and throws the bytes away.
bool NSString::canBeConvertedToEncoding(std::string_view text, NSStringEncoding encoding) {
    return dataUsingEncoding(text, encoding).has_value();
}

std::optional<std::string> NSString::stringWithData(const NSData& data, NSStringEncoding encoding) {
    return stringWithBytes(data.bytes(), data.length(), encoding);
}

std::optional<std::string> NSString::stringWithBytes(const void* bytes, std::size_t length,
                                                     NSStringEncoding encoding) {
    const KnownEncoding* known = findEncoding(encoding);
    if (!known) return std::nullopt;
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Empty or null input gives an empty string for any known encoding, without validation. An
    // unknown encoding still gives nullopt because it is checked first.
    if (length == 0 || p == nullptr) return std::string();
    switch (encoding) {
        case NSUTF8StringEncoding: {
            std::string_view text(reinterpret_cast<const char*>(p), length);
            std::u32string points;
            if (!readUTF8(text, points)) return std::nullopt;
            return std::string(text);
        }
        case NSASCIIStringEncoding:
        case NSISOLatin1StringEncoding: {
            std::string out;
            out.reserve(length);
            for (std::size_t i = 0; i < length; ++i) {
                // ASCII rejects any byte above 0x7F. Latin-1 maps each byte to the same code
                // point, so bytes from 0x80 up become two UTF-8 bytes: 0xE9 becomes C3 A9.
                if (encoding == NSASCIIStringEncoding && p[i] > 0x7F) return std::nullopt;
                uint8_t b = p[i];
                if (b < 0x80) {
                    out += static_cast<char>(b);
                } else {
                    out += static_cast<char>(0xC0 | (b >> 6));
                    out += static_cast<char>(0x80 | (b & 0x3F));
                }
            }
            return out;
        }
        // Without a stated order, a byte-order mark decides, and big-endian is assumed when there
        // is none.
        case NSUnicodeStringEncoding: return decodeUnicode(p, length, 2, std::nullopt);
        case NSUTF16BigEndianStringEncoding: return decodeUnicode(p, length, 2, true);
        case NSUTF16LittleEndianStringEncoding: return decodeUnicode(p, length, 2, false);
        case NSUTF32StringEncoding: return decodeUnicode(p, length, 4, std::nullopt);
        case NSUTF32BigEndianStringEncoding: return decodeUnicode(p, length, 4, true);
        case NSUTF32LittleEndianStringEncoding: return decodeUnicode(p, length, 4, false);
        default: break;
    }
    std::string out;
    // All remaining known encodings are decoded to UTF-8 by iconv, and any failure becomes
    // nullopt.
    if (!convertWithIconv("UTF-8", known->iconvName, reinterpret_cast<const char*>(p), length, out))
        return std::nullopt;
    return out;
}
