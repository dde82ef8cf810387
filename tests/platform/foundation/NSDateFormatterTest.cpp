/*
 * Checks that date patterns write a date and read the same date back across locales and time
 * zones. Parsing lets an offset in the text override the formatter's zone, and it gives nothing
 * unless the whole text matches. Locale-driven styles supply a pattern until an explicit one
 * replaces it, and the formatter uses the system time zone until one is set. formatterFor builds
 * each pattern-based formatter by setting pattern, locale and zone, and it fails the test when the
 * zone name is refused.
 */
#include "platform/foundation/NSDateFormatter.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Tuesday 2024-03-05 14:07:09 UTC.
const NSDate kTuesday = NSDate::dateWithTimeIntervalSince1970(1709647629.0);

// GMT is literal text here, so the output is only correct when the formatter's zone is GMT.
constexpr const char* kRFC1123 = "EEE, dd MMM yyyy HH:mm:ss 'GMT'";
// ZZZZZ writes "Z" for a zero offset and "+01:00" style otherwise, as the rows show.
constexpr const char* kISO8601 = "yyyy-MM-dd'T'HH:mm:ssZZZZZ";

std::unique_ptr<NSDateFormatter> formatterFor(const char* pattern, const char* locale, const char* timeZone) {
    auto formatter = std::make_unique<NSDateFormatter>();
    formatter->setDateFormat(pattern);
    formatter->setLocale(NSLocale::localeWithLocaleIdentifier(locale));
    // setTimeZone returns false for a name it does not know. The formatter is still returned, so
    // the row runs and its own checks report too.
    EXPECT_TRUE(formatter->setTimeZone(timeZone));
    return formatter;
}

}  // namespace

