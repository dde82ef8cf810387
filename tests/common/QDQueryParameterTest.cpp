/*
 * Checks each QDQueryParameter kind against four outputs: the API field name, the value sent
 * there, the short title, and the query string used for website links. A table of rows drives one
 * loop, and further tests cover how free text is split and what the description says.
 */
#include "common/QDQueryParameter.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// One expected outcome per parameter; nullopt marks an output the kind does not produce.
struct Row {
    const char* name;
    std::shared_ptr<QDQueryParameter> parameter;
    std::optional<std::string> apiName;
    std::optional<std::string> value;
    std::optional<std::string> title;
    std::optional<std::string> website;
};

using Words = std::vector<std::string>;

}  // namespace

TEST(QDQueryParameter, EachKindRendersItsNameValueTitleAndWebsiteQuery) {
    // A single value gives a lowercase title, while two values, or keywords holding a comma, give
    // none. Categories and tags join values with a bare comma and repeat the key with [] in the
    // website query. Submitters and excluded keywords join with a comma and a space, but send one
    // percent-encoded, comma-joined value. Excluded keywords typed as text are split on commas,
    // trimmed, lowercased, deduplicated and sorted, so " Pie,cake ,PIE,," becomes cake and pie.
    const std::array<Row, 13> rows{{
        {"one category", std::make_shared<QDCategoryQueryParameter>(std::string("Food")), "cats_included", "Food",
         "food", "cats_inc[]=Food"},
        {"two categories", std::make_shared<QDCategoryQueryParameter>(Words{"a b", "c&d"}), "cats_included", "a b,c&d",
         std::nullopt, "cats_inc[]=a%20b&cats_inc[]=c%26d"},
        {"one user tag", std::make_shared<QDUserTagQueryParameter>(std::string("Red Cars")), "user_tags", "Red Cars",
         "red cars", "qv_tag[]=Red%20Cars"},
        {"two user tags", std::make_shared<QDUserTagQueryParameter>(Words{"x", "y/z"}), "user_tags", "x,y/z",
         std::nullopt, "qv_tag[]=x&qv_tag[]=y%2Fz"},
        {"include keywords", std::make_shared<QDIncludeKeywordsQueryParameter>("Red Cake"), "term_included", "Red Cake",
         "red cake", "s=Red%20Cake"},
        {"include keywords holding a comma", std::make_shared<QDIncludeKeywordsQueryParameter>("red, cake"),
         "term_included", "red, cake", std::nullopt, "s=red%2C%20cake"},
        {"exclude keywords from free text",
         std::make_shared<QDExcludeKeywordsQueryParameter>(std::string(" Pie,cake ,PIE,,")), "terms_excluded",
         "cake, pie", std::nullopt, "s_exclude=cake%2Cpie"},
        {"exclude keywords as given", std::make_shared<QDExcludeKeywordsQueryParameter>(Words{"Nuts"}),
         "terms_excluded", "Nuts", std::nullopt, "s_exclude=Nuts"},
        {"submitter from free text", std::make_shared<QDSubmitterQueryParameter>(std::string("Ann")), "authors", "ann",
         "ann", "author=ann"},
        {"submitter as given", std::make_shared<QDSubmitterQueryParameter>(Words{"Ann"}), "authors", "Ann", "Ann",
         "author=Ann"},
        {"two submitters", std::make_shared<QDSubmitterQueryParameter>(Words{"Ann", "Bo B"}), "authors", "Ann, Bo B",
         std::nullopt, "author=Ann%2CBo%20B"},
        {"no submitters", std::make_shared<QDSubmitterQueryParameter>(std::string(" , ")), "authors", "", std::nullopt,
         "author="},
        {"base class", std::make_shared<QDQueryParameter>(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.parameter->name(), row.apiName);
        EXPECT_EQ(row.parameter->value(), row.value);
        EXPECT_EQ(row.parameter->title(), row.title);
        EXPECT_EQ(row.parameter->websiteUrlQueryString(), row.website);
    }
}

TEST(QDQueryParameter, FreeTextSplittingKeepsTheCleanWords) {
    // Splitting drops empty pieces and repeats; a submitter typed as text is lowercased, while a
    // category from text keeps its capital.
    QDExcludeKeywordsQueryParameter exclude(std::string(" Pie,cake ,PIE,,"));
    EXPECT_EQ(exclude.keywords(), (Words{"cake", "pie"}));
    QDSubmitterQueryParameter submitter(std::string("Ann"));
    EXPECT_EQ(submitter.submitters(), Words{"ann"});
    QDCategoryQueryParameter category(std::string("Food"));
    EXPECT_EQ(category.categories(), Words{"Food"});
}

TEST(QDQueryParameter, DescriptionNamesTheKindNameAndValue) {
    EXPECT_EQ(QDCategoryQueryParameter(std::string("Food")).description(),
              "<QDCategoryQueryParameter name:cats_included value:Food>");
    // The base kind has no name or value, and both show as (null).
    EXPECT_EQ(QDQueryParameter().description(), "<QDQueryParameter name:(null) value:(null)>");
}
