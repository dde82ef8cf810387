#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/QDCardListDescription.h"

namespace {

using Words = std::vector<std::string>;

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

}  // namespace

TEST(QDCardListDescription, TitleFromSourceAndFilters) {
    struct Row {
        const char* name;
        std::function<void(QDCardListDescription&)> setUp;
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
        row.setUp(description);
        EXPECT_EQ(description.title(), row.title);
    }
}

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

TEST(QDCardListDescription, LeavingTheFavouritesLeavesTheirDateAddedOrder) {
    QDCardListDescription description;
    description.setCardSource(1);
    description.setSort(0);
    description.setCardSource(1);
    EXPECT_EQ(description.sort(), 0);
    description.setCardSource(0);
    EXPECT_EQ(description.sort(), 1);
}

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

    copy->addQueryParameter(include("pie"));
    copy->setTimePeriod(0);
    EXPECT_EQ(original.queryParameters().size(), 1u);
    EXPECT_EQ(original.timePeriod(), 2);
}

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

    description.loadFromCardListDescription(description);
    EXPECT_EQ(description.queryParameters(), other.queryParameters());
    EXPECT_EQ(description.forcedTitle(), "saved");
}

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
