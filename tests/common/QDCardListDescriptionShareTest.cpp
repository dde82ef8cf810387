// The share title and website path of a card list description.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/QDCardListDescription.h"

namespace {

using Words = std::vector<std::string>;
using Arrange = std::function<void(QDCardListDescription&)>;

// The default login state has no logged-in flag and no name, so a favourites list has no user to
// name and falls back to the site's own title or to the root path.
const QDLoginState kLoggedOut{};
// A logged-in user named "ann", used to check that the favourites title and path carry the user's
// name.
const QDLoginState kAnn{true, "ann"};

// One table row: a name for the failure trace, the steps that shape a fresh description, the login
// passed in explicitly, and the exact text expected.
struct Row {
    const char* name;
    Arrange setUp;
    QDLoginState login;
    const char* expected;
};

// Sets sort before time period and captures both by value, so each row owns its numbers after this
// helper returns.
Arrange sortAndPeriod(int sort, int period) {
    return [=](QDCardListDescription& d) {
        d.setSort(sort);
        d.setTimePeriod(period);
    };
}

}  // namespace

// With a list title the result is "<title> | <site>"; with none it is "<site> | <tagline>". For
// example, sort 4 with period 3 gives "randomized | Pies" because the random order drops "all
// time", and two filters make the list untitled, so only the sort and period text is left.
TEST(QDCardListDescription, ShareTitleNamesTheListAndTheSite) {
    const std::array<Row, 11> rows{{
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
        // Tags any failure with the row's name, since every row runs inside this one test.
        SCOPED_TRACE(row.name);
        QDCardListDescription description;
        row.setUp(description);
        EXPECT_EQ(description.shareTitle("Pies", "the best pies", row.login), row.expected);
    }
}

// Page 1 is the bare path and later pages add "/page/N/". Query pairs follow in the order sort,
// days, then filters, and only values other than the defaults are written. A favourites source
// with no user name, or an unknown source, gives "/" whatever the page.
TEST(QDCardListDescription, WebsitePathOfAPage) {
    struct PathRow {
        const char* name;
        Arrange setUp;
        int page;
        QDLoginState login;
        const char* expected;
    };
    // The favourites rows show that a stored name is enough even when logged out, and sort 0 adds
    // no query pair.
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
        row.setUp(description);
        // The login is passed in here, so none of these rows depend on the globally registered
        // login source.
        EXPECT_EQ(description.websiteUrlForPage(row.page, row.login), row.expected);
    }
}

// Without an explicit login the path asks the login source registered on QDLoginState, which is
// global state shared by every test.
TEST(QDCardListDescription, WebsitePathAsksTheRegisteredLogin) {
    QDCardListDescription description;
    description.setCardSource(1);
    EXPECT_EQ(description.websiteUrlForPage(1), "/") << "logged out until a source registers";
    // While this source is registered, every call without a login sees "ann" as logged in.
    QDLoginState::setSource([] { return QDLoginState{true, "ann"}; });
    EXPECT_EQ(description.websiteUrlForPage(1), "/favorites/ann/");
    // Clearing the source brings back the logged-out default, so later tests don't inherit "ann".
    // An EXPECT failure does not abort the test, so this reset still runs.
    QDLoginState::setSource(nullptr);
    EXPECT_EQ(description.websiteUrlForPage(1), "/");
}
