/*
 * For card sources 0, 1 and 2, checks that the API, display and analytics strings are the same
 * word: "all", "favorites" and empty.
 */
#include "common/QDCardSource.h"

#include <gtest/gtest.h>

#include <array>

TEST(QDCardSource, ApiDisplayAndAnalyticsWordsAgree) {
    struct Row {
        int source;
        const char* word;
    };
    const std::array<Row, 3> rows{{{0, "all"}, {1, "favorites"}, {2, ""}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(QDCardSource::apiStringForCardSourceType(row.source), row.word);
        EXPECT_EQ(QDCardSource::stringForCardSourceType(row.source), row.word);
        EXPECT_EQ(QDCardSource::analyticsStringForCardSourceType(row.source), row.word);
    }
}
