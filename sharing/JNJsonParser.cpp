/*
 * Reads JSON text into Values by recursive descent. fragmentWithString points the c_/end_ cursor
 * at the caller's text, and scanValue picks the string, array, object, literal or number scanner
 * by the first byte. Each scanner advances c_ and, on failure, adds its error and returns false,
 * so each caller up the chain adds its own message on top. objectWithString runs the same path and
 * then requires a container. pending_ is one stack shared by all open arrays and scratch_ collects
 * strings that need decoding; both stay in the parser between calls, while the cursor is valid
 * only during one call.
 */
#include "sharing/JNJsonParser.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

namespace {

// What the C library calls space in the default locale.
inline bool isJSONSpace(unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }
inline bool isDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// Bytes that end a plain run inside a string: the quotation mark, the
// backslash, control bytes and bytes of multi-byte characters (checked apart).
constexpr auto kStopTable = [] {
    std::array<bool, 256> table{};
    for (int b = 0; b < 0x20; ++b) table[b] = true;
    table['"'] = true;
    table['\\'] = true;
    for (int b = 0x80; b < 0x100; ++b) table[b] = true;
    return table;
}();

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), or 0.
std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = p[0];
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    // Leads C0 and C1 could only spell overlong forms of values below 0x80, so two-byte leads
    // start at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 the second byte must be at least A0, or the value would fit in two bytes; E0 9F
        // BF is rejected while E0 A0 80 (U+0800) passes.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 needs a second byte of at least 90 to avoid overlong forms, and F4 at most 8F so the
        // value stays within U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid instead of being read past end.
    if (static_cast<std::size_t>(end - p) < length) return 0;
    if (p[1] < low || p[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        // Later bytes only need to be continuation bytes; the narrowed range on the second byte
        // already excludes overlong, surrogate and too-large values.
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    }
    return length;
}

// Encodes a code point in one to four bytes; 0xE9 gives 0xC3 (0xC0 | 0xE9 >> 6) then 0xA9 (0x80 |
// 0x29). scanUnicodeEscape combines or rejects surrogates first, so none arrive here.
void appendUTF8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace

// Errors from the scan are kept as they are; code 4 is added only after a successful scan of a
// non-container.
std::optional<Value> JNJsonParser::objectWithString(std::optional<std::string_view> text) {
    auto value = fragmentWithString(text);
    if (!value) return std::nullopt;
    if (!value->isDictionary() && !value->isArray()) {
        addErrorWithCode(4, "Valid fragment, but not JSON");
        return std::nullopt;
    }
    return value;
}

std::optional<Value> JNJsonParser::fragmentWithString(std::optional<std::string_view> text) {
    // The trace is cleared at the start of each run, so errors from an earlier run are not mixed
    // in.
    clearErrorTrace();
    if (!text) {
        addErrorWithCode(12, "Input was 'nil'");
        return std::nullopt;
    }
    // Failed scans return without leaveContainer and without trimming pending_, so the depth and
    // the element stack are reset here before reading.
    depth_ = 0;
    pending_.clear();
    c_ = text->data();
    end_ = c_ + text->size();
    Value value;
    const bool scanned = scanValue(value);
    // Trailing white space is allowed; any other byte left after the value fails, so "[1] x" gives
    // code 10.
    if (scanned) skipWhiteSpace();
    const bool garbage = scanned && !atEnd();
    // The cursor points into the caller's text, so it is dropped before returning; pending_ is
    // emptied again because a failed scan can leave elements on it.
    c_ = end_ = nullptr;
    pending_.clear();
    if (!scanned) return std::nullopt;
    if (garbage) {
        addErrorWithCode(10, "Garbage after JSON");
        return std::nullopt;
    }
    return value;
}

void JNJsonParser::skipWhiteSpace() {
    while (c_ < end_ && isJSONSpace(static_cast<unsigned char>(*c_))) ++c_;
}

// Compares the letters of a literal after its first byte; the length check keeps memcmp inside the
// text, so "tru" at the end fails with the given message.
bool JNJsonParser::scanRestOf(std::string_view rest, const char* message) {
    if (static_cast<std::size_t>(end_ - c_) >= rest.size() && std::memcmp(c_, rest.data(), rest.size()) == 0) {
        c_ += rest.size();
        return true;
    }
    addErrorWithCode(3, message);
    return false;
}

