#pragma once
// Text helpers: the platform's string operations over UTF-8 std::string.
//
// Lengths, indexes and ranges count UTF-16 code units, as the platform does,
// so a character outside the Basic Multilingual Plane (an emoji, say) counts
// 2. A range that would split such a character yields U+FFFD for the half.
// Case mapping, comparison and transforms follow Unicode (ICU); texts that are
// not valid UTF-8 read each bad byte as U+FFFD.
//
// All functions are pure and safe from any thread. An index or range beyond
// the text raises NSRangeException (a caller's mistake); conversions that can
// fail (encodings, escapes, transforms) return nullopt instead.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSRange.h"
#include "platform/foundation/NSStringEncoding.h"

class NSCharacterSet;

// Options of the search and comparison functions (bit flags).
using NSStringCompareOptions = unsigned;
inline constexpr NSStringCompareOptions NSCaseInsensitiveSearch = 1;
inline constexpr NSStringCompareOptions NSLiteralSearch = 2;  // always the case here
inline constexpr NSStringCompareOptions NSBackwardsSearch = 4;
inline constexpr NSStringCompareOptions NSAnchoredSearch = 8;

class NSString final {
public:
    NSString() = delete;

    // ---- UTF-16 lengths, indexes and ranges ----

    // The number of UTF-16 code units.
    static std::size_t length(std::string_view text);
    // The text as UTF-16 code units, and back (an unpaired surrogate becomes U+FFFD).
    static std::u16string characters(std::string_view text);
    static std::string stringWithCharacters(std::u16string_view characters);
    static char16_t characterAtIndex(std::string_view text, std::size_t index);
    static std::string substringWithRange(std::string_view text, NSRange range);
    static std::string substringFromIndex(std::string_view text, std::size_t index);
    static std::string substringToIndex(std::string_view text, std::size_t index);
    // Where `search` first occurs (last, with NSBackwardsSearch; only at the
    // start, or end when backwards, with NSAnchoredSearch); {NSNotFound, 0}
    // when it does not, or when `search` is empty.
    static NSRange rangeOfString(std::string_view text, std::string_view search,
                                 NSStringCompareOptions options = 0);
    static NSRange rangeOfString(std::string_view text, std::string_view search,
                                 NSStringCompareOptions options, NSRange searchRange);
    // Converting positions between UTF-16 indexes and UTF-8 byte offsets (for
    // libraries that count bytes). Positions inside a character round down to
    // its start; positions past the end give the end.
    static std::size_t UTF8OffsetOfIndex(std::string_view text, std::size_t index);
    static std::size_t indexOfUTF8Offset(std::string_view text, std::size_t offset);

    // ---- Case ----

    // Full Unicode case mapping, independent of the user's language.
    static std::string lowercaseString(std::string_view text);
    static std::string uppercaseString(std::string_view text);
    // Every word's first letter in title case, the rest in lower case; a word
    // starts at any letter that does not follow a letter (apostrophes and other
    // case-ignorable characters do not end a word: "o'neil" -> "O'neil").
    static std::string capitalizedString(std::string_view text);

    // ---- Comparison ----

