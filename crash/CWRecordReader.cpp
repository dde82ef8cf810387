/*
 * Reads a crash record back with a small recursive-descent parser over the whole file held in
 * memory. parseBytes pulls one top-level object per line from Parser and merges its members into
 * one dictionary, then stores how many lines it took. Parser keeps a read position and two flags
 * shared by its methods: lastObjectClosed_ tells whether the last object took its closing brace,
 * and overlongSkipped_ lets a container drop a member whose string was too long and keep reading.
 * isValid compares the line count with the schema line's expected_lines.
 */
#include "crash/CWRecordReader.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>


namespace {

constexpr std::size_t kLongestString = 10239;
// Reading stops after 22 lines, one more than a complete record, so a file with extra lines counts
// 22 and does not match the expected 21.
constexpr int kMostLines = 22;
// Records nest three levels deep; anything far deeper is not a record and
// must not exhaust the stack.
constexpr int kDeepestNesting = 16;

// Well-formed UTF-8: no stray continuation bytes, overlong forms or surrogates.
bool isValidUTF8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // extra counts the continuation bytes from the lead byte's high bits: 0xxxxxxx none,
        // 110xxxxx one, 1110xxxx two, 11110xxx three; 9 marks a stray continuation or another
        // invalid lead byte. Example: 0xE2 gives 2.
        std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
        if (extra == 9 || i + extra >= text.size()) return false;
        // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
        // continuation bytes.
        uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // An overlong form decodes below the smallest value for its length: C0 80 gives 0, under
        // 0x80.
        if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

class Parser {
public:
    explicit Parser(const std::string& bytes) : bytes_(bytes) {}

    // The next top-level object, or nullopt when nothing more can be read.
    std::optional<Value> topLevelObject() {
        skipWhitespace();
        if (peek() != '{') return std::nullopt;
        auto object = value(0);
        // A line cut short (the writer died in it) does not count.
        if (!object || !object->isDictionary() || !lastObjectClosed_) return std::nullopt;
        return object;
    }

private:
    int peek() const { return position_ < bytes_.size() ? static_cast<unsigned char>(bytes_[position_]) : -1; }
    int take() { return position_ < bytes_.size() ? static_cast<unsigned char>(bytes_[position_++]) : -1; }

    void skipWhitespace() {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') ++position_;
    }

    bool literal(std::string_view word) {
        if (bytes_.compare(position_, word.size(), word) != 0) return false;
        position_ += word.size();
        return true;
    }

    std::optional<Value> value(int depth) {
        // The depth is checked before any byte is read, so nesting deeper than 16 levels ends the
        // parse with nullopt rather than recursing further.
        if (depth > kDeepestNesting) return std::nullopt;
        skipWhitespace();
        int c = peek();
        if (c == '{') return object(depth);
        if (c == '[') return array(depth);
        if (c == '"') {
            auto text = string();
            if (!text) return std::nullopt;
            return Value(std::move(*text));
        }
        // Only unsigned digits are read: the writer stores signed values as their 64-bit pattern,
        // so -1 arrives as 18446744073709551615.
        if (c >= '0' && c <= '9') return number();
        if (literal("true")) return Value(true);
        if (literal("false")) return Value(false);
        // Any other byte, a minus sign or null among them, yields nullopt, which ends the
        // enclosing container.
        return std::nullopt;
    }

    std::optional<Value> object(int depth) {
        take();  // '{'
        Value result = Value::dictionary();
        // The flag is cleared on entry and after each key and set only when a closing brace is
        // taken; the early returns below hand back the members read so far.
        lastObjectClosed_ = false;
        for (;;) {
            skipWhitespace();
            if (peek() == '}') {
                take();
                lastObjectClosed_ = true;
                return result;
            }
            if (peek() == -1) return result;
            auto key = string();
            if (!key) return result;
            skipWhitespace();
            if (take() != ':') return result;
            lastObjectClosed_ = false;
            auto member = value(depth + 1);
            if (!member && overlongSkipped_) {
                // Too long to keep: only this member is lost.
                overlongSkipped_ = false;
                skipWhitespace();
                if (peek() == ',') take();
                continue;
            }
            if (!member) {
                lastObjectClosed_ = false;
                return result;
            }
            result.set(std::move(*key), std::move(*member));
            skipWhitespace();
            // The comma is optional, so members with no separator between them still read.
            if (peek() == ',') take();
        }
    }