bool JNJsonParser::scanValue(Value& out) {
    skipWhiteSpace();
    if (atEnd()) {
        addErrorWithCode(11, "Unexpected end of string");
        return false;
    }
    // The first byte is consumed here, so the string, array and object scanners start just after
    // their opening quote or bracket.
    const unsigned char b = static_cast<unsigned char>(*c_++);
    switch (b) {
        case '"': {
            std::string text;
            if (!scanString(text)) return false;
            out = Value(std::move(text));
            return true;
        }
        case '[': return scanArray(out);
        case '{': return scanObject(out);
        case 't':
            if (!scanRestOf("rue", "Expected 'true'")) return false;
            out = Value(true);
            return true;
        case 'f':
            if (!scanRestOf("alse", "Expected 'false'")) return false;
            out = Value(false);
            return true;
        case 'n':
            if (!scanRestOf("ull", "Expected 'null'")) return false;
            out = Value();
            return true;
        case '+':
            addErrorWithCode(2, "Leading + disallowed in number");
            return false;
        default:
            if (b == '-' || isDigit(b)) {
                // Numbers need the first byte again for the sign and leading-digit checks.
                --c_;
                return scanNumber(out);
            }
            addErrorWithCode(3, "Unrecognised leading character");
            return false;
    }
}

bool JNJsonParser::scanArray(Value& out) {
    // The array fails at once if enterContainer refuses, before any element is read.
    if (!enterContainer()) return false;
    // Elements wait on the shared stack and move into an array of the exact
    // size at the closing bracket: no regrowing of every array on the way.
    const std::size_t base = pending_.size();
    for (;;) {
        skipWhiteSpace();
        if (atEnd()) break;
        if (*c_ == ']') {
            ++c_;
            leaveContainer();
            // Nested arrays use the stack above their own base: in [1,[2,3]] the outer base is 0
            // and it pushes 1; the inner base is 1, it pushes 2 and 3, moves those two out and
            // trims back to size 1; the outer array then pushes the inner one and closes with two
            // elements.
            Value::Array elements(std::make_move_iterator(pending_.begin() + static_cast<std::ptrdiff_t>(base)),
                                  std::make_move_iterator(pending_.end()));
            pending_.resize(base);
            out = Value(std::move(elements));
            return true;
        }
        Value element;
        if (!scanValue(element)) {
            // The element's own error is already in the trace; this adds the array context on top
            // of it.
            addErrorWithCode(3, "Expected value while parsing array");
            return false;
        }
        pending_.push_back(std::move(element));
        skipWhiteSpace();
        // A comma followed directly by the closing bracket is rejected, so [1,] fails with code 9.
        if (peek() == ',') {
            ++c_;
            skipWhiteSpace();
            if (peek() == ']') {
                addErrorWithCode(9, "Trailing comma disallowed in array");
                return false;
            }
        }
    }
    addErrorWithCode(11, "End of input while parsing array");
    return false;
}

bool JNJsonParser::scanObject(Value& out) {
    if (!enterContainer()) return false;
    Value object = Value::dictionary();
    // Members are set through a reference into the object being built, so the finished object is
    // moved out whole at the closing brace.
    Value::Dictionary& members = *object.ifDictionary();
    for (;;) {
        skipWhiteSpace();
        if (atEnd()) break;
        if (*c_ == '}') {
            ++c_;
            leaveContainer();
            out = std::move(object);
            return true;
        }
        // Keys must be strings; the opening quote is checked and consumed here because scanString
        // starts just after it.
        if (*c_ != '"') {
            addErrorWithCode(3, "Object key string expected");
            return false;
        }
        ++c_;
        std::string key;
        if (!scanString(key)) {
            addErrorWithCode(3, "Object key string expected");
            return false;
        }
        skipWhiteSpace();
        if (peek() != ':') {
            addErrorWithCode(3, "Expected ':' separating key and value");
            return false;
        }
        ++c_;
        Value value;
        if (!scanValue(value)) {
            // The key goes into the message so a failure deep inside a value can be located, e.g.
            // "Object value expected for key: name".
            addErrorWithCode(3, fmt::format("Object value expected for key: {}", key));
            return false;
        }
        members.set(std::move(key), std::move(value));
        skipWhiteSpace();
        if (peek() == ',') {
            ++c_;
            skipWhiteSpace();
            if (peek() == '}') {
                addErrorWithCode(9, "Trailing comma disallowed in object");
                return false;
            }
        }
    }
    addErrorWithCode(11, "End of input while parsing object");
    return false;
}

