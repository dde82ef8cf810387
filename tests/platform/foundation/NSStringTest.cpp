/*
 * Tests NSString's static helpers over UTF-8 std::string text. Lengths, indexes and ranges count
 * UTF-16 code units, undecodable bytes read as U+FFFD, and out-of-range access raises NSException.
 * Further groups cover search options, index and offset conversion, Unicode case mapping,
 * comparisons, trimming, splitting, saturating number parsing, transforms, path texts, percent
 * escaping and encoding conversion. Most tests are tables, with SCOPED_TRACE naming the failing
 * row.
 */
#include "platform/foundation/NSString.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSException.h"

namespace {
// "a", GRINNING FACE (outside the BMP: two UTF-16 units, four UTF-8 bytes), "b".
const std::string kEmojiText = "a\xF0\x9F\x98\x80" "b";
}  // namespace

TEST(NSString, LengthsCountUTF16CodeUnits) {
    struct Row {
        const char* name;
        std::string text;
        std::size_t length;
    };
    // Worked counts: the two-byte row has 5 bytes and 4 units; six bytes of three-byte letters
    // give 2 units; the emoji text has 6 bytes and 1+2+1 = 4 units; the 0xFF byte becomes one
    // replacement unit, giving 3.
    const std::array<Row, 6> rows{{
        {"empty", "", 0},
        {"ascii", "hello", 5},
        {"two-byte letters", "caf\xC3\xA9", 4},
        {"three-byte letters", "\xE6\x97\xA5\xE6\x9C\xAC", 2},
        {"character outside the BMP counts twice", kEmojiText, 4},
        {"bad byte counts as one replacement", "a\xFF" "b", 3},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NSString::length(row.text), row.length);
        // The unit vector from characters() must have the same length.
        EXPECT_EQ(NSString::characters(row.text).size(), row.length);
    }
}

TEST(NSString, RangesAndIndexesAreInUTF16Units) {
    // Units 1 and 2 are the high and low surrogates of the emoji, which puts "b" at unit 3.
    EXPECT_EQ(NSString::characterAtIndex(kEmojiText, 1), 0xD83D);
    EXPECT_EQ(NSString::characterAtIndex(kEmojiText, 2), 0xDE00);
    EXPECT_EQ(NSString::characterAtIndex(kEmojiText, 3), u'b');
    // Range (1,2) covers the whole pair, so the four original bytes come back.
    EXPECT_EQ(NSString::substringWithRange(kEmojiText, NSMakeRange(1, 2)), "\xF0\x9F\x98\x80");
    EXPECT_EQ(NSString::substringFromIndex(kEmojiText, 3), "b");
    EXPECT_EQ(NSString::substringToIndex(kEmojiText, 1), "a");
    // Half of a surrogate pair cannot be UTF-8: it reads as U+FFFD.
    EXPECT_EQ(NSString::substringWithRange(kEmojiText, NSMakeRange(1, 1)), "\xEF\xBF\xBD");
    EXPECT_EQ(NSString::rangeOfString(kEmojiText, "b"), NSMakeRange(3, 1));
    // Round trip from units back to UTF-8 must reproduce the original bytes.
    EXPECT_EQ(NSString::stringWithCharacters(NSString::characters(kEmojiText)), kEmojiText);
}

TEST(NSString, OutOfRangeIndexesRaise) {
    // Length is 4, so index 4 is past the end; range (3,2) ends at 5.
    EXPECT_THROW(NSString::characterAtIndex(kEmojiText, 4), NSException);
    EXPECT_THROW(NSString::substringWithRange(kEmojiText, NSMakeRange(3, 2)), NSException);
    // NSNotFound as a location raises rather than being treated as empty.
    EXPECT_THROW(NSString::substringWithRange("abc", NSMakeRange(NSNotFound, 1)), NSException);
    EXPECT_THROW(NSString::substringFromIndex("abc", 4), NSException);
    // The search range (2,5) runs past the 3-unit length, which raises even though a match exists.
    EXPECT_THROW(NSString::rangeOfString("abc", "a", 0, NSMakeRange(2, 5)), NSException);
    // An index equal to the length is allowed and gives an empty string.
    EXPECT_EQ(NSString::substringFromIndex("abc", 3), "");
}

