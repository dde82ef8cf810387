/*
 * Table-driven check that NSStringTagCleaner splits comma-separated text into tags. Each tag is
 * trimmed of whitespace at both ends, lower-cased, and dropped if empty; repeats are merged and
 * the rest sorted. cleanTags joins the same list with a comma and a blank.
 */
#include "common/NSString+TagCleaner.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

TEST(NSStringTagCleaner, CleansFreeTextIntoSortedUniqueLowerCaseTags) {
    struct Row {
        const char* name;
        const char* text;
        std::vector<std::string> tags;
        const char* cleanTags;
    };
    // Runs of blanks inside a tag survive, as in "ice  cream", so trimming only touches each tag's
    // ends. The whitespace trimmed there includes tabs, line ends and non-ASCII spaces.
    const std::array<Row, 8> rows{{
        {"trims, lowers and drops repeats", " Pie,cake ,PIE,,", {"cake", "pie"}, "cake, pie"},
        {"sorts ignoring case", "b,a,,A", {"a", "b"}, "a, b"},
        {"line ends and tabs trimmed", "\n red \t,\r\nblue", {"blue", "red"}, "blue, red"},
        {"blanks inside a tag kept", "ice  cream, apple pie", {"apple pie", "ice  cream"}, "apple pie, ice  cream"},
        {"only separators", " , ,, ", {}, ""},
        {"empty text", "", {}, ""},
        {"non-ascii lowered", "\xc3\x89T\xc3\x89,\xc3\xa9t\xc3\xa9", {"\xc3\xa9t\xc3\xa9"}, "\xc3\xa9t\xc3\xa9"},
        {"non-breaking and ideographic spaces trimmed", "\xc2\xa0tag\xe3\x80\x80", {"tag"}, "tag"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NSStringTagCleaner::tags(row.text), row.tags);
        EXPECT_EQ(NSStringTagCleaner::cleanTags(row.text), row.cleanTags);
    }
}