bool JNJsonParser::scanString(std::string& out) {
    // Most strings are one plain run: take it in one allocation.
    const char* runEnd = c_;
    while (runEnd < end_ && !kStopTable[static_cast<unsigned char>(*runEnd)]) ++runEnd;
    // The fast path applies only when the first stop byte is the closing quote; otherwise scanning
    // restarts from c_, since nothing has been consumed yet.
    if (runEnd < end_ && *runEnd == '"') {
        out.assign(c_, runEnd);
        c_ = runEnd + 1;
        return true;
    }
    // Otherwise build it in the reused scratch buffer, then copy it out once.
    scratch_.clear();
    if (!scanStringPieces(scratch_)) return false;
    // Copying out instead of moving lets scratch_ keep its capacity for the next string.
    out.assign(scratch_);
    return true;
}

// Alternates plain runs with one special byte at a time: a checked multi-byte character, the
// closing quote, a rejected control byte or an escape. At the end of the text peek gives 0, which
// lands in the control-byte branch, so an unterminated string fails with code 5.
bool JNJsonParser::scanStringPieces(std::string& out) {
    for (;;) {
        const char* runStart = c_;
        while (c_ < end_ && !kStopTable[static_cast<unsigned char>(*c_)]) ++c_;
        out.append(runStart, c_);
        const unsigned char b = peek();
        // Multi-byte characters are checked whole and copied unchanged; C3 A9 is appended as those
        // two bytes.
        if (b >= 0x80) {
            const std::size_t length = utf8SequenceLength(reinterpret_cast<const unsigned char*>(c_),
                                                          reinterpret_cast<const unsigned char*>(end_));
            if (length == 0) {
                addErrorWithCode(3, fmt::format("Invalid UTF-8 byte '0x{:x}' in string", b));
                return false;
            }
            out.append(c_, length);
            c_ += length;
            continue;
        }
        if (b == '"') {
            ++c_;
            return true;
        }
        if (b < 0x20) {
            addErrorWithCode(5, fmt::format("Unescaped control character '0x{:x}'", b));
            return false;
        }
        // A backslash.
        ++c_;
        const unsigned char escaped = peek();
        // The escape letter is consumed only when present; a backslash at the very end reads 0 and
        // fails as an illegal escape.
        if (!atEnd()) ++c_;
        switch (escaped) {
            case '"': case '\\': case '/': out += static_cast<char>(escaped); break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
                if (!scanUnicodeEscape(out)) {
                    addErrorWithCode(6, "Broken unicode character");
                    return false;
                }
                break;
            default:
                addErrorWithCode(8, fmt::format("Illegal escape sequence '0x{:x}'", escaped));
                return false;
        }
        // A closing quote must still follow, so text that ends right after an escape fails here
        // with code 11.
        if (atEnd()) {
            addErrorWithCode(11, "Unexpected EOF while parsing string");
            return false;
        }
    }
}

// Reads exactly four hex digits of either case, most significant first: "00e9" gives 0xE9. Past
// the end peek returns 0, which is not a digit, so a short quad fails.
bool JNJsonParser::scanHexQuad(uint32_t& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned char b = peek();
        uint32_t digit;
        if (b >= '0' && b <= '9') digit = b - '0';
        else if (b >= 'a' && b <= 'f') digit = b - 'a' + 10;
        else if (b >= 'A' && b <= 'F') digit = b - 'A' + 10;
        else {
            addErrorWithCode(6, "Missing hex digit in quad");
            return false;
        }
        ++c_;
        unit = unit * 16 + digit;
    }
    return true;
}