    std::optional<Value> array(int depth) {
        take();  // '['
        Value result = Value::array();
        for (;;) {
            skipWhitespace();
            if (peek() == ']') {
                take();
                return result;
            }
            auto element = value(depth + 1);
            if (!element && overlongSkipped_) {
                overlongSkipped_ = false;
                skipWhitespace();
                if (peek() == ',') take();
                continue;
            }
            if (!element) return result;
            result.append(std::move(*element));
            skipWhitespace();
            if (peek() == ',') take();
        }
    }

    static void appendUTF8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Reads exactly four hex digits of either case; a non-hex byte or the end of input, where take
    // gives -1, fails. "00e9" gives 0xE9.
    std::optional<unsigned> hexDigits() {
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            int c = take();
            code <<= 4;
            if (c >= '0' && c <= '9') code |= c - '0';
            else if (c >= 'a' && c <= 'f') code |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') code |= c - 'A' + 10;
            else return std::nullopt;
        }
        return code;
    }

    std::optional<std::string> string() {
        if (take() != '"') return std::nullopt;
        std::string text;
        for (;;) {
            int c = take();
            if (c == -1) return std::nullopt;
            if (c == '"') break;
            if (c == '\\') {
                int escaped = take();
                switch (escaped) {
                case '"': text += '"'; break;
                case '\\': text += '\\'; break;
                case '/': text += '/'; break;
                case 'n': text += '\n'; break;
                case 'r': text += '\r'; break;
                case 't': text += '\t'; break;
                case 'u': {
                    auto code = hexDigits();
                    if (!code) return std::nullopt;
                    appendUTF8(text, *code);
                    break;
                }
                // Any escape not listed above, \b and \f among them, fails the whole string.
                default: return std::nullopt;
                }
            } else {
                text += static_cast<char>(c);
            }
            if (text.size() > kLongestString) {
                // Too long: skip to its end so the rest of the line still reads.
                while (peek() != -1 && peek() != '"') take() == '\\' ? (void)take() : (void)0;
                take();
                overlongSkipped_ = true;
                return std::nullopt;
            }
        }
        if (!isValidUTF8(text)) return std::string("(invalid UTF8)");
        return text;
    }

    std::optional<Value> number() {
        uint64_t result = 0;
        bool any = false;
        while (peek() >= '0' && peek() <= '9') {
            unsigned digit = static_cast<unsigned>(take() - '0');
            // The test comes before multiplying: 1844674407370955161 followed by 5 gives
            // UINT64_MAX, followed by 6 fails.
            if (result > (UINT64_MAX - digit) / 10) return std::nullopt;  // beyond 64 bits
            result = result * 10 + digit;
            any = true;
        }
        if (!any) return std::nullopt;
        return Value(static_cast<unsigned long long>(result));
    }

    const std::string& bytes_;
    std::size_t position_ = 0;
    bool lastObjectClosed_ = false;
    bool overlongSkipped_ = false;
};

}  // namespace

Value CWRecordReader::parseBytes(const std::string& bytes) {
    Value record = Value::dictionary();
    Parser parser(bytes);
    int lines = 0;
    while (lines < kMostLines) {
        auto object = parser.topLevelObject();
        // An empty object also stops reading, so a line "{}" ends the record there and is not
        // counted.
        if (!object || object->count() == 0) break;
        for (const auto& [key, member] : *object->ifDictionary()) record.set(key, member);
        ++lines;
    }
    record.set("file_lines", Value(lines));
    return record;
}

Value CWRecordReader::parse(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Value::dictionary({{"file_lines", Value(0)}});
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return parseBytes(bytes);
}

bool CWRecordReader::isValid(const Value& record) {
    const Value& expected = record["schema"]["expected_lines"];
    return expected.isInteger() && record["file_lines"].isInteger() &&
           record["file_lines"].integerValue() == expected.integerValue();
}
