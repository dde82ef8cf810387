#include "platform/foundation/URLReference.h"

#include <array>
#include <cstdint>

namespace {

enum CharacterClass : std::uint8_t {
    kSchemeCharacter = 1 << 0,  // letters, digits, "+", "-", "."
    kUnreserved = 1 << 1,
    kSubDelimiter = 1 << 2,
    kHexDigit = 1 << 3,
    // Characters of a path, query or fragment: pchar, "/" and "?", plus "["
    // and "]", which query strings use in field names and which this system
    // accepts. Blanks, controls, non-ASCII and "\"<>\\^`{|}" are in no class.
    kPartCharacter = 1 << 4,
};

constexpr std::array<std::uint8_t, 256> kClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    auto add = [&classes](std::string_view characters, std::uint8_t bits) {
        for (char c : characters) classes[static_cast<unsigned char>(c)] |= bits;
    };
    const std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string_view digits = "0123456789";
    add(letters, kSchemeCharacter | kUnreserved | kPartCharacter);
    add(digits, kSchemeCharacter | kUnreserved | kHexDigit | kPartCharacter);
    add("abcdefABCDEF", kHexDigit);
    add("+", kSchemeCharacter);
    add("-.", kSchemeCharacter | kUnreserved | kPartCharacter);
    add("_~", kUnreserved | kPartCharacter);
    add("!$&'()*+,;=", kSubDelimiter | kPartCharacter);
    add(":@/?%[]", kPartCharacter);
    return classes;
}();

bool is(char c, std::uint8_t classes) { return (kClasses[static_cast<unsigned char>(c)] & classes) != 0; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A "%" at `i` starts a two-digit escape.
bool isEscapeAt(std::string_view text, std::size_t i) {
    return i + 2 < text.size() && is(text[i + 1], kHexDigit) && is(text[i + 2], kHexDigit);
}

// The text is known to be shorter than 4 GiB, so both fit in 32 bits.
URLPart partBetween(std::size_t begin, std::size_t end) {
    return {static_cast<uint32_t>(begin), static_cast<uint32_t>(end - begin), true};
}

// The end of a path, query or fragment starting at `i`: the next "#" (and
// "?" when `stopAtQuery`), or the end of the text; npos when a character
// before it may not appear in the part.
std::size_t partEnd(std::string_view text, std::size_t i, bool stopAtQuery) {
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '#' || (stopAtQuery && c == '?')) return i;
        if (!is(c, kPartCharacter) || (c == '%' && !isEscapeAt(text, i))) return std::string_view::npos;
    }
    return i;
}

// Checks the authority text[begin, end) and records its parts in `ref`.
bool parseAuthority(std::string_view text, std::size_t begin, std::size_t end, URLReference& ref) {
    ref.authority = partBetween(begin, end);
    const std::string_view authority = text.substr(begin, end - begin);
    // User info runs up to the last "@"; an earlier "@" in it is refused below.
    std::size_t hostBegin = 0;
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        for (std::size_t i = 0; i < at; ++i) {
            const char c = authority[i];
            const bool allowed =
                c == '%' ? isEscapeAt(text, begin + i) : (is(c, kUnreserved | kSubDelimiter) || c == ':');
            if (!allowed) return false;
        }
        ref.userInfo = partBetween(begin, begin + at);
        hostBegin = at + 1;
    }
    // The host is an address literal in brackets or a name, then maybe ":" and a port.
    std::size_t portBegin = std::string_view::npos;
    if (hostBegin < authority.size() && authority[hostBegin] == '[') {
        const std::size_t close = authority.find(']', hostBegin);
        if (close == std::string_view::npos || close == hostBegin + 1) return false;
        for (std::size_t i = hostBegin + 1; i < close; ++i)
            if (!is(authority[i], kUnreserved | kSubDelimiter) && authority[i] != ':') return false;
        ref.host = partBetween(begin + hostBegin + 1, begin + close);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            portBegin = close + 2;
        }
    } else {
        std::size_t hostEnd = authority.size();
        for (std::size_t i = hostBegin; i < authority.size(); ++i) {
            const char c = authority[i];
            if (c == ':') {
                hostEnd = i;
                portBegin = i + 1;
                break;
            }
            const bool allowed = c == '%' ? isEscapeAt(text, begin + i) : is(c, kUnreserved | kSubDelimiter);
            if (!allowed) return false;
        }
        ref.host = partBetween(begin + hostBegin, begin + hostEnd);
    }
    // "host:" without digits has no port.
    if (portBegin != std::string_view::npos && portBegin < authority.size()) {
        long port = 0;
        for (std::size_t i = portBegin; i < authority.size(); ++i) {
            if (!isDigit(authority[i])) return false;
            port = port * 10 + (authority[i] - '0');
            if (port > 65535) return false;
        }
        ref.port = static_cast<int>(port);
    }
    return true;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input) {
    std::string output;
    output.reserve(input.size());
    while (!input.empty()) {
        if (input.substr(0, 3) == "../") {
            input.remove_prefix(3);
        } else if (input.substr(0, 2) == "./") {
            input.remove_prefix(2);
        } else if (input.substr(0, 3) == "/./") {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.substr(0, 4) == "/../" || input == "/..") {
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const std::size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            const std::size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            output.append(input.substr(0, next));
            input = next == std::string_view::npos ? std::string_view() : input.substr(next);
        }
    }
    return output;
}