bool JNJsonParser::scanUnicodeEscape(std::string& out) {
    uint32_t high;
    if (!scanHexQuad(high)) {
        addErrorWithCode(6, "Missing hex quad");
        return false;
    }
    // Values outside D800 to DFFF are whole characters and are encoded directly.
    if (high < 0xD800 || high >= 0xE000) {
        appendUTF8(out, high);
        return true;
    }
    // A first unit in DC00 to DFFF is a low surrogate with no high one before it.
    if (high >= 0xDC00) {
        addErrorWithCode(6, "Invalid high character in surrogate pair");
        return false;
    }
    // A high surrogate must be followed at once by a second backslash-u escape; the length check
    // keeps the two-byte look-ahead inside the text.
    if (end_ - c_ < 2 || c_[0] != '\\' || c_[1] != 'u') {
        addErrorWithCode(6, "Missing low character in surrogate pair");
        return false;
    }
    c_ += 2;
    uint32_t low;
    // scanHexQuad has already recorded its error, and the caller adds "Broken unicode character".
    if (!scanHexQuad(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) {
        addErrorWithCode(6, "Invalid low surrogate char");
        return false;
    }
    // Combines the pair: D83D with DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    appendUTF8(out, 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
    return true;
}

// Checks the JSON number grammar by hand while accumulating the integer part, and converts the
// same text with from_chars only when the value is not an in-range integer.
bool JNJsonParser::scanNumber(Value& out) {
    const char* start = c_;
    const bool negative = peek() == '-';
    if (negative) ++c_;
    bool integral = true;
    uint64_t magnitude = 0;
    bool overflow = false;
    // A leading 0 must stand alone, so 0.5 passes and 012 fails.
    if (peek() == '0') {
        ++c_;
        if (isDigit(peek())) {
            addErrorWithCode(2, "Leading 0 disallowed in number");
            return false;
        }
    } else if (isDigit(peek())) {
        while (isDigit(peek())) {
            const uint64_t digit = static_cast<uint64_t>(*c_ - '0');
            // The test keeps magnitude * 10 + digit within 64 bits; once it would overflow, the
            // remaining digits are still consumed and the number is read as a real.
            if (magnitude > (UINT64_MAX - digit) / 10) overflow = true;
            else magnitude = magnitude * 10 + digit;
            ++c_;
        }
    } else {
        addErrorWithCode(2, "No digits after initial minus");
        return false;
    }
    if (peek() == '.') {
        ++c_;
        integral = false;
        if (!isDigit(peek())) {
            addErrorWithCode(2, "No digits after decimal point");
            return false;
        }
        while (isDigit(peek())) ++c_;
    }
    if (peek() == 'e' || peek() == 'E') {
        ++c_;
        integral = false;
        if (peek() == '+' || peek() == '-') ++c_;
        if (!isDigit(peek())) {
            addErrorWithCode(2, "No digits after exponent");
            return false;
        }
        while (isDigit(peek())) ++c_;
    }
    // 2^63 is one more than INT64_MAX and is the magnitude of INT64_MIN, so -9223372036854775808
    // still reads as an integer.
    constexpr uint64_t kLargestNegative = uint64_t{1} << 63;
    if (integral && !overflow) {
        if (!negative && magnitude <= static_cast<uint64_t>(INT64_MAX)) {
            out = Value(static_cast<int64_t>(magnitude));
            return true;
        }
        if (negative && magnitude <= kLargestNegative) {
            // INT64_MIN is taken directly because negating 2^63 as int64_t would overflow; "-0"
            // becomes the integer 0.
            out = Value(magnitude == kLargestNegative ? INT64_MIN : -static_cast<int64_t>(magnitude));
            return true;
        }
    }
    // Fractions, exponents and integers beyond the int64 range are converted from start, sign
    // included; 9223372036854775808 becomes a real. The end check requires from_chars to take
    // exactly the bytes the grammar accepted.
    double real = 0;
    const auto [end, status] = std::from_chars(start, c_, real);
    // An out-of-range conversion or a non-finite result fails, e.g. 1e400.
    if (status != std::errc() || end != c_ || !std::isfinite(real)) {
        addErrorWithCode(2, "Failed creating decimal instance");
        return false;
    }
    out = Value(real);
    return true;
}
