#pragma once
// The grammar behind NSURL: splitting a URL reference into its parts in one
// pass, and resolving a reference against a base (RFC 3986 sections 3 and 5).
//
// A parsed reference copies nothing: each part is an offset and a length in
// the text it was parsed from, so it is only meaningful next to that text.
// Offsets are 32 bits, which keeps a parsed URL small (replies hold many);
// text of 4 GiB or more is refused. Text that is not a URL reference parses
// to nullopt. Plain functions over text, safe on any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Where one part lies in the parsed text; an absent part has `present` false
// (an empty part, such as the query of "http://a/?", is present).
struct URLPart {
    uint32_t offset = 0;
    uint32_t length = 0;
    bool present = false;

    std::string_view in(std::string_view text) const { return text.substr(offset, length); }
    std::optional<std::string> copyIn(std::string_view text) const {
        if (!present) return std::nullopt;
        return std::string(in(text));
    }
};

// The parts of a reference, as written (escapes kept).
struct URLReference {
    URLPart scheme;
    URLPart authority;
    URLPart userInfo;
    URLPart host;  // without the brackets of an address literal
    URLPart path;  // present even when empty
    URLPart query;
    URLPart fragment;
    std::optional<int> port;
};

std::optional<URLReference> parseURLReference(std::string_view text);

// The text of the target of a reference without a scheme, resolved against a
// base; each reference is given with the text it was parsed from.
std::string resolveURLReference(std::string_view baseText, const URLReference& base, std::string_view referenceText,
                                const URLReference& reference);