TEST(NSString, SearchFindsFirstLastAnchoredAndCaseInsensitive) {
    struct Row {
        const char* name;
        std::string text, search;
        NSStringCompareOptions options;
        NSRange expected;
    };
    const NSRange none{NSNotFound, 0};
    // Anchored searches match only at the start, or at the end when combined with backwards:
    // "abcabc" ends in "bc" at 4. Case-insensitive matching folds beyond ASCII, matching 5 units
    // at 0. An empty search string returns {NSNotFound, 0}.
    const std::array<Row, 9> rows{{
        {"first", "abcabc", "bc", 0, {1, 2}},
        {"backwards finds the last", "abcabc", "bc", NSBackwardsSearch, {4, 2}},
        {"anchored at the start", "abcabc", "ab", NSAnchoredSearch, {0, 2}},
        {"anchored misses a later match", "abcabc", "bc", NSAnchoredSearch, none},
        {"anchored backwards is at the end", "abcabc", "bc", NSAnchoredSearch | NSBackwardsSearch, {4, 2}},
        {"case differs", "Hello World", "WORLD", 0, none},
        {"case insensitive", "Hello World", "WORLD", NSCaseInsensitiveSearch, {6, 5}},
        {"case insensitive beyond ASCII", "\xC3\x89" "cole", "\xC3\xA9" "COLE", NSCaseInsensitiveSearch, {0, 5}},
        {"empty search finds nothing", "abc", "", 0, none},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NSString::rangeOfString(row.text, row.search, row.options), row.expected);
    }
    // The fourth argument limits the search to (1,5), skipping the "a" at 0, so the next one is
    // found at 3.
    EXPECT_EQ(NSString::rangeOfString("abcabc", "a", 0, NSMakeRange(1, 5)), NSMakeRange(3, 1));
}

TEST(NSString, ConvertsBetweenUTF16IndexesAndUTF8Offsets) {
    // Bytes: a=0, emoji=1..4, b=5. Units: a=0, emoji=1..2, b=3.
    EXPECT_EQ(NSString::UTF8OffsetOfIndex(kEmojiText, 0), 0u);
    EXPECT_EQ(NSString::UTF8OffsetOfIndex(kEmojiText, 1), 1u);
    EXPECT_EQ(NSString::UTF8OffsetOfIndex(kEmojiText, 2), 1u);  // inside the pair: its start
    EXPECT_EQ(NSString::UTF8OffsetOfIndex(kEmojiText, 3), 5u);
    // An index past the end clamps to the byte length 6.
    EXPECT_EQ(NSString::UTF8OffsetOfIndex(kEmojiText, 9), 6u);
    EXPECT_EQ(NSString::indexOfUTF8Offset(kEmojiText, 1), 1u);
    EXPECT_EQ(NSString::indexOfUTF8Offset(kEmojiText, 3), 1u);  // inside the character: its start
    EXPECT_EQ(NSString::indexOfUTF8Offset(kEmojiText, 5), 3u);
    // The end offset 6 maps to the unit length 4.
    EXPECT_EQ(NSString::indexOfUTF8Offset(kEmojiText, 6), 4u);
}

