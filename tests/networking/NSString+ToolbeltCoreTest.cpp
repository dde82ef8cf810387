/*
 * Table-driven checks for the string helpers: numeric version comparison, query-string parsing
 * into per-key arrays, URL-parameter percent escaping, appending a parameter dictionary to a URL,
 * MD5 and SHA-1 hex digests, and wrapped text height. Each table row carries a name that
 * SCOPED_TRACE attaches to failures, so a broken expectation reports its row. The helpers are free
 * functions and the tests share no state.
 */
#include "networking/foundation/NSString+ToolbeltCore.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "platform/graphics/UIFont.h"

// Components compare as integers, so 3.10 ranks after 3.9 where a text compare would put it first,
// and 1.01 equals 1.1. A release ranks after its own alpha (1.0 against 1.0a1), the first
// component outweighs any alpha, and the last row pins that only the first two 'a'-separated parts
// count, so 1.0a2a5 and 1.0a2a9 come out equal.
TEST(NSStringToolbeltCore, VersionsCompareByNumberNotByText) {
    struct Case {
        const char* name;
        const char* version;
        const char* other;
        NSComparisonResult expected;
    };
    // std::array deduces its element type and size from the initializers, so adding a row needs no
    // count changed.
    const std::array cases{
        Case{"minor ten after minor nine", "3.10", "3.9", NSOrderedDescending},
        Case{"minor nine before minor ten", "3.9", "3.10", NSOrderedAscending},
        Case{"major ten after major nine", "10.0", "9.9", NSOrderedDescending},
        Case{"third component by number", "1.2.10", "1.2.9", NSOrderedDescending},
        Case{"leading zeros read as the number", "1.01", "1.1", NSOrderedSame},
        Case{"equal versions", "2.4.1", "2.4.1", NSOrderedSame},
        Case{"alpha numbers by number", "1.0a2", "1.0a10", NSOrderedAscending},
        Case{"release after its alpha", "1.0", "1.0a1", NSOrderedDescending},
        Case{"alpha before its release", "1.0a1", "1.0", NSOrderedAscending},
        Case{"equal alphas", "1.0a3", "1.0a3", NSOrderedSame},
        Case{"first part decides over alpha", "2.0a1", "1.9", NSOrderedDescending},
        Case{"parts after the second are not looked at", "1.0a2a5", "1.0a2a9", NSOrderedSame},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(versionStringCompare(row.version, row.other), row.expected);
    }
}