// RFC 3986 section 5.2.3.
std::string mergePaths(std::string_view baseText, const URLReference& base, std::string_view relativePath) {
    const std::string_view basePath = base.path.in(baseText);
    std::string merged;
    merged.reserve(basePath.size() + 1 + relativePath.size());
    if (base.authority.present && basePath.empty()) {
        merged.push_back('/');
    } else {
        const std::size_t slash = basePath.rfind('/');
        if (slash != std::string_view::npos) merged.append(basePath.substr(0, slash + 1));
    }
    merged.append(relativePath);
    return merged;
}

// A part together with the text it lies in.
struct Piece {
    std::string_view text;
    bool present = false;
};

Piece pieceOf(std::string_view text, const URLPart& part) { return {part.in(text), part.present}; }

}  // namespace

std::optional<URLReference> parseURLReference(std::string_view text) {
    if (text.size() >= UINT32_MAX) return std::nullopt;
    URLReference ref;
    std::size_t i = 0;
    // A scheme is a run of scheme characters starting with a letter and ended by ":".
    if (!text.empty() && isAlpha(text[0])) {
        std::size_t end = 1;
        while (end < text.size() && is(text[end], kSchemeCharacter)) ++end;
        if (end < text.size() && text[end] == ':') {
            ref.scheme = partBetween(0, end);
            i = end + 1;
        }
    }
    if (text.substr(i, 2) == "//") {
        std::size_t end = i + 2;
        while (end < text.size() && text[end] != '/' && text[end] != '?' && text[end] != '#') ++end;
        if (!parseAuthority(text, i + 2, end, ref)) return std::nullopt;
        i = end;
    }
    std::size_t end = partEnd(text, i, true);
    if (end == std::string_view::npos) return std::nullopt;
    ref.path = partBetween(i, end);
    // Without a scheme, a ":" in the first segment would have been read as
    // one: such text is no reference at all.
    if (!ref.scheme.present) {
        const std::string_view path = ref.path.in(text);
        if (path.substr(0, path.find('/')).find(':') != std::string_view::npos) return std::nullopt;
    }
    i = end;
    if (i < text.size() && text[i] == '?') {
        end = partEnd(text, i + 1, false);
        if (end == std::string_view::npos) return std::nullopt;
        ref.query = partBetween(i + 1, end);
        i = end;
    }
    if (i < text.size()) {  // text[i] is "#"
        end = partEnd(text, i + 1, false);
        if (end != text.size()) return std::nullopt;  // includes a second "#"
        ref.fragment = partBetween(i + 1, end);
    }
    return ref;
}

// RFC 3986 sections 5.2.2 and 5.3.
std::string resolveURLReference(std::string_view baseText, const URLReference& base, std::string_view referenceText,
                                const URLReference& reference) {
    const std::string_view referencePath = reference.path.in(referenceText);
    Piece authority = pieceOf(baseText, base.authority);
    Piece query = pieceOf(referenceText, reference.query);
    std::string path;
    if (reference.authority.present) {
        authority = pieceOf(referenceText, reference.authority);
        path = removeDotSegments(referencePath);
    } else if (referencePath.empty()) {
        path = base.path.in(baseText);
        if (!query.present) query = pieceOf(baseText, base.query);
    } else if (referencePath.front() == '/') {
        path = removeDotSegments(referencePath);
    } else {
        path = removeDotSegments(mergePaths(baseText, base, referencePath));
    }
    const Piece scheme = pieceOf(baseText, base.scheme);
    const Piece fragment = pieceOf(referenceText, reference.fragment);

    std::string target;
    target.reserve(scheme.text.size() + authority.text.size() + path.size() + query.text.size() +
                   fragment.text.size() + 5);
    if (scheme.present) target.append(scheme.text).push_back(':');
    if (authority.present) target.append("//").append(authority.text);
    target.append(path);
    if (query.present) target.append(1, '?').append(query.text);
    if (fragment.present) target.append(1, '#').append(fragment.text);
    return target;
}
