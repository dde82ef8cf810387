/*
 * Tests how QDSort maps sort values 0 to 4 to words for the API, for display, for sharing, for
 * analytics and for the website URL. It also checks how server words are read back into values,
 * and that values out of range give no words.
 */
#include "common/QDSort.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

TEST(QDSort, EveryValueHasItsWordsInEachPlace) {
    struct Row {
        const char* name;
        int sort;
        const char* api;
        const char* display;
        const char* share;
        const char* analytics;
        std::optional<std::string> website;
    };
    // Values 0 and 1 have no website parameter, so they give std::nullopt rather than an empty
    // string.
    const std::array<Row, 5> rows{{
        {"date added", 0, "date-added", "date added", "date added", "date-added", std::nullopt},
        {"latest", 1, "by-date", "latest", "latest", "latest", std::nullopt},
        {"most favorited", 2, "by-favorited", "most favorited", "most favorited", "favorited", "favorited"},
        {"most vantled", 3, "by-vantled", "most vantled", "most vantled", "vantled", "vantled"},
        {"random", 4, "random", "random", "randomized", "random", "random"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QDSort::apiStringForSortType(row.sort), row.api);
        EXPECT_EQ(QDSort::stringForSortType(row.sort), row.display);
        EXPECT_EQ(QDSort::shareStringForSortType(row.sort), row.share);
        EXPECT_EQ(QDSort::analyticsStringForSortType(row.sort), row.analytics);
        EXPECT_EQ(QDSort::websiteUrlParameter(row.sort), row.website);
    }
}

TEST(QDSort, ReadsOnlyItsOwnServerWordsAndFallsBackToLatest) {
    struct Row {
        const char* text;
        int expected;
    };
    // Only "most-favorited", "most-vantled" and "random" are recognised, matched exactly and
    // case-sensitively. Everything else falls back to 1, including the API words such as
    // "by-favorited", a capitalised "Random" and the empty string.
    const std::array<Row, 10> rows{{
        {"most-favorited", 2},
        {"most-vantled", 3},
        {"random", 4},
        {"Random", 1},
        {"by-favorited", 1},
        {"by-vantled", 1},
        {"favorited", 1},
        {"vantled", 1},
        {"date-added", 1},
        {"", 1},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(QDSort::sortTypeForString(row.text), row.expected);
    }
}

TEST(QDSort, ValuesOutsideTheRangeGiveNoWords) {
    // The values -1 and 5 lie just outside 0 to 4.
    for (int sort : {-1, 5}) {
        SCOPED_TRACE(sort);
        EXPECT_EQ(QDSort::apiStringForSortType(sort), "");
        EXPECT_EQ(QDSort::stringForSortType(sort), "");
        EXPECT_EQ(QDSort::websiteUrlParameter(sort), std::nullopt);
    }
}
