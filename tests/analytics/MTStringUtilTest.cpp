/*
 * Checks the string helpers that format hit values and parse URLs, mostly as tables run under
 * SCOPED_TRACE so a failure names its row. Currency micros print without a leading zero and
 * without trailing zeros. Percent coding is checked both ways on every row. Query parsing is
 * checked for duplicate keys, missing values, fragments and text that is not a URL.
 */
#include "analytics/MTStringUtil.h"

#include <gtest/gtest.h>

#include <array>

TEST(MTStringUtil, CurrencyAndDecimalTexts) {
    struct Row {
        const char* name;
        int64_t micros;
        const char* expected;
    };
    // Micros are millionths: 1500000 is 1.5 and 10 is .00001. The INT64_MIN row checks that the
    // most negative value prints whole, since its magnitude has no positive int64 counterpart.
    const std::array<Row, 8> rows{{
        {"one and a half", 1500000, "1.5"},
        {"half, no leading zero", 500000, ".5"},
        {"whole", 2000000, "2"},
        {"negative", -2500000, "-2.5"},
        {"smallest step", 10, ".00001"},
        {"zero", 0, "0"},
        {"negative fraction only", -250000, "-.25"},
        {"most negative", INT64_MIN, "-9223372036854.775808"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MTStringUtil::currencyMicrosString(row.micros), row.expected);
    }
    // The second argument caps the fraction digits, and trailing zeros and a bare point are
    // dropped, so 100 with two places is 100.
    EXPECT_EQ(MTStringUtil::decimalString(12.5, 2), "12.5");
    EXPECT_EQ(MTStringUtil::decimalString(100, 2), "100");
    EXPECT_EQ(MTStringUtil::decimalString(50.5, 2), "50.5");
    EXPECT_EQ(MTStringUtil::decimalString(100, 0), "100");
    EXPECT_EQ(MTStringUtil::intString(-7), "-7");
    EXPECT_EQ(MTStringUtil::uintString(18446744073709551615ULL), "18446744073709551615");
    EXPECT_EQ(MTStringUtil::trim(" \t\n id \r\n"), "id");
}

TEST(MTStringUtil, PercentCodingRoundTrips) {
    struct Row {
        const char* name;
        const char* text;
        const char* encoded;
    };
    // A space becomes +, reserved and illegal ASCII are escaped, the apostrophe and unreserved
    // characters stay, and non-ASCII is escaped byte by byte from its UTF-8 form.
    const std::array<Row, 7> rows{{
        {"space and ampersand", "a b&c", "a+b%26c"},
        {"reserved characters", ":/?#[]@!$&()*+,;=", "%3A%2F%3F%23%5B%5D%40%21%24%26%28%29%2A%2B%2C%3B%3D"},
        {"apostrophe stays", "it's", "it's"},
        {"unreserved stay", "A-z_0.9~", "A-z_0.9~"},
        {"percent is escaped", "50%", "50%25"},
        {"non-ASCII as UTF-8", "é’", "%C3%A9%E2%80%99"},
        {"illegal characters", "\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MTStringUtil::percentEncode(row.text), row.encoded);
        EXPECT_EQ(MTStringUtil::percentDecode(row.encoded), row.text);
    }
    // Malformed escapes are kept as written, while + still becomes a space.
    EXPECT_EQ(MTStringUtil::percentDecode("100%zz+%4"), "100%zz %4");
}

TEST(MTStringUtil, QueriesAndUrlsDecodeToParameters) {
    // A later duplicate wins (a=2), a key without = gets an empty value, only the first = splits
    // key from value, and + decodes to a space in both key and value.
    EXPECT_EQ(MTStringUtil::decodeParametersFromQuery("a=1&b&c=x%3Dy=z&a=2&e+f=g+h"),
              (std::map<std::string, std::string>{{"a", "2"}, {"b", ""}, {"c", "x=y=z"}, {"e f", "g h"}}));
    // Only the query is read and the fragment after # is dropped; no query and an empty query both
    // give an empty map, while text that is not a URL gives no result.
    EXPECT_EQ(MTStringUtil::decodeParametersFromUrl("http://h/p?utm_source=news&utm_medium=mail#top"),
              (std::map<std::string, std::string>{{"utm_source", "news"}, {"utm_medium", "mail"}}));
    EXPECT_EQ(MTStringUtil::decodeParametersFromUrl("http://h/p"), (std::map<std::string, std::string>{}));
    EXPECT_EQ(MTStringUtil::decodeParametersFromUrl("http://h/p?"), (std::map<std::string, std::string>{}));
    EXPECT_FALSE(MTStringUtil::decodeParametersFromUrl("not a url"));
    // urlScheme lower-cases the scheme and refuses a URL that has no host or no scheme.
    EXPECT_EQ(MTStringUtil::urlScheme("HTTPS://host/collect"), "https");
    EXPECT_FALSE(MTStringUtil::urlScheme("https:///nohost"));
    EXPECT_FALSE(MTStringUtil::urlScheme("host/collect"));
}
