// The saved-search form of a card list description, as JSON text and object.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/QDCardListDescription.h"

namespace {

using Words = std::vector<std::string>;

// Builds a JSON array of strings, the shape the description writes for category and author lists.
Value texts(std::initializer_list<const char*> items) {
    Value array = Value::array();
    for (const char* item : items) array.append(item);
    return array;
}

// Returns the first query parameter of the given kind, or null, so tests can find a parameter
// wherever it sits in the list.
template <typename Kind>
std::shared_ptr<Kind> parameterOf(const QDCardListDescription& description) {
    for (const auto& parameter : description.queryParameters()) {
        if (auto kind = std::dynamic_pointer_cast<Kind>(parameter)) return kind;
    }
    return nullptr;
}

}  // namespace

TEST(QDCardListDescription, SavedSearchKeepsFiltersSortAndPeriodButNotTheSource) {
    QDCardListDescription description;
    // The source is set to 1, yet the JSON has no source member and the description reads back
    // with source 0.
    description.setCardSource(1);
    description.setSort(2);
    description.setTimePeriod(0);
    description.addQueryParameter(std::make_shared<QDCategoryQueryParameter>(std::string("Food")));
    description.addQueryParameter(std::make_shared<QDSubmitterQueryParameter>(Words{"ann"}));
    // Neither the user-tag parameter nor the forced title reaches the JSON, so only two of the
    // three parameters come back.
    description.addQueryParameter(std::make_shared<QDUserTagQueryParameter>(std::string("mine")));
    description.setForcedTitle("saved");

    const Value json = description.toJsonObject();
    // Sort 2 becomes "by-favorited" and period 0 becomes "last-day". Members appear as categories,
    // sort, period, authors, an order the compact-text test checks as text.
    EXPECT_EQ(json, Value::dictionary({{"cats_included", texts({"Food"})},
                                       {"sort", "by-favorited"},
                                       {"time_period", "last-day"},
                                       {"authors", texts({"ann"})}}));

    const auto read = QDCardListDescription::fromJsonObject(json);
    EXPECT_EQ(read->cardSource(), 0);
    EXPECT_EQ(read->timePeriod(), 0);
    EXPECT_EQ(read->sort(), 2) << "the sort word this system writes reads back";
    EXPECT_EQ(read->forcedTitle(), std::nullopt);
    ASSERT_EQ(read->queryParameters().size(), 2u);
    ASSERT_TRUE(parameterOf<QDCategoryQueryParameter>(*read));
    EXPECT_EQ(parameterOf<QDCategoryQueryParameter>(*read)->categories(), Words{"Food"});
    ASSERT_TRUE(parameterOf<QDSubmitterQueryParameter>(*read));
    EXPECT_EQ(parameterOf<QDSubmitterQueryParameter>(*read)->submitters(), Words{"ann"});
}