TEST(NSString, CaseMappingFollowsUnicode) {
    struct Row {
        const char* name;
        std::string text, lower, upper, capitalized;
    };
    // Capitalizing upper-cases each word's first letter and lowers the rest. Upper-casing the
    // sharp s yields two letters, so the text grows. An apostrophe does not start a new word,
    // while a hyphen does, as the next check shows.
    const std::array<Row, 5> rows{{
        {"ascii words", "local business", "local business", "LOCAL BUSINESS", "Local Business"},
        {"mixed case", "hELLO wORLD", "hello world", "HELLO WORLD", "Hello World"},
        {"accented", "\xC3\x89" "COLE du monde", "\xC3\xA9" "cole du monde", "\xC3\x89" "COLE DU MONDE",
         "\xC3\x89" "cole Du Monde"},
        {"sharp s grows when upper-cased", "stra\xC3\x9F" "e", "stra\xC3\x9F" "e", "STRASSE", "Stra\xC3\x9F" "e"},
        {"apostrophe stays inside the word", "o'neil", "o'neil", "O'NEIL", "O'neil"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NSString::lowercaseString(row.text), row.lower);
        EXPECT_EQ(NSString::uppercaseString(row.text), row.upper);
        EXPECT_EQ(NSString::capitalizedString(row.text), row.capitalized);
    }
    EXPECT_EQ(NSString::capitalizedString("hello-world"), "Hello-World");
}

TEST(NSString, ComparisonsOrderByUnitsFoldingCaseWhenAsked) {
    // Plain compare uses UTF-16 unit values, so "B" (0x42) sorts before "a" (0x61); the
    // case-insensitive forms fold first, so "B" sorts after "a".
    EXPECT_EQ(NSString::compare("a", "b"), NSOrderedAscending);
    EXPECT_EQ(NSString::compare("B", "a"), NSOrderedAscending);  // upper case sorts first
    EXPECT_EQ(NSString::caseInsensitiveCompare("B", "a"), NSOrderedDescending);
    EXPECT_EQ(NSString::caseInsensitiveCompare("Food", "fOOD"), NSOrderedSame);
    EXPECT_EQ(NSString::localizedCaseInsensitiveCompare("apple", "Banana"), NSOrderedAscending);
    EXPECT_EQ(NSString::localizedCaseInsensitiveCompare("Pie", "pie"), NSOrderedSame);
    // UTF-16 order puts a character outside the BMP (surrogates) before U+FFxx.
    EXPECT_EQ(NSString::compare("\xF0\x9F\x98\x80", "\xEF\xBC\xA1"), NSOrderedAscending);
    EXPECT_TRUE(NSString::hasPrefix("cards/1", "cards"));
    // An empty prefix or suffix returns false, not true.
    EXPECT_FALSE(NSString::hasPrefix("cards", ""));
    EXPECT_TRUE(NSString::hasSuffix("photo.png", ".png"));
    EXPECT_FALSE(NSString::hasSuffix("png", "photo.png"));
    EXPECT_FALSE(NSString::hasSuffix("abc", ""));
}

TEST(NSString, TrimsWhitespaceAndNewlinesOfEveryKind) {
    const NSCharacterSet& set = NSCharacterSet::whitespaceAndNewlineCharacterSet();
    struct Row {
        const char* name;
        std::string text, expected;
    };
    // Only leading and trailing characters in the set are removed, including no-break, ideographic
    // and line-separator characters; inner blanks and newlines stay.
    const std::array<Row, 6> rows{{
        {"blanks and line ends", " \t a b \r\n", "a b"},
        {"no-break and ideographic spaces", "\xC2\xA0x\xE3\x80\x80", "x"},
        {"line separator", "\xE2\x80\xA8y", "y"},
        {"only blanks", " \n ", ""},
        {"nothing to trim", "z", "z"},
        {"inner blanks stay", "a \n b", "a \n b"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NSString::stringByTrimmingCharactersInSet(row.text, set), row.expected);
    }
    // whitespaceCharacterSet leaves out newlines, so trimming stops at them and "\na\n" remains.
    EXPECT_EQ(NSString::stringByTrimmingCharactersInSet(" \na\n ", NSCharacterSet::whitespaceCharacterSet()),
              "\na\n");
}

TEST(NSString, SplitsJoinsAndReplaces) {
    using Parts = std::vector<std::string>;
    // Adjacent separators produce an empty field between them.
    EXPECT_EQ(NSString::componentsSeparatedByString("a,,b", ","), (Parts{"a", "", "b"}));
    // Empty input gives one empty component, not an empty list.
    EXPECT_EQ(NSString::componentsSeparatedByString("", ","), (Parts{""}));
    EXPECT_EQ(NSString::componentsSeparatedByString("x, y, z", ", "), (Parts{"x", "y", "z"}));
    // Leading and trailing separators give empty first and last components.
    EXPECT_EQ(NSString::componentsSeparatedByString(",a,", ","), (Parts{"", "a", ""}));
    // An empty separator leaves the text whole.
    EXPECT_EQ(NSString::componentsSeparatedByString("abc", ""), (Parts{"abc"}));
    EXPECT_EQ(NSString::componentsSeparatedByCharactersInSet(
                  "a b\tc", NSCharacterSet::whitespaceCharacterSet()),
              (Parts{"a", "b", "c"}));
    EXPECT_EQ(NSString::componentsJoinedByString({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(NSString::componentsJoinedByString({}, ","), "");
    EXPECT_EQ(NSString::stringByReplacingOccurrencesOfString("a\nb\nc", "\n", ""), "abc");
    // Replacement scans left to right without overlap: "aa" matches at 0, the leftover "a" stays,
    // giving "ba".
    EXPECT_EQ(NSString::stringByReplacingOccurrencesOfString("aaa", "aa", "b"), "ba");
}

TEST(NSString, NumbersReadFromTextSaturate) {
    // Leading blanks are skipped and parsing stops at the first non-digit.
    EXPECT_EQ(NSString::intValue(" 42abc"), 42);
    EXPECT_EQ(NSString::intValue("-17"), -17);
    // Values beyond int clamp to INT_MAX or INT_MIN; text with no number gives 0.
    EXPECT_EQ(NSString::intValue("99999999999"), INT_MAX);
    EXPECT_EQ(NSString::intValue("-99999999999"), INT_MIN);
    EXPECT_EQ(NSString::intValue("abc"), 0);
    // integerValue holds 3000000000, which is beyond int's range.
    EXPECT_EQ(NSString::integerValue("3000000000"), 3000000000LL);
    EXPECT_DOUBLE_EQ(NSString::doubleValue(" 1.5kg"), 1.5);
    EXPECT_DOUBLE_EQ(NSString::doubleValue("-2e3"), -2000.0);
    EXPECT_TRUE(NSString::boolValue("YES"));
    EXPECT_FALSE(NSString::boolValue("0"));
}

TEST(NSString, TransformsToASCII) {
    // ICU transform chain: transliterate to Latin, then to ASCII, then remove whatever is still
    // non-ASCII; the check mark disappears and leaves the space before it.
    const char* toASCII = "Any-Latin; Latin-ASCII; [:^ASCII:] Remove";
    EXPECT_EQ(NSString::stringByApplyingTransform("Caf\xC3\xA9 \xE2\x9C\x93", toASCII), "Cafe ");
    EXPECT_EQ(NSString::stringByApplyingTransform("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", toASCII),
              "Privet");
    // An unknown transform ID yields nullopt.
    EXPECT_EQ(NSString::stringByApplyingTransform("x", "No-Such-Transform"), std::nullopt);
}

TEST(NSString, PathTexts) {
    struct Row {
        const char* path;
        const char* last;
        const char* deletingLast;
        const char* extension;
        const char* deletingExtension;
    };
    // A trailing slash is ignored when finding the last component; "/" stays "/"; a single
    // relative component deletes to ""; a name that starts with a dot has no extension.
    const std::array<Row, 7> rows{{
        {"/tmp/scratch.tiff", "scratch.tiff", "/tmp", "tiff", "/tmp/scratch"},
        {"/tmp/dir/", "dir", "/tmp", "", "/tmp/dir"},
        {"/a", "a", "/", "", "/a"},
        {"/", "/", "/", "", "/"},
        {"a", "a", "", "", "a"},
        {"", "", "", "", ""},
        {".profile", ".profile", "", "", ".profile"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(NSString::lastPathComponent(row.path), row.last);
        EXPECT_EQ(NSString::stringByDeletingLastPathComponent(row.path), row.deletingLast);
        EXPECT_EQ(NSString::pathExtension(row.path), row.extension);
        EXPECT_EQ(NSString::stringByDeletingPathExtension(row.path), row.deletingExtension);
    }
    // Joining collapses doubled slashes and drops the component's trailing slash; an empty base
    // gives just the component, and an empty component leaves the base.
    EXPECT_EQ(NSString::stringByAppendingPathComponent("/a/", "b"), "/a/b");
    EXPECT_EQ(NSString::stringByAppendingPathComponent("/a", "/b/"), "/a/b");
    EXPECT_EQ(NSString::stringByAppendingPathComponent("", "b"), "b");
    EXPECT_EQ(NSString::stringByAppendingPathComponent("/a", ""), "/a");
    EXPECT_EQ(NSString::stringByAppendingPathExtension("/tmp/x", "png"), "/tmp/x.png");
    // A leading and a trailing slash each become a "/" component, and "a//b" collapses to two
    // parts.
    EXPECT_EQ(NSString::pathComponents("/tmp/scratch/"), (std::vector<std::string>{"/", "tmp", "scratch", "/"}));
    EXPECT_EQ(NSString::pathComponents("a//b"), (std::vector<std::string>{"a", "b"}));
}

// Field and value escaping of the HTTP query-string serializer, and the
// website escaping of search values: each is the platform's URL escaping with
// extra characters left alone or forced.
TEST(NSString, PercentEscapingFollowsTheCallersCharacterSets) {
    // Characters escaped even though they are legal in a URL.
    const char* queryForced = ":/?&=;+!@#$()',*";
    const char* websiteForced = "!\xE2\x80\x99\"();:@&=+$,/?%#[]% ";
    struct Row {
        const char* name;
        std::string text;
        NSStringEncoding encoding;
        const char* leave;
        const char* force;
        std::optional<std::string> expected;
    };
    // Characters in force are escaped even when legal, while characters in leave are kept;
    // unreserved marks stay, and control characters are escaped even with an empty force set. With
    // Latin-1, non-ASCII text is escaped as single Latin-1 bytes, and text with no Latin-1 form
    // yields nullopt.
    const std::array<Row, 14> rows{{
        {"space", "x y", NSUTF8StringEncoding, "", queryForced, "x%20y"},
        {"delimiters in a value", "a&b=c/d", NSUTF8StringEncoding, "", queryForced, "a%26b%3Dc%2Fd"},
        {"brackets kept in a field", "user[tags][]", NSUTF8StringEncoding, "[].", queryForced, "user[tags][]"},
        {"brackets escaped in a value", "[x]", NSUTF8StringEncoding, "", queryForced, "%5Bx%5D"},
        {"percent", "100%", NSUTF8StringEncoding, "", queryForced, "100%25"},
        {"unreserved marks stay", "a-b.c_d~e", NSUTF8StringEncoding, "", queryForced, "a-b.c_d~e"},
        {"forced set beats legality", "a:b@c", NSUTF8StringEncoding, "", queryForced, "a%3Ab%40c"},
        {"non-ASCII as UTF-8 bytes", "caf\xC3\xA9", NSUTF8StringEncoding, "", queryForced, "caf%C3%A9"},
        {"control characters", "a\nb", NSUTF8StringEncoding, "", "", "a%0Ab"},
        {"website: space and comma", "cake,pie x", NSISOLatin1StringEncoding, "", websiteForced,
         "cake%2Cpie%20x"},
        {"website: ampersand", "c&d", NSISOLatin1StringEncoding, "", websiteForced, "c%26d"},
        {"website: apostrophe stays", "O'Brien", NSISOLatin1StringEncoding, "", websiteForced, "O'Brien"},
        {"website: Latin-1 byte", "caf\xC3\xA9", NSISOLatin1StringEncoding, "", websiteForced, "caf%E9"},
        {"website: no Latin-1 form", "\xE2\x80\x99", NSISOLatin1StringEncoding, "", websiteForced, std::nullopt},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NSString::stringByAddingPercentEscapes(row.text, row.encoding, row.leave, row.force), row.expected);
    }
}

TEST(NSString, PercentEncodingWithAllowedSetsAndDecoding) {
    // The path-allowed set keeps "/" and "=" but escapes "?"; the query-allowed set below keeps
    // "?" and escapes "#".
    EXPECT_EQ(NSString::stringByAddingPercentEncodingWithAllowedCharacters(
                  "a b/c?d=\xC3\xA9", NSCharacterSet::URLPathAllowedCharacterSet()),
              "a%20b/c%3Fd=%C3%A9");
    EXPECT_EQ(NSString::stringByAddingPercentEncodingWithAllowedCharacters(
                  "a b/c?d=e#f", NSCharacterSet::URLQueryAllowedCharacterSet()),
              "a%20b/c?d=e%23f");
    // Lower-case hex is accepted on decoding.
    EXPECT_EQ(NSString::stringByRemovingPercentEncoding("a%20b%C3%A9%2f"), "a b\xC3\xA9/");
    // A lone "%", bad hex digits, and bytes that do not form UTF-8 each yield nullopt rather than
    // partial text.
    EXPECT_EQ(NSString::stringByRemovingPercentEncoding("100%"), std::nullopt);
    EXPECT_EQ(NSString::stringByRemovingPercentEncoding("%zz"), std::nullopt);
    EXPECT_EQ(NSString::stringByRemovingPercentEncoding("%FF"), std::nullopt);  // not UTF-8
    // Decodes the escaped bytes in the stated encoding, then returns UTF-8: E9 read as Latin-1
    // comes back as two UTF-8 bytes.
    EXPECT_EQ(NSString::stringByReplacingPercentEscapes("caf%E9", NSISOLatin1StringEncoding), "caf\xC3\xA9");
}

TEST(NSString, ConvertsTextToAndFromEncodings) {
    struct Row {
        const char* name;
        std::string text;
        NSStringEncoding encoding;
        std::vector<uint8_t> bytes;
    };
    // Each row is checked both ways: text to bytes, and bytes back to the same text.
    // NSUnicodeStringEncoding output starts with FF FE, followed by little-endian units.
    const std::array<Row, 8> rows{{
        {"UTF-8", "caf\xC3\xA9", NSUTF8StringEncoding, {'c', 'a', 'f', 0xC3, 0xA9}},
        {"ASCII", "abc", NSASCIIStringEncoding, {'a', 'b', 'c'}},
        {"Latin-1", "caf\xC3\xA9", NSISOLatin1StringEncoding, {'c', 'a', 'f', 0xE9}},
        {"Windows Latin", "\xE2\x82\xAC", NSWindowsCP1252StringEncoding, {0x80}},
        {"UTF-16 big-endian pair", "\xF0\x9F\x98\x80", NSUTF16BigEndianStringEncoding, {0xD8, 0x3D, 0xDE, 0x00}},
        {"UTF-16 with mark", "a", NSUnicodeStringEncoding, {0xFF, 0xFE, 'a', 0}},
        {"UTF-32 little-endian", "a", NSUTF32LittleEndianStringEncoding, {'a', 0, 0, 0}},
        {"Shift JIS", "\xE6\x97\xA5", NSShiftJISStringEncoding, {0x93, 0xFA}},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<NSData> data = NSString::dataUsingEncoding(row.text, row.encoding);
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(data->vector(), row.bytes);
        EXPECT_EQ(NSString::stringWithData(NSData(row.bytes), row.encoding), row.text);
    }
}

TEST(NSString, RefusesBytesAndTextAnEncodingCannotHold) {
    // Text an encoding cannot hold yields nullopt, not a lossy conversion.
    EXPECT_EQ(NSString::dataUsingEncoding("caf\xC3\xA9", NSASCIIStringEncoding), std::nullopt);
    EXPECT_EQ(NSString::dataUsingEncoding("\xE6\x97\xA5", NSISOLatin1StringEncoding), std::nullopt);
    EXPECT_EQ(NSString::dataUsingEncoding("\xE6\x97\xA5", NSWindowsCP1252StringEncoding), std::nullopt);
    EXPECT_FALSE(NSString::canBeConvertedToEncoding("Caf\xC3\xA9", NSASCIIStringEncoding));
    EXPECT_TRUE(NSString::canBeConvertedToEncoding("Cafe", NSASCIIStringEncoding));
    // A truncated UTF-8 sequence and a byte above 0x7F read as ASCII both fail.
    EXPECT_EQ(NSString::stringWithData(NSData(std::vector<uint8_t>{0xC3}), NSUTF8StringEncoding), std::nullopt);
    EXPECT_EQ(NSString::stringWithData(NSData(std::vector<uint8_t>{0xE9}), NSASCIIStringEncoding), std::nullopt);
    EXPECT_EQ(NSString::stringWithData(NSData(std::vector<uint8_t>{0, 'a', 0}), NSUTF16BigEndianStringEncoding),
              std::nullopt);  // odd length
    // An encoding value with no conversion yields nullopt.
    EXPECT_EQ(NSString::stringWithData(NSData::fromString("x"), 0xDEAD), std::nullopt);
    // A byte-order mark decides the order of UTF-16 without a stated one.
    EXPECT_EQ(NSString::stringWithData(NSData(std::vector<uint8_t>{0xFE, 0xFF, 0, 'a'}), NSUnicodeStringEncoding),
              "a");
    // Without a mark, {0, 'a'} reads as "a", so big-endian order is assumed.
    EXPECT_EQ(NSString::stringWithData(NSData(std::vector<uint8_t>{0, 'a'}), NSUnicodeStringEncoding), "a");
}
