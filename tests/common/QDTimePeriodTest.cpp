/*
 * Checks each of the four time-period numbers, 0 to 3, against its API, display and analytics
 * words and its website day count. It also checks that the API word reads back to its number and
 * that a word it does not recognise reads as 3.
 */
#include "common/QDTimePeriod.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

TEST(QDTimePeriod, EveryValueHasItsWordsInEachPlaceAndReadsBack) {
    struct Row {
        const char* name;
        int period;
        const char* api;
        const char* display;
        const char* analytics;
        std::optional<std::string> days;
    };
    // Only all time has no day count, so websiteUrlParameter gives an empty optional for 3.
    const std::array<Row, 4> rows{{
        {"last day", 0, "last-day", "last day", "lastday", "1"},
        {"last week", 1, "last-week", "last week", "lastweek", "7"},
        {"last month", 2, "last-month", "last month", "lastmonth", "30"},
        {"all time", 3, "all-time", "all time", "alltime", std::nullopt},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QDTimePeriod::apiStringForTimePeriodType(row.period), row.api);
        EXPECT_EQ(QDTimePeriod::stringForTimePeriodType(row.period), row.display);
        EXPECT_EQ(QDTimePeriod::analyticsStringForTimePeriodType(row.period), row.analytics);
        EXPECT_EQ(QDTimePeriod::websiteUrlParameter(row.period), row.days);
        EXPECT_EQ(QDTimePeriod::timePeriodTypeForString(row.api), row.period);
    }
}

TEST(QDTimePeriod, UnknownWordsReadAsAllTime) {
    // Matching is exact, so a change of case, the analytics word or the display word all fall
    // through to 3, the all-time value.
    for (const char* text : {"", "Last-Day", "lastday", "all time"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(QDTimePeriod::timePeriodTypeForString(text), 3);
    }
    // A number past the last period gives an empty API word.
    EXPECT_EQ(QDTimePeriod::apiStringForTimePeriodType(4), "");
}
