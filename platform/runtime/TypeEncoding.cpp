/*
 * Parses type-encoding text with a recursive-descent Parser. Each call to type consumes one type
 * from the cursor, recursing one level deeper into pointees, array elements and fields, and
 * reports its size and alignment. ObjCTypeLayout runs a single parse from the start and reports
 * how far the cursor moved. NSGetSizeAndAlignment wraps it, raising on failure and returning the
 * text after the type. The remaining functions compare encodings as text, removing leading
 * qualifiers and quoted class names without parsing.
 */
#include "platform/runtime/TypeEncoding.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/NSException.h"

namespace {

constexpr std::string_view kQualifiers = "rnNoORV";
// Deeper nesting than this is refused instead of recursing without bound on
// a hostile or corrupt encoding.
constexpr int kMaxNesting = 64;

std::size_t roundUp(std::size_t value, std::size_t alignment) {
    // Rounds up to a multiple of the alignment: roundUp(13, 8) is 16. A zero alignment returns the
    // value unchanged.
    return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

struct Parser {
    std::string_view text;
    std::size_t at = 0;

    bool atEnd() const { return at >= text.size(); }
    char peek() const { return atEnd() ? '\0' : text[at]; }

    void skipQualifiers() {
        while (!atEnd() && kQualifiers.find(text[at]) != std::string_view::npos) ++at;
    }

    bool number(std::size_t* value) {
        std::size_t start = at;
        std::size_t result = 0;
        while (!atEnd() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            // Refuses before multiplying when result * 10 + 9 could exceed SIZE_MAX. The function
            // also returns false when no digit was read.
            if (result > (SIZE_MAX - 9) / 10) return false;
            result = result * 10 + static_cast<std::size_t>(text[at] - '0');
            ++at;
        }
        *value = result;
        return at > start;
    }

    // Skips a structure or union name up to '=' (consumed) or the closing
    // bracket (not consumed). False when the text ends first.
    bool skipName(char close, bool* hasFields) {
        while (!atEnd() && text[at] != '=' && text[at] != close) ++at;
        if (atEnd()) return false;
        *hasFields = text[at] == '=';
        if (*hasFields) ++at;
        return true;
    }

    // One type; `incompleteOK` allows a structure without fields (pointee).
    bool type(std::size_t* size, std::size_t* alignment, int depth, bool incompleteOK = false) {
        if (depth > kMaxNesting) return false;
        skipQualifiers();
        if (atEnd()) return false;
        const char c = text[at++];
        auto scalar = [&](std::size_t bytes) {
            *size = bytes;
            *alignment = bytes;
            return true;
        };
        switch (c) {
        case 'c': case 'C': case 'B': return scalar(1);
        case 's': case 'S': return scalar(2);
        case 'i': case 'I': case 'l': case 'L': case 'f': return scalar(4);
        case 'q': case 'Q': case 'd': return scalar(8);
        case 'D': return scalar(16);
        case 'v': *size = 0; *alignment = 1; return true;
        // Strings, classes, selectors and atoms are pointers, 8 bytes on this machine.
        case '*': case '#': case ':': case '%': return scalar(8);
        case '@':
            if (peek() == '?') {
                ++at;  // a block
            } else if (peek() == '"') {
                // A quoted class name is skipped through its closing quote; an unclosed one fails
                // the parse.
                auto close = text.find('"', at + 1);
                if (close == std::string_view::npos) return false;
                at = close + 1;
            }
            return scalar(8);
        case '^': {
            std::size_t pointeeSize = 0, pointeeAlignment = 0;
            // The pointee is parsed only to move past it and validate it; incompleteOK lets
            // "^{Value}" through.
            if (!type(&pointeeSize, &pointeeAlignment, depth + 1, true)) return false;
            return scalar(8);
        }
        case '[': {
            std::size_t count = 0;
            if (!number(&count)) return false;
            std::size_t elementSize = 0, elementAlignment = 0;
            if (!type(&elementSize, &elementAlignment, depth + 1)) return false;
            if (peek() != ']') return false;
            ++at;
            // Guards count * elementSize against overflow. For example, "[4i]" gives 16 bytes
            // aligned to 4.
            if (elementSize && count > SIZE_MAX / elementSize) return false;
            *size = count * elementSize;
            *alignment = elementAlignment;
            return true;
        }
        case 'b': {
            std::size_t bits = 0;
            // Allowed widths are 1 to 64 bits, stored as whole bytes: b3 takes 1 byte, b9 takes 2.
            if (!number(&bits) || bits == 0 || bits > 64) return false;
            *size = (bits + 7) / 8;
            *alignment = 1;
            return true;
        }
        case '{':
        case '(': {
            const char close = c == '{' ? '}' : ')';
            bool hasFields = false;
            if (!skipName(close, &hasFields)) return false;
            std::size_t total = 0, largest = 1;
            while (peek() != close) {
                // A name with no '=' must be followed directly by its close. Fields after such a
                // name, or running out of text, fail the parse.
                if (atEnd() || !hasFields) return false;
                std::size_t fieldSize = 0, fieldAlignment = 0;
                if (!type(&fieldSize, &fieldAlignment, depth + 1)) return false;
                if (fieldSize == 0) return false;  // no void fields
                largest = std::max(largest, fieldAlignment);
                // Structure fields go at their aligned offset, while union members overlap.
                // "{S=ci}" puts i at offset 4 for 8 bytes in all; "(U=cd)" is 8 bytes.
                total = c == '{' ? roundUp(total, fieldAlignment) + fieldSize : std::max(total, fieldSize);
            }
            ++at;
            // A zero total means no fields, as in "{Value}" or "{E=}", and is accepted only behind
            // a pointer.
            if (total == 0 && !incompleteOK) return false;
            *size = roundUp(total, largest);
            *alignment = largest;
            return true;
        }
        default: return false;
        }
    }
};

}  // namespace

bool ObjCTypeLayout(std::string_view type, std::size_t* size, std::size_t* alignment, std::size_t* length) {
    Parser parser{type};
    std::size_t s = 0, a = 0;
    if (!parser.type(&s, &a, 0)) return false;
    if (size) *size = s;
    if (alignment) *alignment = a;
    // length is where the cursor stopped, so leading qualifiers and quoted names are counted in
    // it.
    if (length) *length = parser.at;
    return true;
}

const char* NSGetSizeAndAlignment(const char* type, std::size_t* size, std::size_t* alignment) {
    std::size_t length = 0;
    if (!type || !ObjCTypeLayout(type, size, alignment, &length))
        throw NSException(NSInvalidArgumentException,
                          std::string("unsupported type encoding spec '") + (type ? type : "") + "'");
    return type + length;
}

std::string_view ObjCTypeWithoutQualifiers(std::string_view type) {
    std::size_t start = 0;
    while (start < type.size() && kQualifiers.find(type[start]) != std::string_view::npos) ++start;
    return type.substr(start);
}

std::string ObjCTypesWithoutQuotedNames(std::string_view types) {
    std::string result;
    result.reserve(types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (types[i] == '"') {
            auto close = types.find('"', i + 1);
            if (close == std::string_view::npos) break;  // an unclosed name ends the text
            i = close;
            continue;
        }
        result.push_back(types[i]);
    }
    return result;
}

// This is a textual match, not a layout one. "r@\"NSString\"" matches "@", but "i" and "I" do not
// match, though both are 4 bytes.
bool ObjCTypesMatch(std::string_view a, std::string_view b) {
    return ObjCTypesWithoutQuotedNames(ObjCTypeWithoutQualifiers(a)) ==
           ObjCTypesWithoutQuotedNames(ObjCTypeWithoutQualifiers(b));
}