    // UTF-16 code-unit order; NSCaseInsensitiveSearch folds case first.
    static NSComparisonResult compare(std::string_view a, std::string_view b,
                                      NSStringCompareOptions options = 0);
    static NSComparisonResult caseInsensitiveCompare(std::string_view a, std::string_view b);
    // The user's language's collation, ignoring case (for sorting lists shown to people).
    static NSComparisonResult localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);
    // True when `text` starts (ends) with `prefix` (`suffix`); false for an
    // empty prefix or suffix, as on the platform.
    static bool hasPrefix(std::string_view text, std::string_view prefix);
    static bool hasSuffix(std::string_view text, std::string_view suffix);

    // ---- Trimming, splitting, joining, replacing ----

    static std::string stringByTrimmingCharactersInSet(std::string_view text, const NSCharacterSet& set);
    // The parts between separators; an empty text gives one empty part, and
    // adjacent separators give empty parts. An empty separator gives the text whole.
    static std::vector<std::string> componentsSeparatedByString(std::string_view text, std::string_view separator);
    static std::vector<std::string> componentsSeparatedByCharactersInSet(std::string_view text,
                                                                         const NSCharacterSet& set);
    static std::string componentsJoinedByString(const std::vector<std::string>& components,
                                                std::string_view separator);
    static std::string stringByReplacingOccurrencesOfString(std::string_view text, std::string_view target,
                                                            std::string_view replacement);

    // ---- Numbers read from text (leading blanks, a sign, digits; 0 when none) ----

    // Saturates at the 32-bit limits.
    static int intValue(std::string_view text);
    // Saturates at the 64-bit limits.
    static int64_t integerValue(std::string_view text);
    static int64_t longLongValue(std::string_view text) { return integerValue(text); }
    static double doubleValue(std::string_view text);
    static float floatValue(std::string_view text) { return static_cast<float>(doubleValue(text)); }
    // True for a leading "Y", "y", "T", "t" or a non-zero digit (after blanks, a sign and zeros).
    static bool boolValue(std::string_view text);

    // ---- Encodings ----

    // The text's bytes in an encoding; nullopt when a character has no
    // representation in it or the encoding is not supported. UTF-16 and
    // UTF-32 without a stated byte order start with a byte-order mark.
    static std::optional<NSData> dataUsingEncoding(std::string_view text, NSStringEncoding encoding);
    static bool canBeConvertedToEncoding(std::string_view text, NSStringEncoding encoding);
    // Text from bytes in an encoding (the platform's initWithData:encoding:);
    // nullopt when the bytes are not valid in it or the encoding is not supported.
    static std::optional<std::string> stringWithData(const NSData& data, NSStringEncoding encoding);
    static std::optional<std::string> stringWithBytes(const void* bytes, std::size_t length,
                                                      NSStringEncoding encoding);

    // ---- Transforms ----

    // Applies an ICU transform such as "Any-Latin; Latin-ASCII; [:^ASCII:] Remove"
    // (backwards when `reverse`); nullopt when the transform is unknown.
    static std::optional<std::string> stringByApplyingTransform(std::string_view text, std::string_view transform,
                                                                bool reverse = false);

    // ---- Percent escapes ----

    // Escapes the text for a URL: every byte of a character (in `encoding`) is
    // written "%XX" (upper-case hexadecimal) when the character is not legal in
    // a URL, or is listed in `charactersToBeEscaped`, unless it is listed in
    // `charactersToLeaveUnescaped` (which wins). Legal characters are ASCII
    // letters and digits and "-._~!$&'()*+,;=:/?@"; everything else (controls,
    // space, "%", "#", "[", "]", non-ASCII, ...) is escaped by default.
    // nullopt when a character cannot be encoded in `encoding`.
    static std::optional<std::string> stringByAddingPercentEscapes(std::string_view text,
                                                                   NSStringEncoding encoding,
                                                                   std::string_view charactersToLeaveUnescaped,
                                                                   std::string_view charactersToBeEscaped);
    // Escapes, as UTF-8 bytes, every character not in `allowed`.
    static std::string stringByAddingPercentEncodingWithAllowedCharacters(std::string_view text,
                                                                          const NSCharacterSet& allowed);
    // Replaces every "%XX" by its byte and reads the result as UTF-8; nullopt
    // when a "%" is not followed by two hexadecimal digits or the bytes are not UTF-8.
    static std::optional<std::string> stringByRemovingPercentEncoding(std::string_view text);
    // As above, reading the bytes in `encoding`.
    static std::optional<std::string> stringByReplacingPercentEscapes(std::string_view text,
                                                                      NSStringEncoding encoding);

    // ---- Path texts ("/"-separated) ----

    // "/a/b.txt" -> "b.txt"; "/a/b/" -> "b"; "/" -> "/"; "" -> "".
    static std::string lastPathComponent(std::string_view path);
    // "/a/b" + "c" -> "/a/b/c"; never doubles or leaves a trailing "/".
    static std::string stringByAppendingPathComponent(std::string_view path, std::string_view component);
    // "/a/b" -> "/a"; "/a" -> "/"; "a" -> "".
    static std::string stringByDeletingLastPathComponent(std::string_view path);
    // "b.txt" -> "txt"; "b" or ".profile" -> "".
    static std::string pathExtension(std::string_view path);
    static std::string stringByDeletingPathExtension(std::string_view path);
    static std::string stringByAppendingPathExtension(std::string_view path, std::string_view extension);
    // "/a/b/" -> {"/", "a", "b", "/"}; "a/b" -> {"a", "b"}.
    static std::vector<std::string> pathComponents(std::string_view path);
};
