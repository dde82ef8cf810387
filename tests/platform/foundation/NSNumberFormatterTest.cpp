/*
 * Checks NSNumberFormatter's decimal and plain styles. It covers locale grouping on output, exact
 * round-trip parsing and rejection of partial numbers. It also covers rebuilding the format when a
 * property changes, defaulting to the current locale, and sharing one formatter between threads.
 * decimalRows feeds both the writing and the parsing tests, so each row's text must be what its
 * locale writes and what it reads back to the same value.
 */
#include "platform/foundation/NSNumberFormatter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "tests/support/ScopedEnvironment.h"

namespace {

// The fr_FR rows expect this separator between digit groups.
constexpr const char* kNarrowNoBreakSpace = "\xE2\x80\xAF";

// Each call makes a fresh formatter, so rows never share a formatter's state.
std::unique_ptr<NSNumberFormatter> decimalFormatter(const char* locale) {
    auto formatter = std::make_unique<NSNumberFormatter>();
    formatter->setNumberStyle(NSNumberFormatterDecimalStyle);
    formatter->setLocale(NSLocale::localeWithLocaleIdentifier(locale));
    return formatter;
}

struct NumberRow {
    const char* locale;
    Value number;
    std::string text;
};

// Each row's text is what the locale writes, and what it reads back.
const std::vector<NumberRow>& decimalRows() {
    // Built once on first use. The int64 limits check grouping across the full 64-bit range,
    // including the minimum, whose magnitude does not fit in int64.
    static const std::vector<NumberRow> rows{
        {"en_US", 1234567, "1,234,567"},
        {"en_US", -1234567, "-1,234,567"},
        {"en_US", 0, "0"},
        {"en_US", 999, "999"},
        {"en_US", 1234.5, "1,234.5"},
        {"en_US", std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
        {"en_US", std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
        {"de_DE", 1234567, "1.234.567"},
        {"de_DE", 1234.5, "1.234,5"},
        {"fr_FR", 1234567, std::string("1") + kNarrowNoBreakSpace + "234" + kNarrowNoBreakSpace + "567"},
        {"fr_FR", -1234, std::string("-1") + kNarrowNoBreakSpace + "234"},
        {"en_US_POSIX", 1234567, "1234567"},
    };
    return rows;
}

}  // namespace

TEST(NSNumberFormatter, DecimalStyleWritesTheLocalesGrouping) {
    for (const NumberRow& row : decimalRows()) {
        SCOPED_TRACE(std::string(row.locale) + " " + row.text);
        EXPECT_EQ(decimalFormatter(row.locale)->stringFromNumber(row.number), row.text);
    }
}

TEST(NSNumberFormatter, DecimalTextParsesBackToTheSameNumber) {
    for (const NumberRow& row : decimalRows()) {
        SCOPED_TRACE(std::string(row.locale) + " " + row.text);
        std::optional<Value> parsed = decimalFormatter(row.locale)->numberFromString(row.text);
        ASSERT_TRUE(parsed.has_value());
        // Integer rows must parse back as integers and 1234.5 as a non-integer, not merely as
        // equal doubles. integerValue is compared as well because a double cannot hold every int64
        // exactly.
        EXPECT_EQ(parsed->isInteger(), row.number.isInteger());
        EXPECT_EQ(parsed->doubleValue(), row.number.doubleValue());
        if (row.number.isInteger()) {
            EXPECT_EQ(parsed->integerValue(), row.number.integerValue());
        }
    }
}

// The whole text must be a number: trailing letters, a trailing group separator, empty text, or
// another locale's separators must each give nullopt.
TEST(NSNumberFormatter, TextThatIsNotWhollyANumberGivesNil) {
    struct Row {
        const char* locale;
        const char* text;
    };
    const std::array<Row, 6> rows{{
        {"en_US", ""},
        {"en_US", "abc"},
        {"en_US", "1234x"},
        {"en_US", "12 apples"},
        {"de_DE", "1,234.5"},  // an English number is no German one
        {"en_US", "1,234,"},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.locale) + " '" + row.text + "'");
        EXPECT_EQ(decimalFormatter(row.locale)->numberFromString(row.text), std::nullopt);
    }
}

// Without a style, 2.75 rounds to "3" and true writes as "1", while text or a null Value gives
// nullopt instead of a string.
TEST(NSNumberFormatter, NoStyleWritesPlainWholeNumbers) {
    NSNumberFormatter formatter;
    formatter.setLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
    EXPECT_EQ(formatter.numberStyle(), NSNumberFormatterNoStyle);
    EXPECT_EQ(formatter.stringFromNumber(1234567), "1234567");
    EXPECT_EQ(formatter.stringFromNumber(2.75), "3");
    EXPECT_EQ(formatter.stringFromNumber(true), "1");
    EXPECT_EQ(formatter.stringFromNumber("12"), std::nullopt) << "text is no number";
    EXPECT_EQ(formatter.stringFromNumber(Value()), std::nullopt);
}

TEST(NSNumberFormatter, ChangingAPropertyRebuildsTheFormat) {
    NSNumberFormatter formatter;
    formatter.setLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
    EXPECT_EQ(formatter.stringFromNumber(1234), "1234");
    formatter.setNumberStyle(NSNumberFormatterDecimalStyle);
    EXPECT_EQ(formatter.stringFromNumber(1234), "1,234");
    formatter.setLocale(NSLocale::localeWithLocaleIdentifier("de_DE"));
    EXPECT_EQ(formatter.stringFromNumber(1234), "1.234");
    EXPECT_EQ(formatter.numberFromString("1.234"), Value(1234));
}

// With no locale set, the formatter uses the current locale. setLocale(nullptr) makes it follow
// the environment again, which is en_US by then.
TEST(NSNumberFormatter, LocaleIsTheCurrentOneUntilSet) {
    ScopedEnvironment environment;
    environment.set("LC_ALL", "de_DE.UTF-8");
    NSNumberFormatter formatter;
    formatter.setNumberStyle(NSNumberFormatterDecimalStyle);
    EXPECT_EQ(formatter.locale()->localeIdentifier(), "de_DE");
    EXPECT_EQ(formatter.stringFromNumber(1234), "1.234");
    environment.set("LC_ALL", "en_US.UTF-8");
    formatter.setLocale(nullptr);
    EXPECT_EQ(formatter.stringFromNumber(1234), "1,234");
}

// Four threads format and parse disjoint numbers (t × 1,000,000 + 0 to 499) through one formatter.
// Each thread writes only its own allRight slot, so the results need no lock.
TEST(NSNumberFormatter, OneFormatterServesSeveralThreads) {
    auto formatter = decimalFormatter("en_US");
    std::vector<std::thread> threads;
    std::array<bool, 4> allRight{};
    for (std::size_t t = 0; t < allRight.size(); ++t) {
        threads.emplace_back([&, t] {
            bool right = true;
            for (int i = 0; i < 500; ++i) {
                long long number = 1000000LL * static_cast<long long>(t) + i;
                std::optional<std::string> text = formatter->stringFromNumber(number);
                right = right && text && formatter->numberFromString(*text) == Value(number);
            }
            allRight[t] = right;
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (bool right : allRight) EXPECT_TRUE(right);
}
