/*
 * Checks parseCardQuery, which turns three path words (source, period, sort), a page string and
 * named form fields into a CardQuery, or refuses them and fills a reason string. One table maps
 * each accepted word to its enum value. One case checks how list-valued fields are split and
 * normalised. A table of bad inputs expects a refusal with a non-empty reason every time.
 */
#include "tools/demo-site/CardQuery.h"

#include <gtest/gtest.h>

#include <array>

using demosite::CardQuery;
using demosite::parseCardQuery;

// Each row pairs the words of one path with the enum values they must give; all rows share the
// page "3", so every row also checks page parsing.
TEST(CardQuery, ReadsEveryWordOfThePath) {
    struct Row {
        const char* source;
        const char* period;
        const char* sort;
        demosite::CardSource expectedSource;
        demosite::TimePeriod expectedPeriod;
        demosite::CardSort expectedSort;
    };
    using S = demosite::CardSource;
    using P = demosite::TimePeriod;
    using O = demosite::CardSort;
    // date-added appears only with the favorites source, since the refusal table shows that all
    // with date-added is refused.
    const std::array<Row, 5> rows{{
        {"all", "last-day", "by-date", S::All, P::LastDay, O::ByDate},
        {"all", "last-week", "by-favorited", S::All, P::LastWeek, O::ByFavorited},
        {"all", "last-month", "by-vantled", S::All, P::LastMonth, O::ByVantled},
        {"all", "all-time", "random", S::All, P::AllTime, O::Random},
        {"favorites", "all-time", "date-added", S::Favorites, P::AllTime, O::DateAdded},
    }};
    for (const auto& row : rows) {
        // All rows share one loop body, so the trace names the failing path in the output.
        SCOPED_TRACE(std::string(row.source) + "/" + row.period + "/" + row.sort);
        std::string reason;
        // An empty field list means no filters; reason is read only when parsing fails.
        const auto query = parseCardQuery(row.source, row.period, row.sort, "3", {}, &reason);
        // ASSERT rather than EXPECT because the lines below dereference query; a failure ends the
        // whole test, not just this row.
        ASSERT_TRUE(query) << reason;
        EXPECT_EQ(query->source, row.expectedSource);
        EXPECT_EQ(query->period, row.expectedPeriod);
        EXPECT_EQ(query->sort, row.expectedSort);
        EXPECT_EQ(query->page, 3);
    }
}

TEST(CardQuery, FiltersAreTrimmedLowerCasedAndDeduplicated) {
    std::string reason;
    // Each field is a comma list whose entries are trimmed, lowercased and emptied of blanks, and
    // a repeat within one field is dropped with the first entry keeping its place: "Food,
    // ,Street,food" gives food, street.
    const auto query = parseCardQuery("all", "all-time", "by-date", "1",
                                      {{"cats_included", "Food, ,Street,food"},
                                       {"authors", "Ann,  Bram Oduya "},
                                       {"term_included", "Red  Cake,pie"},
                                       {"terms_excluded", "Pie, cake"},
                                       {"user_tags", "Blue"}},
                                      &reason);
    ASSERT_TRUE(query) << reason;
    EXPECT_EQ(query->categories, (std::vector<std::string>{"food", "street"}));
    EXPECT_EQ(query->authors, (std::vector<std::string>{"ann", "bram oduya"}));
    // Term fields also split an entry on spaces, so "Red  Cake" becomes red and cake, while author
    // names keep their inner space, as in "bram oduya".
    EXPECT_EQ(query->includeWords, (std::vector<std::string>{"red", "cake", "pie"}));
    // Deduplication is per field, so pie and cake may be both included and excluded.
    EXPECT_EQ(query->excludeWords, (std::vector<std::string>{"pie", "cake"}));
    EXPECT_EQ(query->userTags, (std::vector<std::string>{"blue"}));
    // At least one of these filters makes the query require a signed-in account.
    EXPECT_TRUE(query->needsAccount());
}

TEST(CardQuery, RefusesNonsenseWithAReason) {
    struct Row {
        const char* name;
        const char* source;
        const char* period;
        const char* sort;
        const char* page;
        demosite::FormFields parameters;
    };
    // Builds 51 entries "c0," to "c50,", more than the parser allows; the trailing comma leaves an
    // empty last entry, which is dropped like any blank.
    const std::string longList = [] {
        std::string list;
        for (int i = 0; i < 51; ++i) list += "c" + std::to_string(i) + ",";
        return list;
    }();
    // Each row breaks one rule while the rest of its input is valid, so the refusal can only come
    // from that rule.
    const std::array<Row, 13> rows{{
        {"unknown source", "mine", "all-time", "by-date", "1", {}},
        {"unknown period", "all", "forever", "by-date", "1", {}},
        {"sort word of another list", "all", "all-time", "most-favorited", "1", {}},
        {"words are case-sensitive", "all", "All-Time", "by-date", "1", {}},
        {"date added outside favourites", "all", "all-time", "date-added", "1", {}},
        {"page zero", "all", "all-time", "by-date", "0", {}},
        {"page with a sign", "all", "all-time", "by-date", "+2", {}},
        {"page too large", "all", "all-time", "by-date", "9999999999", {}},
        {"unknown parameter", "all", "all-time", "by-date", "1", {{"sort", "random"}}},
        {"repeated parameter", "all", "all-time", "by-date", "1", {{"authors", "a"}, {"authors", "b"}}},
        {"list too long", "all", "all-time", "by-date", "1", {{"cats_included", longList}}},
        {"control character", "all", "all-time", "by-date", "1", {{"authors", "ann\x01"}}},
        {"character XML cannot carry", "all", "all-time", "by-date", "1", {{"term_included", "\xEF\xBF\xBF"}}},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string reason;
        // reason starts empty for each row, so a message left over from an earlier row cannot
        // satisfy the check below.
        EXPECT_FALSE(parseCardQuery(row.source, row.period, row.sort, row.page, row.parameters, &reason));
        EXPECT_FALSE(reason.empty());
    }
}
