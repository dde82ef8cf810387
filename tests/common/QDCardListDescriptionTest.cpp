/*
 * Table-driven tests pin down how a card list description builds its title, share title and
 * website path from its sort, time period, card source and filters. They also cover how it saves
 * itself as JSON and reads that JSON back, and how it reports each change to key-value observers.
 * Each case builds a fresh description, applies setters in a fixed order and compares against
 * exact output. Order matters in several places: leaving the favourites source turns sort 0 back
 * into 1, a new filter replaces any earlier one of the same kind, and every change drops a forced
 * title.
 */
#include "common/QDCardListDescription.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSKeyValueObserving.h"

namespace {

using Words = std::vector<std::string>;
using Arrange = std::function<void(QDCardListDescription&)>;

// Title observers ask for both old and new values, so a test can check where the title started and
// where it ended.
const auto kOldAndNew = NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew;
// The default login state is logged out with no name.
const QDLoginState kLoggedOut{};
const QDLoginState kAnn{true, "ann"};

// The filter helpers below only wrap make_shared, which keeps each table row to one short line.
std::shared_ptr<QDCategoryQueryParameter> category(std::string name) {
    return std::make_shared<QDCategoryQueryParameter>(std::move(name));
}

std::shared_ptr<QDIncludeKeywordsQueryParameter> include(std::string text) {
    return std::make_shared<QDIncludeKeywordsQueryParameter>(std::move(text));
}

std::shared_ptr<QDExcludeKeywordsQueryParameter> exclude(Words words) {
    return std::make_shared<QDExcludeKeywordsQueryParameter>(std::move(words));
}

std::shared_ptr<QDSubmitterQueryParameter> submitter(Words names) {
    return std::make_shared<QDSubmitterQueryParameter>(std::move(names));
}

std::shared_ptr<QDUserTagQueryParameter> userTag(std::string tag) {
    return std::make_shared<QDUserTagQueryParameter>(std::move(tag));
}

// Builds a Value array of strings, the shape the JSON writer uses for categories and authors, so
// expected objects can be written inline.
Value texts(std::initializer_list<const char*> items) {
    Value array = Value::array();
    for (const char* item : items) array.append(item);
    return array;
}

// Returns the first filter whose dynamic type is Kind, or null when there is none. Because the
// description keeps at most one filter of each kind, the first match is the only one.
template <typename Kind>
std::shared_ptr<Kind> parameterOf(const QDCardListDescription& description) {
    for (const auto& parameter : description.queryParameters()) {
        if (auto kind = std::dynamic_pointer_cast<Kind>(parameter)) return kind;
    }
    return nullptr;
}

// Applies sort first and then time period; the captured ints are copies, so the returned closure
// stands alone.
Arrange sortAndPeriod(int sort, int period) {
    return [=](QDCardListDescription& d) {
        d.setSort(sort);
        d.setTimePeriod(period);
    };
}

// A share-title row: the name for the trace, the setup, the login passed in, and the exact
// expected text.
struct ShareRow {
    const char* name;
    Arrange arrange;
    QDLoginState login;
    const char* expected;
};

}  // namespace