// Each key maps to an array of its values in the order met. Both '&' and ';' split pairs, and
// empty segments between or around them are skipped. A bare key with no '=' maps to an array
// holding one null Value. A pair is dropped whole when it has two '=' signs, a malformed escape,
// or bytes the encoding cannot read.
TEST(NSStringToolbeltCore, QueryContentsCollectValuesPerKey) {
    struct Case {
        const char* name;
        const char* query;
        NSStringEncoding encoding;
        Value expected;
    };
    // The two %E9 rows differ only in encoding: read as ISO Latin-1 the byte gives é, read as
    // UTF-8 it is not valid, so the pair is dropped and the dictionary stays empty.
    const std::array cases{
        Case{"repeated keys and a bare key", "a=1&a=2;b", NSUTF8StringEncoding,
             Value::dictionary({{"a", Value::array({"1", "2"})}, {"b", Value::array({Value()})}})},
        Case{"runs of delimiters at either end", "&;&x=%20y;;&", NSUTF8StringEncoding,
             Value::dictionary({{"x", Value::array({" y"})}})},
        Case{"pair with two equals signs skipped", "a=b=c&d=1", NSUTF8StringEncoding,
             Value::dictionary({{"d", Value::array({"1"})}})},
        Case{"escapes undone in key and value", "k%3D=v%26%C3%A9", NSUTF8StringEncoding,
             Value::dictionary({{"k=", Value::array({"v&é"})}})},
        Case{"empty key kept", "=v", NSUTF8StringEncoding, Value::dictionary({{"", Value::array({"v"})}})},
        Case{"invalid escape skips the pair", "bad=%zz&ok=1", NSUTF8StringEncoding,
             Value::dictionary({{"ok", Value::array({"1"})}})},
        Case{"escapes read in the given encoding", "n=%E9", NSISOLatin1StringEncoding,
             Value::dictionary({{"n", Value::array({"é"})}})},
        Case{"bytes invalid in the encoding skip the pair", "n=%E9", NSUTF8StringEncoding, Value::dictionary()},
        Case{"nothing at all", "", NSUTF8StringEncoding, Value::dictionary()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(queryContentsUsingEncoding(row.query, row.encoding), row.expected);
    }
}

// Every reserved character is escaped as uppercase hex, '%' included, so escaping cannot be
// mistaken for an existing escape. Space becomes %20 rather than '+', the unreserved - _ . ~ pass
// through, and non-ASCII text is escaped byte by byte as UTF-8, as é becomes %C3%A9.
TEST(NSStringToolbeltCore, URLParameterEscapingCoversTheReservedCharacters) {
    EXPECT_EQ(stringByAddingPercentEscapesForURLParameter("!*'();:@&=+$,/?%#[]"),
              "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    EXPECT_EQ(stringByAddingPercentEscapesForURLParameter("a b-c_d.e~é"), "a%20b-c_d.e~%C3%A9");
}

// The separator is '?' when the base has no query and '&' when it already has one, and it is
// appended even for an empty dictionary. Pairs follow in the order listed, with values escaped as
// for URL parameters, and numbers are written as their decimal text.
TEST(NSStringToolbeltCore, QueryDictionaryIsAppendedAfterTheRightSeparator) {
    struct Case {
        const char* name;
        const char* base;
        ValueDictionary parameters;
        const char* expected;
    };
    const std::array cases{
        Case{"empty dictionary, no query yet", "http://h/p", {}, "http://h/p?"},
        Case{"empty dictionary, query already", "http://h/p?x=1", {}, "http://h/p?x=1&"},
        Case{"values escaped in order", "http://h/p", {{"a", "1 2"}, {"b", "x&y=z/?"}},
             "http://h/p?a=1%202&b=x%26y%3Dz%2F%3F"},
        Case{"numbers by their text", "/p?q", {{"n", 5}}, "/p?q&n=5"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(stringByAddingQueryDictionary(row.base, row.parameters), row.expected);
    }
}

// Each text is hashed both ways and compared with its known lowercase hex digest, the empty text
// included.
TEST(NSStringToolbeltCore, DigestsMatchKnownVectors) {
    struct Case {
        const char* text;
        const char* md5;
        const char* sha1;
    };
    const std::array cases{
        Case{"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        Case{"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        Case{"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6",
             "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(md5Hash(row.text), row.md5);
        EXPECT_EQ(sha1Hash(row.text), row.sha1);
    }
}

// Heights are checked against the font's own line height rather than fixed numbers: unwrapped text
// is one line rounded up, each narrower width gives more lines, and the narrow result lies near a
// whole number of lines.
TEST(NSStringToolbeltCore, TextHeightGrowsByWholeLinesAsTheWidthShrinks) {
    auto font = UIFont::fontWithName("Lato-Regular", 17);
    // The named font must load and not be swapped for a fallback, or its line height would not
    // match the layout being measured.
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->fontName(), "Lato-Regular");
    const std::string text = "The quick brown fox jumps over the lazy dog and keeps on running far away";
    const CGFloat line = font->lineHeight();

    // A width of 100000 is wide enough that the whole sentence fits on one line.
    const CGFloat oneLine = heightWithFont(text, font, 100000, NSLineBreakByWordWrapping);
    EXPECT_EQ(oneLine, std::ceil(line));
    const CGFloat narrow = heightWithFont(text, font, 120, NSLineBreakByWordWrapping);
    const CGFloat wider = heightWithFont(text, font, 240, NSLineBreakByWordWrapping);
    EXPECT_GT(narrow, wider);
    EXPECT_GT(wider, oneLine);
    // Every line of the wrapped text is laid out: none is cut off at some height.
    const double lines = std::round(narrow / line);
    EXPECT_GE(lines, 4);
    // The one-point tolerance allows for the total being rounded up, as the one-line case shows
    // with std::ceil.
    EXPECT_NEAR(narrow, lines * line, 1.0);
}
