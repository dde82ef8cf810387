/*
 * Parses the OpenStep text form of a property list into a Value. The entry point decodes the bytes
 * as UTF-16 when they begin with a byte-order mark in either order, otherwise as UTF-8 with any
 * UTF-8 mark removed. It then hands the text to Parser, a recursive-descent reader over a
 * string_view with one position. parseDocument first tries a single value and, failing that,
 * rereads the whole text as a braceless dictionary of the kind found in strings tables. Every leaf
 * is either text or data, and the first failure reason recorded is the one reported.
 */
#include "platform/foundation/PropertyListOpenStep.h"

#include <string_view>

#include "platform/foundation/NSString.h"
#include "platform/foundation/PropertyListBinary.h"

namespace {

// Characters allowed in an unquoted token. Numbers therefore read as text, so 42 yields the text
// "42".
bool isUnquotedCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

// Returns -1 for a non-hex character, which callers treat as an error or a stop.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // For example, `"a" = "b";` parses "a" as a value, finds more text after it, and then succeeds
    // as a braceless dictionary.
    std::optional<Value> parseDocument(std::string* problem) {
        skipBlanks();
        if (atEnd()) {
            if (problem) *problem = "empty property list";
            return std::nullopt;
        }
        std::size_t start = pos_;
        std::optional<Value> value = parseValue(0);
        if (value) {
            skipBlanks();
            if (atEnd()) return value;
        }
        // Not a single value: try the braceless dictionary of a strings table.
        pos_ = start;
        // Clears the reason from the first attempt, so that only the dictionary attempt's reason
        // is reported.
        problem_.clear();
        Value dictionary = Value::dictionary();
        if (parseDictionaryBody(dictionary, 0, /*braced=*/false)) return dictionary;
        if (problem) *problem = problem_.empty() ? "not a property list" : problem_;
        return std::nullopt;
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }

    // Keeps the first reason, which comes from the innermost failure, and always returns false so
    // callers can return it directly.
    bool fail(const char* why) {
        if (problem_.empty()) problem_ = why;
        return false;
    }

    void skipBlanks() {
        while (!atEnd()) {
            char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "//") {
                std::size_t end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.substr(pos_, 2) == "/*") {
                std::size_t end = text_.find("*/", pos_ + 2);
                pos_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else {
                break;
            }
        }
    }

    std::optional<Value> parseValue(int depth) {
        // Depth counts open containers, so at most kPropertyListMaximumDepth levels are accepted.
        if (depth >= kPropertyListMaximumDepth) {
            fail("property list nested too deeply");
            return std::nullopt;
        }
        skipBlanks();
        if (atEnd()) {
            fail("property list ends early");
            return std::nullopt;
        }
        char c = text_[pos_];
        if (c == '{') {
            ++pos_;
            Value dictionary = Value::dictionary();
            if (!parseDictionaryBody(dictionary, depth + 1, true)) return std::nullopt;
            return dictionary;
        }
        if (c == '(') {
            ++pos_;
            return parseArray(depth + 1);
        }
        if (c == '<') {
            ++pos_;
            return parseData();
        }
        if (c == '"' || c == '\'') {
            std::optional<std::string> text = parseQuoted();
            if (!text) return std::nullopt;
            return Value(std::move(*text));
        }
        if (isUnquotedCharacter(c)) {
            std::size_t start = pos_;
            while (!atEnd() && isUnquotedCharacter(text_[pos_])) ++pos_;
            return Value(std::string(text_.substr(start, pos_ - start)));
        }
        fail("unexpected character in property list");
        return std::nullopt;
    }

    // A braced body must end at "}". A braceless body ends at the end of the text, so blank or
    // empty input counts as success there.
    bool parseDictionaryBody(Value& dictionary, int depth, bool braced) {
        for (;;) {
            skipBlanks();
            if (atEnd()) return braced ? fail("dictionary not closed") : true;
            if (braced && text_[pos_] == '}') {
                ++pos_;
                return true;
            }
            std::optional<Value> key = parseValue(depth);
            // A key can be any value syntax but must come out as text, so a quoted or unquoted
            // token.
            if (!key || !key->isText()) return fail("dictionary key is not a text");
            skipBlanks();
            if (atEnd()) return fail("dictionary entry not finished");
            if (text_[pos_] == ';') {
                // "key;" in a strings table stands for "key" = "key".
                ++pos_;
                // The key value itself is stored as the value, giving "key" = "key".
                dictionary.set(*key->ifText(), *key);
                continue;
            }
            if (text_[pos_] != '=') return fail("expected \"=\" in dictionary");
            ++pos_;
            std::optional<Value> value = parseValue(depth);
            if (!value) return false;
            skipBlanks();
            if (atEnd() || text_[pos_] != ';') return fail("expected \";\" in dictionary");
            ++pos_;
            dictionary.set(*key->ifText(), std::move(*value));
        }
    }