// A title exists only when the source or filters give one, and a forced title beats both. Names
// are lowercased, so "Food" becomes "food" and "Cake" becomes "cake". A search stays titled when
// refined by excluded words or a submitter. A category plus a search, a category plus a user tag,
// or a search holding several comma-separated terms all give "filtered results".
TEST(QDCardListDescription, TitleFromSourceAndFilters) {
    struct Row {
        const char* name;
        Arrange arrange;
        std::optional<std::string> title;
    };
    const std::array<Row, 11> rows{{
        {"fresh", [](QDCardListDescription&) {}, std::nullopt},
        {"favourites", [](QDCardListDescription& d) { d.setCardSource(1); }, "my favorites"},
        {"favourites in one category",
         [](QDCardListDescription& d) {
             d.setCardSource(1);
             d.addQueryParameter(category("Food"));
         },
         "my favorites - food"},
        {"one category", [](QDCardListDescription& d) { d.addQueryParameter(category("Food")); }, "food"},
        {"category and user tag",
         [](QDCardListDescription& d) {
             d.addQueryParameter(category("Food"));
             d.addQueryParameter(userTag("mine"));
         },
         "filtered results"},
        {"only excluded words", [](QDCardListDescription& d) { d.addQueryParameter(exclude({"nuts"})); },
         "filtered results"},
        {"search refined by excluded words",
         [](QDCardListDescription& d) {
             d.addQueryParameter(include("Cake"));
             d.addQueryParameter(exclude({"nuts"}));
         },
         "cake"},
        {"search refined by a submitter",
         [](QDCardListDescription& d) {
             d.addQueryParameter(submitter({"ann"}));
             d.addQueryParameter(include("Cake"));
         },
         "cake"},
        {"several search terms with a submitter",
         [](QDCardListDescription& d) {
             d.addQueryParameter(include("cake, pie"));
             d.addQueryParameter(submitter({"ann"}));
         },
         "filtered results"},
        {"search with a category is not refined",
         [](QDCardListDescription& d) {
             d.addQueryParameter(include("cake"));
             d.addQueryParameter(category("Food"));
         },
         "filtered results"},
        {"forced title wins",
         [](QDCardListDescription& d) {
             d.setCardSource(1);
             d.addQueryParameter(category("Food"));
             d.setForcedTitle("my saved search");
         },
         "my saved search"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDCardListDescription description;
        row.arrange(description);
        EXPECT_EQ(description.title(), row.title);
    }
}

// Each of the seven mutators drops a forced title, even when it changes nothing, such as clearing
// an empty filter list or replacing it with an empty one.
TEST(QDCardListDescription, EveryChangeClearsTheForcedTitle) {
    const std::array<std::pair<const char*, std::function<void(QDCardListDescription&)>>, 7> changes{{
        {"sort", [](QDCardListDescription& d) { d.setSort(2); }},
        {"time period", [](QDCardListDescription& d) { d.setTimePeriod(0); }},
        {"source", [](QDCardListDescription& d) { d.setCardSource(1); }},
        {"add filter", [](QDCardListDescription& d) { d.addQueryParameter(category("Food")); }},
        {"clear filters", [](QDCardListDescription& d) { d.clearQueryParameters(); }},
        {"replace filters", [](QDCardListDescription& d) { d.replaceQueryParameters({}); }},
        {"home", [](QDCardListDescription& d) { d.home(); }},
    }};
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        QDCardListDescription description;
        description.setForcedTitle("saved");
        change(description);
        EXPECT_EQ(description.forcedTitle(), std::nullopt);
    }
}

// Setting the favourites source again while already on it keeps sort 0. Only moving to source 0
// turns sort 0 into 1.
TEST(QDCardListDescription, LeavingTheFavouritesLeavesTheirDateAddedOrder) {
    QDCardListDescription description;
    description.setCardSource(1);
    description.setSort(0);
    description.setCardSource(1);
    EXPECT_EQ(description.sort(), 0);
    description.setCardSource(0);
    EXPECT_EQ(description.sort(), 1);
}

// Adding a second category replaces the first, so Food, then Drink, then a search gives two
// filters with Drink first. When a replacement list holds two user tags, the later one is kept.
TEST(QDCardListDescription, KeepsOneFilterOfEachKind) {
    QDCardListDescription description;
    description.addQueryParameter(category("Food"));
    auto second = category("Drink");
    description.addQueryParameter(second);
    description.addQueryParameter(include("cake"));
    ASSERT_EQ(description.queryParameters().size(), 2u);
    EXPECT_EQ(description.queryParameters().front(), second);

    auto later = userTag("b");
    description.replaceQueryParameters({userTag("a"), later});
    ASSERT_EQ(description.queryParameters().size(), 1u);
    EXPECT_EQ(description.queryParameters().front(), later);
}

// The copy keeps sort 0 next to source 1 without the reset that setCardSource(0) would cause. The
// filter vectors compare equal pointer by pointer, so the filter objects are shared, while the
// list itself and the scalar values belong to the copy alone.
TEST(QDCardListDescription, CopyIsIndependentAndKeepsEverything) {
    QDCardListDescription original;
    original.setCardSource(1);
    original.setSort(0);
    original.setTimePeriod(2);
    original.addQueryParameter(category("Food"));
    original.setForcedTitle("saved");

    auto copy = original.copy();
    EXPECT_EQ(copy->sort(), 0) << "a copy keeps sort 0 with any source";
    EXPECT_EQ(copy->cardSource(), 1);
    EXPECT_EQ(copy->timePeriod(), 2);
    EXPECT_EQ(copy->forcedTitle(), "saved");
    EXPECT_EQ(copy->queryParameters(), original.queryParameters());

    // Changing the copy's filters and period must leave the original's single filter and period 2
    // as they were.
    copy->addQueryParameter(include("pie"));
    copy->setTimePeriod(0);
    EXPECT_EQ(original.queryParameters().size(), 1u);
    EXPECT_EQ(original.timePeriod(), 2);
}

// Loading replaces everything, including the filter list and forced title, and does not merge.
// Starting from source 1 and sort 0, the load ends with sort 1 and source 0.
TEST(QDCardListDescription, LoadingTakesTheOthersValuesInOrder) {
    QDCardListDescription other;
    other.setTimePeriod(1);
    other.addQueryParameter(category("Food"));
    other.setForcedTitle("saved");

    QDCardListDescription description;
    description.setCardSource(1);
    description.setSort(0);
    description.addQueryParameter(include("pie"));
    description.loadFromCardListDescription(other);
    EXPECT_EQ(description.sort(), 1) << "sort 0 arrives before source 0 turns it to latest";
    EXPECT_EQ(description.cardSource(), 0);
    EXPECT_EQ(description.timePeriod(), 1);
    EXPECT_EQ(description.queryParameters(), other.queryParameters());
    EXPECT_EQ(description.forcedTitle(), "saved");

    // Loading a description into itself must not empty its filters or drop its forced title, even
    // though the source and target are the same object.
    description.loadFromCardListDescription(description);
    EXPECT_EQ(description.queryParameters(), other.queryParameters());
    EXPECT_EQ(description.forcedTitle(), "saved");
}

// home resets to the defaults also used by a fresh description: sort 1, source 0, time period 3
// and no filters.
TEST(QDCardListDescription, HomeGoesBackToTheDefaults) {
    QDCardListDescription description;
    description.setCardSource(1);
    description.setSort(3);
    description.setTimePeriod(0);
    description.addQueryParameter(category("Food"));
    description.home();
    EXPECT_EQ(description.sort(), 1);
    EXPECT_EQ(description.cardSource(), 0);
    EXPECT_EQ(description.timePeriod(), 3);
    EXPECT_TRUE(description.queryParameters().empty());
}

// The text lists sort, cardSource, timePeriod, forcedTitle and each filter keyed by its class
// name, with the parameter name and value. A missing forced title prints as "(null)".
TEST(QDCardListDescription, DescriptionShowsEveryMember) {
    QDCardListDescription description;
    EXPECT_EQ(description.description(),
              "<QDCardListDescription sort:1 cardSource:0 timePeriod:3 forcedTitle:(null) queryParams:{\n}>");
    description.addQueryParameter(category("Food"));
    description.setForcedTitle("saved");
    EXPECT_EQ(description.description(),
              "<QDCardListDescription sort:1 cardSource:0 timePeriod:3 forcedTitle:saved queryParams:{\n"
              "    QDCategoryQueryParameter = <QDCategoryQueryParameter name:cats_included value:Food>;\n}>");
}

// Saved-search text.

TEST(QDCardListDescription, SavedSearchKeepsFiltersSortAndPeriodButNotTheSource) {
    // A saved search writes filters, sort and period but not the card source or forced title, and
    // no user tag. So source 1 reads back as 0, and three filters read back as two.
    QDCardListDescription description;
    description.setCardSource(1);
    description.setSort(2);
    description.setTimePeriod(0);
    description.addQueryParameter(std::make_shared<QDCategoryQueryParameter>(std::string("Food")));
    description.addQueryParameter(std::make_shared<QDSubmitterQueryParameter>(Words{"ann"}));
    description.addQueryParameter(std::make_shared<QDUserTagQueryParameter>(std::string("mine")));
    description.setForcedTitle("saved");

    // Sort 2 is written as "by-favorited" and period 0 as "last-day". Keys come out in the order
    // cats_included, sort, time_period, authors.
    const Value json = description.toJsonObject();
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

// Every sort and period pair reads back as written, except sort 0, which reads back as 1. The
// search text keeps its case, and the excluded words keep their order.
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

// The reader also takes the server's own words. "most-" and "by-" forms both map to 2 or 3, and
// "by-date", "date-added" or any unknown word gives 1.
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

// A comma-separated string is split into tags that are trimmed and lowercased, with empty pieces
// and repeats dropped. So "A,b ,,a" gives a and b, and " Ann , bo" gives ann and bo.
TEST(QDCardListDescription, TextForExcludedWordsAndAuthorsIsSplitIntoTags) {
    const auto read = QDCardListDescription::fromJsonObject(
        Value::dictionary({{"terms_excluded", "A,b ,,a"}, {"authors", " Ann , bo"}}));
    ASSERT_TRUE(parameterOf<QDExcludeKeywordsQueryParameter>(*read));
    EXPECT_EQ(parameterOf<QDExcludeKeywordsQueryParameter>(*read)->keywords(), (Words{"a", "b"}));
    ASSERT_TRUE(parameterOf<QDSubmitterQueryParameter>(*read));
    EXPECT_EQ(parameterOf<QDSubmitterQueryParameter>(*read)->submitters(), (Words{"ann", "bo"}));
}

// Input that is not an object, or a member of the wrong type, is skipped and the default is left
// in place. A plain string is accepted for excluded words and authors but not for categories.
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
    // Only the string elements survive: the number, null and nested array are skipped, and Food
    // and Drink keep their order.
    Value categories = Value::array({"Food", 3, Value(), "Drink", Value::array({"x"})});
    const auto read = QDCardListDescription::fromJsonObject(Value::dictionary({{"cats_included", categories}}));
    ASSERT_TRUE(parameterOf<QDCategoryQueryParameter>(*read));
    EXPECT_EQ(parameterOf<QDCategoryQueryParameter>(*read)->categories(), (Words{"Food", "Drink"}));
}

// The text has no spaces and keeps the writer's key order. A fresh description still writes its
// default sort and period as "by-date" and "all-time".
TEST(QDCardListDescription, SavedSearchTextIsCompactJson) {
    QDCardListDescription description;
    description.setCardSource(1);
    description.setSort(2);
    description.setTimePeriod(0);
    description.addQueryParameter(std::make_shared<QDCategoryQueryParameter>(std::string("Food")));
    description.addQueryParameter(std::make_shared<QDSubmitterQueryParameter>(Words{"ann"}));
    EXPECT_EQ(description.toJsonString(),
              R"({"cats_included":["Food"],"sort":"by-favorited","time_period":"last-day","authors":["ann"]})");
    EXPECT_EQ(QDCardListDescription().toJsonString(), R"({"sort":"by-date","time_period":"all-time"})");
}

// These rows avoid sort 0 and the card source, neither of which survives the trip. They check that
// non-ASCII bytes, a slash, quotes and a backslash come back unchanged through JSON escaping.
TEST(QDCardListDescription, SavedSearchTextRoundTrips) {
    struct Row {
        const char* name;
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
             d.addQueryParameter(std::make_shared<QDIncludeKeywordsQueryParameter>("\"pie\" \\ crust"));
         }},
        {"excluded words and authors",
         [](QDCardListDescription& d) {
             d.setSort(3);
             d.addQueryParameter(std::make_shared<QDExcludeKeywordsQueryParameter>(Words{"nuts", "figs"}));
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
    // Empty text, malformed or truncated JSON, an array, a bare string and null all give a
    // description with every default.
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
    // Unknown keys such as "cats_excluded" are ignored, so only the excluded-words filter is
    // built, from the comma-separated string.
    const auto read = QDCardListDescription::fromJsonString(
        R"({"sort":"most-vantled","time_period":"last-week","cats_excluded":["x"],"terms_excluded":"A,b ,,a"})");
    EXPECT_EQ(read->sort(), 3);
    EXPECT_EQ(read->timePeriod(), 1);
    ASSERT_EQ(read->queryParameters().size(), 1u);
    ASSERT_TRUE(parameterOf<QDExcludeKeywordsQueryParameter>(*read));
    EXPECT_EQ(parameterOf<QDExcludeKeywordsQueryParameter>(*read)->keywords(), (Words{"a", "b"}));
}

// Share title and website path.

TEST(QDCardListDescription, ShareTitleNamesTheListAndTheSite) {
    // This mirrors the share-title table: "<title> | <site>" when a title exists, otherwise
    // "<site> | <tagline>". Logged out, a favourites list has no title.
    const std::array<ShareRow, 11> rows{{
        {"fresh", [](QDCardListDescription&) {}, kLoggedOut, "Pies | the best pies"},
        {"only excluded words",
         [](QDCardListDescription& d) {
             d.addQueryParameter(std::make_shared<QDExcludeKeywordsQueryParameter>(Words{"x"}));
         },
         kLoggedOut, "Pies | the best pies"},
        {"one category",
         [](QDCardListDescription& d) {
             d.addQueryParameter(std::make_shared<QDCategoryQueryParameter>(std::string("Apple")));
         },
         kLoggedOut, "apple | Pies"},
        {"latest last day", sortAndPeriod(1, 0), kLoggedOut, "latest last day | Pies"},
        {"random all time", sortAndPeriod(4, 3), kLoggedOut, "randomized | Pies"},
        {"random last week", sortAndPeriod(4, 1), kLoggedOut, "randomized last week | Pies"},
        {"most vantled all time", sortAndPeriod(3, 3), kLoggedOut, "most vantled all time | Pies"},
        {"favourites logged in", [](QDCardListDescription& d) { d.setCardSource(1); }, kAnn, "ann's favorites | Pies"},
        {"favourites logged out", [](QDCardListDescription& d) { d.setCardSource(1); }, kLoggedOut,
         "Pies | the best pies"},
        {"two filters with an unusual order",
         [](QDCardListDescription& d) {
             d.setSort(2);
             d.addQueryParameter(std::make_shared<QDCategoryQueryParameter>(std::string("Apple")));
             d.addQueryParameter(std::make_shared<QDIncludeKeywordsQueryParameter>("crust"));
         },
         kLoggedOut, "most favorited all time | Pies"},
        {"one untitled category list",
         [](QDCardListDescription& d) {
             d.addQueryParameter(std::make_shared<QDCategoryQueryParameter>(Words{"Apple", "Pear"}));
         },
         kLoggedOut, "Pies | the best pies"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDCardListDescription description;
        row.arrange(description);
        EXPECT_EQ(description.shareTitle("Pies", "the best pies", row.login), row.expected);
    }
}

// Page 1 is the bare path, pages from 2 on add "/page/N/", and the query pairs come in the order
// sort, days, then filters. Each value is percent-encoded: a space becomes %20, & becomes %26 and
// a comma becomes %2C.
TEST(QDCardListDescription, WebsitePathOfAPage) {
    struct PathRow {
        const char* name;
        Arrange arrange;
        int page;
        QDLoginState login;
        const char* expected;
    };
    const std::array<PathRow, 10> rows{{
        {"fresh first page", [](QDCardListDescription&) {}, 1, kLoggedOut, "/"},
        {"page numbers from two", [](QDCardListDescription&) {}, 2, kLoggedOut, "/page/2/"},
        {"sort and days", sortAndPeriod(2, 1), 3, kLoggedOut, "/page/3/?sort=favorited&days=7"},
        {"random last month", sortAndPeriod(4, 2), 1, kLoggedOut, "/?sort=random&days=30"},
        {"favourites of the user",
         [](QDCardListDescription& d) {
             d.setCardSource(1);
             d.setSort(0);
         },
         2, kAnn, "/favorites/ann/page/2/"},
        {"favourites logged out", [](QDCardListDescription& d) { d.setCardSource(1); }, 2, kLoggedOut, "/"},
        {"favourites with a stored name only", [](QDCardListDescription& d) { d.setCardSource(1); }, 1,
         QDLoginState{false, "bo"}, "/favorites/bo/"},
        {"unknown source", [](QDCardListDescription& d) { d.setCardSource(7); }, 3, kAnn, "/"},
        {"filters after sort and days",
         [](QDCardListDescription& d) {
             d.setTimePeriod(0);
             d.addQueryParameter(std::make_shared<QDCategoryQueryParameter>(Words{"a b", "c&d"}));
             d.addQueryParameter(std::make_shared<QDIncludeKeywordsQueryParameter>("Red Cake"));
         },
         1, kLoggedOut, "/?days=1&cats_inc[]=a%20b&cats_inc[]=c%26d&s=Red%20Cake"},
        {"excluded words and submitters",
         [](QDCardListDescription& d) {
             d.addQueryParameter(std::make_shared<QDExcludeKeywordsQueryParameter>(Words{"cake", "pie"}));
             d.addQueryParameter(std::make_shared<QDSubmitterQueryParameter>(Words{"Ann", "Bo"}));
         },
         1, kLoggedOut, "/?s_exclude=cake%2Cpie&author=Ann%2CBo"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDCardListDescription description;
        row.arrange(description);
        EXPECT_EQ(description.websiteUrlForPage(row.page, row.login), row.expected);
    }
}

// A login source is registered globally, and it is reset to null at the end so later tests start
// logged out again.
TEST(QDCardListDescription, WebsitePathAsksTheRegisteredLogin) {
    QDCardListDescription description;
    description.setCardSource(1);
    EXPECT_EQ(description.websiteUrlForPage(1), "/") << "logged out until a source registers";
    QDLoginState::setSource([] { return QDLoginState{true, "ann"}; });
    EXPECT_EQ(description.websiteUrlForPage(1), "/favorites/ann/");
    QDLoginState::setSource(nullptr);
    EXPECT_EQ(description.websiteUrlForPage(1), "/");
}

// Observation.

TEST(QDCardListDescription, TitleObserversHearEveryChangeThatMovesTheTitle) {
    // Only the first old value and the last new value are checked, because one call may announce
    // the title more than once. A null Value stands for no title.
    struct Row {
        const char* name;
        Arrange change;
        Value oldTitle;
        Value newTitle;
    };
    const std::array<Row, 6> rows{{
        {"source", [](QDCardListDescription& d) { d.setCardSource(1); }, Value(), Value("my favorites")},
        {"filter added", [](QDCardListDescription& d) { d.addQueryParameter(category("Food")); }, Value(),
         Value("food")},
        {"filters replaced",
         [](QDCardListDescription& d) {
             // The replacement keeps only the later category, so the title moves from none to "b".
             d.replaceQueryParameters({category("A"), category("B")});
         },
         Value(), Value("b")},
        {"forced title", [](QDCardListDescription& d) { d.setForcedTitle("saved"); }, Value(), Value("saved")},
        {"sort", [](QDCardListDescription& d) { d.setSort(2); }, Value(), Value()},
        {"time period", [](QDCardListDescription& d) { d.setTimePeriod(0); }, Value(), Value()},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto description = std::make_shared<QDCardListDescription>();
        std::vector<KVOChange> changes;
        auto token = description->addObserver("title", kOldAndNew, [&](const KVOChange& c) { changes.push_back(c); });
        row.change(*description);
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes.front().oldValue, row.oldTitle);
        EXPECT_EQ(changes.back().newValue, row.newTitle);
    }
}

// setSort drops the forced title, so observers see the title fall back to the category name
// "food".
TEST(QDCardListDescription, ClearingASavedSearchIsSeenOnTheTitle) {
    auto description = std::make_shared<QDCardListDescription>();
    description->addQueryParameter(category("Food"));
    description->setForcedTitle("saved");
    std::vector<Value> titles;
    auto token = description->addObserver("title", NSKeyValueObservingOptionNew,
                                          [&](const KVOChange& c) { titles.push_back(c.newValue); });
    description->setSort(3);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), Value("food"));
}

// Each setter sends exactly one notification on its own key, carrying the new value.
TEST(QDCardListDescription, EachSetterAnnouncesItsOwnKey) {
    struct Row {
        const char* key;
        Arrange change;
        Value newValue;
    };
    const std::array<Row, 4> rows{{
        {"sort", [](QDCardListDescription& d) { d.setSort(4); }, Value(4)},
        {"timePeriod", [](QDCardListDescription& d) { d.setTimePeriod(1); }, Value(1)},
        {"cardSource", [](QDCardListDescription& d) { d.setCardSource(1); }, Value(1)},
        {"forcedTitle", [](QDCardListDescription& d) { d.setForcedTitle("x"); }, Value("x")},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        auto description = std::make_shared<QDCardListDescription>();
        std::vector<Value> seen;
        auto token = description->addObserver(row.key, NSKeyValueObservingOptionNew,
                                              [&](const KVOChange& c) { seen.push_back(c.newValue); });
        row.change(*description);
        EXPECT_EQ(seen, std::vector<Value>{row.newValue});
    }
}

TEST(QDCardListDescription, FilterChangesAreAnnouncedAsOneChangeEach) {
    auto description = std::make_shared<QDCardListDescription>();
    std::vector<std::size_t> counts;
    // Each filter call is one notification whose new value counts the filters: add gives 1,
    // replacing with a category and a search gives 2, and clearing gives 0.
    auto token = description->addObserver("queryParameters", NSKeyValueObservingOptionNew,
                                          [&](const KVOChange& c) { counts.push_back(c.newValue.count()); });
    description->addQueryParameter(category("Food"));
    description->replaceQueryParameters({category("A"), std::make_shared<QDIncludeKeywordsQueryParameter>("pie")});
    description->clearQueryParameters();
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 0}));
}

// Moving from the favourites to source 0 announces the sort changing from 0 to 1, exactly once.
TEST(QDCardListDescription, LeavingTheFavouritesAnnouncesTheSortItTurnsBack) {
    auto description = std::make_shared<QDCardListDescription>();
    description->setCardSource(1);
    description->setSort(0);
    std::vector<Value> sorts;
    auto token = description->addObserver("sort", NSKeyValueObservingOptionNew,
                                          [&](const KVOChange& c) { sorts.push_back(c.newValue); });
    description->setCardSource(0);
    EXPECT_EQ(sorts, std::vector<Value>{Value(1)});
}