TEST(NSDateFormatter, PatternsWriteAndReadBackTheSameDate) {
    struct Row {
        const char* name;
        const char* pattern;
        const char* locale;
        const char* timeZone;
        NSDate date;
        const char* text;
    };
    // Berlin is one hour ahead here and New York five behind, hence 15:07 and 9:07 for 14:07 UTC.
    // The German row takes off 9 seconds because its pattern has no seconds. The 0.25 second row
    // prints as .250. Minus 365 days from 1970 lands on 1969-01-01 because 1969 has no leap day.
    const std::array<Row, 7> rows{{
        {"protocol date", kRFC1123, "en_US_POSIX", "GMT", kTuesday, "Tue, 05 Mar 2024 14:07:09 GMT"},
        {"ISO 8601 in UTC", kISO8601, "en_US_POSIX", "UTC", kTuesday, "2024-03-05T14:07:09Z"},
        {"ISO 8601 with an offset", kISO8601, "en_US_POSIX", "Europe/Berlin", kTuesday, "2024-03-05T15:07:09+01:00"},
        {"two lines, date then time", "MMM d, yyyy'\n'h:mm:ss a", "en_US", "America/New_York", kTuesday,
         "Mar 5, 2024\n9:07:09 AM"},
        {"German names", "EEEE, d. MMMM yyyy HH:mm", "de_DE", "Europe/Berlin",
         kTuesday.dateByAddingTimeInterval(-9), "Dienstag, 5. M\xC3\xA4rz 2024 15:07"},
        {"milliseconds", "yyyy-MM-dd HH:mm:ss.SSS", "en_US_POSIX", "UTC", kTuesday.dateByAddingTimeInterval(0.25),
         "2024-03-05 14:07:09.250"},
        {"before 1970", "yyyy-MM-dd HH:mm", "en_US_POSIX", "UTC", NSDate::dateWithTimeIntervalSince1970(-86400.0 * 365),
         "1969-01-01 00:00"},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto formatter = formatterFor(row.pattern, row.locale, row.timeZone);
        EXPECT_EQ(formatter->stringFromDate(row.date), row.text);
        // Reading back must give the exact date, so any field the pattern leaves out must already
        // be zero in the row's date.
        EXPECT_EQ(formatter->dateFromString(row.text), row.date);
    }
}

TEST(NSDateFormatter, AnOffsetInTheTextWinsOverTheFormattersTimeZone) {
    auto formatter = formatterFor(kISO8601, "en_US_POSIX", "UTC");
    // 15:07 at +01:00 and 09:07 at -05:00 are both 14:07 UTC, the same instant as kTuesday.
    EXPECT_EQ(formatter->dateFromString("2024-03-05T15:07:09+01:00"), kTuesday);
    EXPECT_EQ(formatter->dateFromString("2024-03-05T09:07:09-05:00"), kTuesday);
}

TEST(NSDateFormatter, TextThatDoesNotMatchWhollyGivesNil) {
    struct Row {
        const char* name;
        const char* pattern;
        const char* text;
    };
    // 2024 is a leap year, so February 30 is the first day out of range. The "l" pattern has no
    // field the parser can read.
    const std::array<Row, 7> rows{{
        {"empty", kISO8601, ""},
        {"garbage", kISO8601, "not a date"},
        {"cut short", kRFC1123, "Tue, 05 Mar 2024"},
        {"text left over", kISO8601, "2024-03-05T14:07:09Z and more"},
        {"month out of range", kISO8601, "2024-13-05T14:07:09Z"},
        {"day out of range", kISO8601, "2024-02-30T14:07:09Z"},
        {"pattern with no field it can read", "l", "2024"},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(formatterFor(row.pattern, "en_US_POSIX", "UTC")->dateFromString(row.text), std::nullopt);
    }
}

TEST(NSDateFormatter, StylesFollowTheLocaleAndGiveWayToAPattern) {
    NSDateFormatter formatter;
    formatter.setLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
    ASSERT_TRUE(formatter.setTimeZone("UTC"));
    // With neither a style nor a pattern set, writing gives an empty string and reading gives
    // nothing.
    EXPECT_EQ(formatter.stringFromDate(kTuesday), "") << "no style and no pattern write nothing";
    EXPECT_EQ(formatter.dateFromString("Mar 5, 2024"), std::nullopt);

    formatter.setDateStyle(NSDateFormatterMediumStyle);
    EXPECT_EQ(formatter.dateFormat(), "MMM d, y");
    EXPECT_EQ(formatter.stringFromDate(kTuesday), "Mar 5, 2024");
    // Changing the locale rebuilds the style's pattern, so the same medium style now writes the
    // German numeric form.
    formatter.setLocale(NSLocale::localeWithLocaleIdentifier("de_DE"));
    EXPECT_EQ(formatter.stringFromDate(kTuesday), "05.03.2024");

    formatter.setTimeStyle(NSDateFormatterShortStyle);
    std::string written = formatter.stringFromDate(kTuesday);
    EXPECT_EQ(written, "05.03.2024, 14:07");
    // The short time style has no seconds, so reading the text back gives kTuesday minus its 9
    // seconds.
    EXPECT_EQ(formatter.dateFromString(written), kTuesday.dateByAddingTimeInterval(-9));

    // An explicit pattern replaces the one the styles produced, and dateFormat reports it.
    formatter.setDateFormat("yyyy");
    EXPECT_EQ(formatter.dateFormat(), "yyyy");
    EXPECT_EQ(formatter.stringFromDate(kTuesday), "2024");
}

TEST(NSDateFormatter, TimeZoneIsTheSystemsUntilSetAndUnknownNamesAreRefused) {
    NSDateFormatter formatter;
    formatter.setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
    // Before any zone is set, timeZone reports the system's zone, which is not empty.
    const std::string system = formatter.timeZone();
    EXPECT_FALSE(system.empty());
    EXPECT_FALSE(formatter.setTimeZone("Nowhere/Else"));
    EXPECT_EQ(formatter.timeZone(), system);
    // A fixed offset name is accepted, so 14:07 UTC writes as 16:07. Setting an empty name returns
    // the formatter to the system zone.
    EXPECT_TRUE(formatter.setTimeZone("GMT+02:00"));
    formatter.setDateFormat("HH:mm");
    EXPECT_EQ(formatter.stringFromDate(kTuesday), "16:07");
    EXPECT_TRUE(formatter.setTimeZone(""));
    EXPECT_EQ(formatter.timeZone(), system);
}