// Sorts 1 to 4 are latest, most favorited, most vantled and random. Periods 0 to 3 are last day,
// last week, last month and all time, as the row names show.
TEST(QDCardListDescription, EverySortAndPeriodSurvivesTheRoundTrip) {
    struct Row {
        const char* name;
        int sort;
        int period;
        int sortReadBack;
    };
    const std::array<Row, 8> rows{{
        {"latest all time", 1, 3, 1},
        {"most favorited last week", 2, 1, 2},
        {"most vantled last month", 3, 2, 3},
        {"random last day", 4, 0, 4},
        {"date added reads back as latest for all cards", 0, 3, 1},
        {"most favorited all time", 2, 3, 2},
        {"most vantled last day", 3, 0, 3},
        {"random all time", 4, 3, 4},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDCardListDescription description;
        description.setCardSource(1);
        description.setSort(row.sort);
        description.setTimePeriod(row.period);
        // The include parameter keeps its text with its case, "Red Cake". The exclude parameter
        // keeps its word list in order.
        description.addQueryParameter(std::make_shared<QDIncludeKeywordsQueryParameter>("Red Cake"));
        description.addQueryParameter(std::make_shared<QDExcludeKeywordsQueryParameter>(Words{"nuts", "figs"}));

        const auto read = QDCardListDescription::fromJsonObject(description.toJsonObject());
        EXPECT_EQ(read->sort(), row.sortReadBack);
        EXPECT_EQ(read->timePeriod(), row.period);
        ASSERT_TRUE(parameterOf<QDIncludeKeywordsQueryParameter>(*read));
        EXPECT_EQ(parameterOf<QDIncludeKeywordsQueryParameter>(*read)->text(), "Red Cake");
        ASSERT_TRUE(parameterOf<QDExcludeKeywordsQueryParameter>(*read));
        EXPECT_EQ(parameterOf<QDExcludeKeywordsQueryParameter>(*read)->keywords(), (Words{"nuts", "figs"}));
    }
}

// Both the server's most-... words and the by-... words this code writes are read. An unknown word
// such as "sideways" falls back to 1, as does a missing sort.
TEST(QDCardListDescription, ReadsTheServersSortWords) {
    struct Row {
        const char* word;
        int sort;
    };
    const std::array<Row, 8> rows{{
        {"most-favorited", 2},
        {"most-vantled", 3},
        {"random", 4},
        {"by-favorited", 2},
        {"by-vantled", 3},
        {"by-date", 1},
        {"date-added", 1},
        {"sideways", 1},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(QDCardListDescription::fromJsonObject(Value::dictionary({{"sort", row.word}}))->sort(), row.sort);
    }
}

TEST(QDCardListDescription, TextForExcludedWordsAndAuthorsIsSplitIntoTags) {
    const auto read = QDCardListDescription::fromJsonObject(
        Value::dictionary({{"terms_excluded", "A,b ,,a"}, {"authors", " Ann , bo"}}));
    ASSERT_TRUE(parameterOf<QDExcludeKeywordsQueryParameter>(*read));
    EXPECT_EQ(parameterOf<QDExcludeKeywordsQueryParameter>(*read)->keywords(), (Words{"a", "b"}));
    ASSERT_TRUE(parameterOf<QDSubmitterQueryParameter>(*read));
    EXPECT_EQ(parameterOf<QDSubmitterQueryParameter>(*read)->submitters(), (Words{"ann", "bo"}));
}

// A member of the wrong type is treated as absent, so each row reads back the defaults: sort 1,
// period 3, source 0 and no parameters.
TEST(QDCardListDescription, MembersOfTheWrongTypeAreIgnored) {
    struct Row {
        const char* name;
        Value json;
    };
    const std::array<Row, 9> rows{{
        {"not an object", Value::array({"sort", "random"})},
        {"null", Value()},
        {"text", Value("random")},
        {"categories as text", Value::dictionary({{"cats_included", "Food"}})},
        {"sort as number", Value::dictionary({{"sort", 4}})},
        {"period as array", Value::dictionary({{"time_period", texts({"last-day"})}})},
        {"search term as number", Value::dictionary({{"term_included", 12}})},
        {"excluded words as object", Value::dictionary({{"terms_excluded", Value::dictionary({{"a", 1}})}})},
        {"authors as boolean", Value::dictionary({{"authors", true}})},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto read = QDCardListDescription::fromJsonObject(row.json);
        EXPECT_EQ(read->sort(), 1);
        EXPECT_EQ(read->timePeriod(), 3);
        EXPECT_EQ(read->cardSource(), 0);
        EXPECT_TRUE(read->queryParameters().empty());
    }
}

TEST(QDCardListDescription, NonTextMembersOfAnArrayAreSkipped) {
    // Only the strings survive, in their original order; numbers, null and nested arrays are
    // skipped without losing the parameter.
    Value categories = Value::array({"Food", 3, Value(), "Drink", Value::array({"x"})});
    const auto read = QDCardListDescription::fromJsonObject(Value::dictionary({{"cats_included", categories}}));
    ASSERT_TRUE(parameterOf<QDCategoryQueryParameter>(*read));
    EXPECT_EQ(parameterOf<QDCategoryQueryParameter>(*read)->categories(), (Words{"Food", "Drink"}));
}

TEST(QDCardListDescription, SavedSearchTextIsCompactJson) {
    QDCardListDescription description;
    description.setCardSource(1);
    description.setSort(2);
    description.setTimePeriod(0);
    description.addQueryParameter(std::make_shared<QDCategoryQueryParameter>(std::string("Food")));
    description.addQueryParameter(std::make_shared<QDSubmitterQueryParameter>(Words{"ann"}));
    // The writer emits no spaces, in a fixed member order, so any reordering fails this exact text
    // comparison.
    EXPECT_EQ(description.toJsonString(),
              R"({"cats_included":["Food"],"sort":"by-favorited","time_period":"last-day","authors":["ann"]})");
    // An empty description still writes a sort and a period: by-date for the default sort and
    // all-time for the default period.
    EXPECT_EQ(QDCardListDescription().toJsonString(), R"({"sort":"by-date","time_period":"all-time"})");
}

TEST(QDCardListDescription, SavedSearchTextRoundTrips) {
    struct Row {
        const char* name;
        // Each row changes a fresh description, writes it to text and reads it back. Sort, period,
        // object form and parameter count must all match.
        std::function<void(QDCardListDescription&)> arrange;
    };
    const std::array<Row, 5> rows{{
        {"defaults", [](QDCardListDescription&) {}},
        {"random last week with categories",
         [](QDCardListDescription& d) {
             d.setSort(4);
             d.setTimePeriod(1);
             d.addQueryParameter(std::make_shared<QDCategoryQueryParameter>(Words{"a/b", "caf\xc3\xa9"}));
         }},
        {"search words with quotes and a backslash",
         [](QDCardListDescription& d) {
             // The quotes and backslash survive only if the writer escapes them and the reader
             // undoes the escaping.
             d.addQueryParameter(std::make_shared<QDIncludeKeywordsQueryParameter>("\"pie\" \\ crust"));
         }},
        {"excluded words and authors",
         [](QDCardListDescription& d) {
             d.setSort(3);
             d.addQueryParameter(std::make_shared<QDExcludeKeywordsQueryParameter>(Words{"nuts", "figs"}));
             // The capitals must come back unchanged for the object forms to match, so authors
             // written as an array are not lower-cased, unlike authors given as text.
             d.addQueryParameter(std::make_shared<QDSubmitterQueryParameter>(Words{"Ann", "Bo"}));
         }},
        {"most favorited last month",
         [](QDCardListDescription& d) {
             d.setSort(2);
             d.setTimePeriod(2);
         }},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDCardListDescription description;
        row.arrange(description);
        const auto read = QDCardListDescription::fromJsonString(description.toJsonString());
        EXPECT_EQ(read->sort(), description.sort());
        EXPECT_EQ(read->timePeriod(), description.timePeriod());
        EXPECT_EQ(read->toJsonObject(), description.toJsonObject());
        EXPECT_EQ(read->queryParameters().size(), description.queryParameters().size());
    }
}

TEST(QDCardListDescription, TextThatIsNoJsonObjectGivesTheDefaults) {
    // Empty, malformed, truncated and non-object texts all give the default description instead of
    // an error.
    for (const char* text : {"", "not json", "[\"sort\",\"random\"]", "\"random\"", "{\"sort\":", "null"}) {
        SCOPED_TRACE(text);
        const auto read = QDCardListDescription::fromJsonString(text);
        EXPECT_EQ(read->sort(), 1);
        EXPECT_EQ(read->timePeriod(), 3);
        EXPECT_EQ(read->cardSource(), 0);
        EXPECT_TRUE(read->queryParameters().empty());
    }
}

TEST(QDCardListDescription, SavedSearchTextFromTheServerWithItsOwnWords) {
    const auto read = QDCardListDescription::fromJsonString(
        R"({"sort":"most-vantled","time_period":"last-week","cats_excluded":["x"],"terms_excluded":"A,b ,,a"})");
    EXPECT_EQ(read->sort(), 3);
    EXPECT_EQ(read->timePeriod(), 1);
    ASSERT_EQ(read->queryParameters().size(), 1u);
    ASSERT_TRUE(parameterOf<QDExcludeKeywordsQueryParameter>(*read));
    EXPECT_EQ(parameterOf<QDExcludeKeywordsQueryParameter>(*read)->keywords(), (Words{"a", "b"}));
}