    std::optional<Value> parseArray(int depth) {
        Value array = Value::array();
        skipBlanks();
        // Handles "( )" before the loop, so an empty array needs no element.
        if (!atEnd() && text_[pos_] == ')') {
            ++pos_;
            return array;
        }
        for (;;) {
            std::optional<Value> element = parseValue(depth);
            if (!element) return std::nullopt;
            array.append(std::move(*element));
            skipBlanks();
            if (atEnd()) {
                fail("array not closed");
                return std::nullopt;
            }
            char c = text_[pos_++];
            if (c == ')') return array;
            if (c != ',') {
                fail("expected \",\" in array");
                return std::nullopt;
            }
            skipBlanks();
            // Accepts one comma before ")", as in "(a, b,)".
            if (!atEnd() && text_[pos_] == ')') {  // a trailing comma
                ++pos_;
                return array;
            }
        }
    }

    // Reads pairs of hex digits until ">", allowing whitespace between them. For example, <0fA1>
    // gives bytes 0x0F 0xA1. An odd number of digits or any other character is an error.
    std::optional<Value> parseData() {
        std::vector<uint8_t> bytes;
        int high = -1;
        while (!atEnd()) {
            char c = text_[pos_++];
            if (c == '>') {
                if (high >= 0) break;
                return Value(NSData(std::move(bytes)));
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
            int v = hexValue(c);
            if (v < 0) break;
            if (high < 0) {
                high = v;
            } else {
                bytes.push_back(static_cast<uint8_t>(high * 16 + v));
                high = -1;
            }
        }
        fail("bad data in property list");
        return std::nullopt;
    }

    std::optional<std::string> parseQuoted() {
        // Both double and single quotes open a text, and only the same quote closes it.
        char quote = text_[pos_++];
        std::string out;
        while (!atEnd()) {
            char c = text_[pos_++];
            if (c == quote) return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd()) break;
            char e = text_[pos_++];
            switch (e) {
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'v': out += '\v'; break;
                case 'U':
                case 'u': {
                    char32_t unit = 0;
                    for (int i = 0; i < 4; ++i) {
                        if (atEnd() || hexValue(text_[pos_]) < 0) {
                            fail("bad \\U escape");
                            return std::nullopt;
                        }
                        unit = unit * 16 + static_cast<char32_t>(hexValue(text_[pos_++]));
                    }
                    pendingUnits_.push_back(static_cast<char16_t>(unit));
                    // A surrogate pair arrives as two escapes; join them.
                    if (!(unit >= 0xD800 && unit <= 0xDBFF && text_.substr(pos_, 2) == "\\U")) {
                        out += NSString::stringWithCharacters(pendingUnits_);
                        pendingUnits_.clear();
                    }
                    break;
                }
                default:
                    // Up to three octal digits, taken as a character code from 0 to 255. For
                    // example, \101 gives "A".
                    if (e >= '0' && e <= '7') {
                        int value = e - '0';
                        for (int i = 0; i < 2 && !atEnd() && text_[pos_] >= '0' && text_[pos_] <= '7'; ++i)
                            value = value * 8 + (text_[pos_++] - '0');
                        out += NSString::stringWithCharacters(std::u16string(1, static_cast<char16_t>(value & 0xFF)));
                    } else {
                        out += e;  // \" \' \\ and anything else stand for themselves
                    }
            }
        }
        fail("text not closed");
        return std::nullopt;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string problem_;
    std::u16string pendingUnits_;
};

}  // namespace

// The byte-order mark chooses UTF-16; anything else must decode as UTF-8.
std::optional<Value> PropertyListFromOpenStepData(const NSData& data, std::string* problem) {
    std::optional<std::string> text;
    const uint8_t* b = data.bytes();
    if (data.length() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        text = NSString::stringWithData(data, NSUTF16StringEncoding);
    } else {
        text = NSString::stringWithData(data, NSUTF8StringEncoding);
        // Removes a leading UTF-8 byte-order mark so that it does not reach the parser as content.
        if (text && text->substr(0, 3) == "\xEF\xBB\xBF") text->erase(0, 3);
    }
    if (!text) {
        if (problem) *problem = "property list text is neither UTF-8 nor UTF-16";
        return std::nullopt;
    }
    return Parser(*text).parseDocument(problem);
}
