#pragma once
// Text helpers shared by the screens and the foundation code: query strings
// (parsing and appending), URL-parameter escaping, version comparison and
// hexadecimal digests of a text's UTF-8 bytes, and the height of wrapped text.
//
// Pure functions over UTF-8 text, safe from any thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NSRange.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/NSParagraphStyle.h"

class UIFont;

// The height of the text laid out in `font`, wrapped at `width`, with no
// limit on the height; whole points, as the string drawing measures.
CGFloat heightWithFont(const std::string& text, const std::shared_ptr<UIFont>& font, CGFloat width,
                       NSLineBreakMode lineBreakMode);

// The pairs of a query ("a=1&a=2;b") as a dictionary from each key to the
// array of its values, in order; a pair without "=" contributes a null value.
// Pairs are separated by any run of "&" and ";"; empty pairs, pairs with more
// than one "=" and pairs whose escapes do not decode in `encoding` are skipped.
Value queryContentsUsingEncoding(std::string_view text, NSStringEncoding encoding);

// The text percent-escaped as UTF-8 for use as a URL parameter: everything
// not legal in a URL, and each of "!*'();:@&=+$,/?%#[]", is escaped.
// nullopt when the text is not valid UTF-8.
std::optional<std::string> stringByAddingPercentEscapesForURLParameter(std::string_view text);

// The text with "key=value" pairs appended, joined by "&", after "?" (or
// after "&" when the text already holds a "?"). Values are escaped as URL
// parameters; keys go in as they are. An empty dictionary appends the lone
// separator.
std::string stringByAddingQueryDictionary(std::string_view text, const ValueDictionary& dictionary);

// Orders version texts such as "3.9", "3.10" and "1.0a2": the part before any
// alpha marker "a" compares with its digit runs read as numbers ("3.9" comes
// before "3.10"); with equal such parts a release comes after its alphas,
// and alphas compare by their numbers ("1.0a2" before "1.0a10").
NSComparisonResult versionStringCompare(std::string_view version, std::string_view other);

// 32 and 40 lowercase hexadecimal digits of the UTF-8 bytes' digests.
std::string md5Hash(std::string_view text);
std::string sha1Hash(std::string_view text);
