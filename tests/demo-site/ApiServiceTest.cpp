// The REST interface of the demo site, exercised over HTTP on loopback the way
// the application's client calls it.

#include "tools/demo-site/ApiService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "tests/demo-site/RunningDemoSite.h"
#include "tests/demo-site/SealForTest.h"
#include "tools/demo-site/Catalogue.h"

namespace {

using demosite::CatalogueCard;

// Seconds in a day, the unit for comparing card ages against the time periods.
constexpr std::int64_t kDay = 24 * 3600;

// One running site is shared by every test, so its state persists between tests. Tests that change
// per-user state do so with users they register themselves.
RunningDemoSite& site() { return RunningDemoSite::shared(); }

// Built once from the seed the running site uses, so the expected cards and their order can be
// worked out here and compared with what the site returns.
const std::vector<CatalogueCard>& catalogue() {
    static const auto cards = demosite::buildCatalogue(RunningDemoSite::kSeed);
    return cards;
}

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Case-insensitive substring test over the title and description joined by a space; the word must
// be passed in lower case.
bool mentions(const CatalogueCard& card, const std::string& word) {
    return lower(card.title + " " + card.description).find(word) != std::string::npos;
}

// Category names are lowered before lookup, so the set must hold lower-case names.
bool inCategory(const CatalogueCard& card, const std::set<std::string>& names) {
    return std::any_of(card.categories.begin(), card.categories.end(),
                       [&](const std::string& c) { return names.count(lower(c)) > 0; });
}

// Every card id of a query, read page after page until a short page.
std::vector<int> allIds(const std::string& route, const std::string& query,
                        const Credentials* who = nullptr) {
    // The total comes from the first page, and every later page must repeat it.
    std::vector<int> ids;
    long long count = -1;
    // Stops at the first page shorter than 24. When the total is an exact multiple of 24, one
    // more, empty page is read. At most 49 pages are read.
    for (int page = 1; page < 50; ++page) {
        auto result = site().get(route + "/" + std::to_string(page) + (query.empty() ? "" : "?" + query), who);
        EXPECT_TRUE(result);
        if (!result) break;
        EXPECT_EQ(result->status, 200) << result->body;
        const CardsReply reply = readCardsReply(result->body);
        if (count < 0) count = reply.count;
        EXPECT_EQ(reply.count, count);
        for (int id : reply.ids()) ids.push_back(id);
        if (reply.cards.size() < 24) break;
    }
    // The ids gathered must number exactly the reported total.
    EXPECT_EQ(static_cast<long long>(ids.size()), count);
    return ids;
}

// Unlike allIds, this neither checks the status nor compares the total; it only gathers cards
// until a short page.
std::vector<CardsReply::Card> allCards(const std::string& route, const Credentials* who = nullptr) {
    std::vector<CardsReply::Card> cards;
    for (int page = 1; page < 50; ++page) {
        const CardsReply reply = readCardsReply(site().get(route + "/" + std::to_string(page), who)->body);
        cards.insert(cards.end(), reply.cards.begin(), reply.cards.end());
        if (reply.cards.size() < 24) break;
    }
    return cards;
}

// Flips one base64 character of the part before (or after) the colon.
std::string tampered(std::string token, bool inKeyPart) {
    // The key part flips the character at colon/2; the sealed part flips the middle character
    // after the colon. For a 10-character token with the colon at 4, these are index 2 and index
    // 4+1+(10-4-1)/2 = 7.
    const std::size_t colon = token.find(':');
    const std::size_t at = inKeyPart ? colon / 2 : colon + 1 + (token.size() - colon - 1) / 2;
    // 'A' becomes 'B' and anything else becomes 'A', so the character always changes.
    token[at] = token[at] == 'A' ? 'B' : 'A';
    return token;
}

}  // namespace

// Pages are counted from 1 and hold 24 cards each, and every page, even one past the end, reports
// the full total in count.
TEST(ApiService, PagesHold24CardsCountedFromOneWithTheTotalInCount) {
    const auto first = readCardsReply(site().get("cards/all/all-time/by-date/1")->body);
    EXPECT_EQ(first.count, demosite::kCatalogueSize);
    EXPECT_EQ(first.cards.size(), 24u);
    const auto second = readCardsReply(site().get("cards/all/all-time/by-date/2")->body);
    EXPECT_EQ(second.cards.size(), 24u);
    const std::vector<int> firstIds = first.ids();
    for (int id : second.ids()) EXPECT_EQ(std::count(firstIds.begin(), firstIds.end(), id), 0);

    // Rounds up: with 100 cards, (100+23)/24 = 5 pages, and the last page holds 100 - 4*24 = 4
    // cards.
    const int lastPage = (demosite::kCatalogueSize + 23) / 24;
    const auto last = readCardsReply(site().get("cards/all/all-time/by-date/" + std::to_string(lastPage))->body);
    EXPECT_EQ(last.count, demosite::kCatalogueSize);
    EXPECT_EQ(static_cast<int>(last.cards.size()), demosite::kCatalogueSize - (lastPage - 1) * 24);
    const auto beyond =
        readCardsReply(site().get("cards/all/all-time/by-date/" + std::to_string(lastPage + 1))->body);
    EXPECT_EQ(beyond.count, demosite::kCatalogueSize);
    EXPECT_TRUE(beyond.cards.empty());

    // Every card links its post, page and picture on this site.
    const auto& card = first.cards.front();
    // Image links are the site URL followed by images/<id>.png.
    EXPECT_EQ(card.image, site().site().siteUrl() + "images/" + std::to_string(card.id) + ".png");
}

TEST(ApiService, SortsTimePeriodsAndFiltersSelectAndOrderTheRightCards) {
    using Keep = std::function<bool(const CatalogueCard&)>;
    using Before = std::function<bool(const CatalogueCard&, const CatalogueCard&)>;
    // These filters and orderings restate the site's rules, so the test can check the exact
    // sequence of ids each route returns and not only which cards it includes.
    const Keep all = [](const CatalogueCard&) { return true; };
    auto within = [](int days) -> Keep {
        // Inclusive bound: a card exactly days*kDay seconds old still counts. The month row uses
        // 30 days.
        return [days](const CatalogueCard& c) { return c.ageSeconds <= days * kDay; };
    };
    // Youngest first; cards of equal age go higher id first.
    const Before newest = [](const CatalogueCard& a, const CatalogueCard& b) {
        return a.ageSeconds != b.ageSeconds ? a.ageSeconds < b.ageSeconds : a.id > b.id;
    };
    // Highest vantled count first; equal counts go higher id first.
    const Before mostViewed = [](const CatalogueCard& a, const CatalogueCard& b) {
        return a.vantled != b.vantled ? a.vantled > b.vantled : a.id > b.id;
    };
    // Ascending randomKey, with ties broken by lower id, so the "random" order is fixed by the
    // seed and can be predicted.
    const Before shuffled = [](const CatalogueCard& a, const CatalogueCard& b) {
        return a.randomKey != b.randomKey ? a.randomKey < b.randomKey : a.id < b.id;
    };
    struct Row {
        const char* name;
        std::string route;
        std::string query;
        Keep keep;
        Before before;
    };
    // Query values are percent-encoded (%2C is a comma, %20 a space), and the parameter names are
    // the site's own as written, including term_included beside terms_excluded.
    const std::vector<Row> rows{
        {"all time, newest first", "cards/all/all-time/by-date", "", all, newest},
        {"last day", "cards/all/last-day/by-date", "", within(1), newest},
        {"last week", "cards/all/last-week/by-date", "", within(7), newest},
        {"last month", "cards/all/last-month/by-date", "", within(30), newest},
        {"most vantled of the month", "cards/all/last-month/by-vantled", "", within(30), mostViewed},
        {"most vantled of all time", "cards/all/all-time/by-vantled", "", all, mostViewed},
        {"random", "cards/all/all-time/random", "", all, shuffled},
        {"one category", "cards/all/all-time/by-date", "cats_included=Night",
         [](const CatalogueCard& c) { return inCategory(c, {"night"}); }, newest},
        {"two categories", "cards/all/all-time/by-date", "cats_included=Food%2CStreet",
         [](const CatalogueCard& c) { return inCategory(c, {"food", "street"}); }, newest},
        {"one submitter", "cards/all/all-time/by-date", "authors=ann",
         [](const CatalogueCard& c) { return c.author == "ann"; }, newest},
        {"two submitters", "cards/all/all-time/by-vantled", "authors=ann%2C%20Greta%20Lind",
         [](const CatalogueCard& c) { return c.author == "ann" || c.author == "Greta Lind"; }, mostViewed},
        {"words to include", "cards/all/all-time/by-date", "term_included=Amber",
         [](const CatalogueCard& c) { return mentions(c, "amber"); }, newest},
        {"words to exclude", "cards/all/all-time/by-date", "terms_excluded=harbour%2C%20bridge",
         [](const CatalogueCard& c) { return !mentions(c, "harbour") && !mentions(c, "bridge"); }, newest},
        {"include, exclude and a category", "cards/all/all-time/random",
         "term_included=quiet&terms_excluded=bridge&cats_included=Animals%2CNight%2CFood",
         [](const CatalogueCard& c) {
             return mentions(c, "quiet") && !mentions(c, "bridge") && inCategory(c, {"animals", "night", "food"});
         },
         shuffled},
    };
    // Every row must yield a different sequence, so a route that ignored its period, sort or
    // filter and returned another row's list would be caught.
    std::set<std::vector<int>> distinct;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<CatalogueCard> expected;
        std::copy_if(catalogue().begin(), catalogue().end(), std::back_inserter(expected), row.keep);
        std::sort(expected.begin(), expected.end(), row.before);
        std::vector<int> expectedIds;
        for (const auto& card : expected) expectedIds.push_back(card.id);
        // An empty expectation would let a route that returns nothing pass, so each row must
        // select at least one card.
        ASSERT_FALSE(expectedIds.empty());
        const std::vector<int> ids = allIds(row.route, row.query);
        EXPECT_EQ(ids, expectedIds);
        distinct.insert(ids);
    }
    EXPECT_EQ(distinct.size(), rows.size());
}

// Favourite counts must not rise from one card to the next; equal counts go higher id first.
TEST(ApiService, MostFavoritedOrdersByTheCountsItReports) {
    const auto cards = allCards("cards/all/all-time/by-favorited");
    ASSERT_EQ(static_cast<int>(cards.size()), demosite::kCatalogueSize);
    for (std::size_t i = 1; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(cards[i - 1].favorited, cards[i].favorited);
        if (cards[i - 1].favorited == cards[i].favorited) {
            EXPECT_GT(cards[i - 1].id, cards[i].id);
        }
    }
    // A new favourite counts at once.
    const Credentials fan = site().registerUser("fan");
    // The last card has the lowest count; one new favourite from a fresh user must show up
    // immediately as that count plus one.
    const auto& lowest = cards.back();
    ASSERT_EQ(firstText(site().post("card/" + std::to_string(lowest.id) + "/favorite", {{"favorited", "1"}}, &fan)->body,
                        "success"),
              "1");
    const auto again = allCards("cards/all/all-time/by-favorited");
    const auto now = std::find_if(again.begin(), again.end(), [&](const auto& c) { return c.id == lowest.id; });
    ASSERT_NE(now, again.end());
    EXPECT_EQ(now->favorited, lowest.favorited + 1);
}

// Sorting by date added puts the newest favourite first, so 12, 40, 7 added in that order come
// back as 7, 40, 12.
TEST(ApiService, FavouritesNotesAndTagsRoundTripPerUser) {
    const Credentials ann = site().registerUser("ann-");
    const Credentials bob = site().registerUser("bob-");
    const auto favourite = [&](const Credentials& who, int id, const char* flag) {
        return firstText(site().post("card/" + std::to_string(id) + "/favorite", {{"favorited", flag}}, &who)->body,
                         "success");
    };
    ASSERT_EQ(favourite(ann, 12, "1"), "1");
    ASSERT_EQ(favourite(ann, 40, "1"), "1");
    ASSERT_EQ(favourite(ann, 7, "1"), "1");

    // Line breaks, a CRLF, angle brackets and an ampersand must all come back from the reply
    // format unchanged.
    const std::string notes = "first line\n  second <line> & more\r\nthird";
    EXPECT_EQ(firstText(site().post("card/40/notes_tags", {{"notes", notes}}, &ann)->body, "success"), "1");
    EXPECT_EQ(firstText(site().post("card/40/notes_tags", {{"tags", "Blue, sky"}}, &ann)->body, "success"), "1");
    EXPECT_EQ(firstText(site().post("card/7/notes_tags", {{"tags", "sky"}}, &ann)->body, "success"), "1");
    // Notes on a card that is not a favourite are refused, not stored.
    const auto notFavourite = site().post("card/13/notes_tags", {{"notes", "x"}}, &ann);
    // A refusal still answers 200; the failure is carried by success 0 and a message.
    EXPECT_EQ(notFavourite->status, 200);
    EXPECT_EQ(firstText(notFavourite->body, "success"), "0");
    EXPECT_FALSE(firstText(notFavourite->body, "message").empty());

    // Newest favourite first when sorted by the date it was added.
    EXPECT_EQ(allIds("cards/favorites/all-time/date-added", "", &ann), (std::vector<int>{7, 40, 12}));
    const auto page = readCardsReply(site().get("cards/favorites/all-time/date-added/1", &ann)->body);
    ASSERT_NE(page.favorite(40), nullptr);
    EXPECT_EQ(page.favorite(40)->notes, notes);
    EXPECT_EQ(page.favorite(40)->tags, "Blue, sky");
    // Tags come back lowered, split at commas and without repeats: "Blue, sky" on card 40 and
    // "sky" on card 7 give blue and sky.
    EXPECT_EQ(itemsOf(site().get("user_tags", &ann)->body, "tags"), (std::vector<std::string>{"blue", "sky"}));
    EXPECT_EQ(allIds("cards/all/all-time/by-date", "user_tags=blue", &ann), (std::vector<int>{40}));

    std::set<std::string> categories;
    // Card id n sits at catalogue index n-1. The set sorts and removes repeats, which is the order
    // the expected list takes.
    for (int id : {12, 40, 7})
        for (const auto& c : catalogue()[static_cast<std::size_t>(id - 1)].categories) categories.insert(c);
    EXPECT_EQ(itemsOf(site().get("user_categories", &ann)->body, "categories"),
              std::vector<std::string>(categories.begin(), categories.end()));

    // Another user sees none of it.
    EXPECT_TRUE(readCardsReply(site().get("cards/all/all-time/by-date/1", &bob)->body).favorites.empty());
    EXPECT_EQ(readCardsReply(site().get("cards/favorites/all-time/by-date/1", &bob)->body).count, 0);
    EXPECT_TRUE(itemsOf(site().get("user_tags", &bob)->body, "tags").empty());
    // A page of all cards tells the user which of them are favourites.
    std::string title = catalogue()[39].title;
    // Each word of card 40's title becomes one comma-separated term, narrowing the result to at
    // most one page that must include card 40 with its favourite mark.
    std::replace(title.begin(), title.end(), ' ', ',');
    const auto all = readCardsReply(site().get("cards/all/all-time/by-date/1?term_included=" + title, &ann)->body);
    ASSERT_LE(all.count, 24);
    ASSERT_NE(all.favorite(40), nullptr);

    // Removing a favourite drops its notes and tags.
    ASSERT_EQ(favourite(ann, 40, "0"), "1");
    // Card 40 is gone from the list; the re-add below checks that its notes and tags did not
    // survive the removal.
    EXPECT_EQ(allIds("cards/favorites/all-time/date-added", "", &ann), (std::vector<int>{7, 12}));
    ASSERT_EQ(favourite(ann, 40, "1"), "1");
    const auto readded = readCardsReply(site().get("cards/favorites/all-time/date-added/1", &ann)->body);
    ASSERT_NE(readded.favorite(40), nullptr);
    EXPECT_EQ(readded.favorite(40)->notes, "");
    // Only card 7's "sky" remains, so "blue" disappeared along with card 40's tags.
    EXPECT_EQ(itemsOf(site().get("user_tags", &ann)->body, "tags"), (std::vector<std::string>{"sky"}));
}

// The site echoes the last request it opened: the target, the decoded parameters, the Accept
// header, the opened user name and password, and the sealed path together with whether it matched.
TEST(ApiService, SealedHeaderOpensToUserPasswordAndTheExactPath) {
    const Credentials& demo = RunningDemoSite::demoAccount();
    const auto profile = site().get("profile", &demo);
    ASSERT_EQ(profile->status, 200) << profile->body;
    EXPECT_EQ(firstText(profile->body, "username"), "demo");

    // The site must decode the escapes in authors back to "ann, Bram Oduya".
    const std::string path = "cards/favorites/last-month/by-date/1?authors=ann%2C%20Bram%20Oduya&cats_included=Night";
    ASSERT_EQ(site().get(path, &demo)->status, 200);
    const auto seen = site().getSite("/_demo/last-request");
    ASSERT_EQ(seen->status, 200);
    const std::string& json = seen->body;
    EXPECT_NE(json.find("\"target\": \"/api/" + path + "\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"authors\": \"ann, Bram Oduya\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"Accept\": \"application/xml\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"username\": \"demo\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"password\": \"demo\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"path\": \"/" + path + "\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"pathMatches\": true"), std::string::npos) << json;

    // A client whose base URL lacks the final slash seals "//" and the path.
    httplib::Headers doubled{{"X-QUINDARA-AUTHENTICATION", sealForSite(site().publicKeyPem(), "demo\ndemo\n//profile")}};
    // The sealed text is user, password and path on separate lines, and a path sealed with a
    // leading "//" is accepted as well.
    EXPECT_EQ(site().get("profile", nullptr, doubled)->status, 200);
}

// Every row is a header the site cannot accept, and each must give 401 with success 0 and a
// message.
TEST(ApiService, MissingTamperedOrForeignHeadersAreRefusedClearly) {
    const std::string& pem = site().publicKeyPem();
    const std::string good = authenticationHeader(pem, "demo", "demo", "profile");
    struct Row {
        const char* name;
        std::optional<std::string> header;
    };
    const std::vector<Row> rows{
        {"missing", std::nullopt},
        {"not a token", std::string("hello")},
        {"not base64", std::string("!!!!:????")},
        {"session key altered", tampered(good, true)},
        {"sealed text altered", tampered(good, false)},
        {"sealed for another call", authenticationHeader(pem, "demo", "demo", "submissions")},
        {"wrong password", authenticationHeader(pem, "demo", "not-demo", "profile")},
        {"unknown user", authenticationHeader(pem, "nobody", "demo", "profile")},
        {"no path line", sealForSite(pem, "demo\ndemo")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        httplib::Headers headers;
        if (row.header) headers.emplace("X-QUINDARA-AUTHENTICATION", *row.header);
        const auto result = site().get("profile", nullptr, headers);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 401);
        EXPECT_EQ(firstText(result->body, "success"), "0");
        EXPECT_FALSE(firstText(result->body, "message").empty());
    }
    // A failing header is refused on open calls too, and the site keeps serving.
    httplib::Headers stale{{"X-QUINDARA-AUTHENTICATION", authenticationHeader(pem, "demo", "old", "categories")}};
    // A bad header is refused even on "categories", which answers 200 with no header at all.
    EXPECT_EQ(site().get("categories", nullptr, stale)->status, 401);
    EXPECT_EQ(site().get("categories")->status, 200);
}

// A readable header with a wrong password gives 200 with valid_login 0; only a missing or
// unreadable header gives 401.
TEST(ApiService, CredentialTestAnswersValidityAndRefusesUnreadableHeaders) {
    const std::string& pem = site().publicKeyPem();
    auto test = [&](std::optional<std::string> header) {
        httplib::Headers headers;
        if (header) headers.emplace("X-QUINDARA-AUTHENTICATION", *header);
        return site().get("test_login", nullptr, headers);
    };
    const auto valid = test(authenticationHeader(pem, "demo", "demo", "test_login"));
    EXPECT_EQ(valid->status, 200);
    EXPECT_EQ(firstText(valid->body, "valid_login"), "1");
    const auto wrong = test(authenticationHeader(pem, "demo", "wrong", "test_login"));
    EXPECT_EQ(wrong->status, 200);
    EXPECT_EQ(firstText(wrong->body, "valid_login"), "0");
    EXPECT_EQ(test(std::nullopt)->status, 401);
    EXPECT_EQ(test(tampered(authenticationHeader(pem, "demo", "demo", "test_login"), true))->status, 401);
}

// Each of these needs a login without a header, including the open card list when it filters by
// user_tags, and the favourite POST does too.
TEST(ApiService, CallsForAUserNeedALogin) {
    for (const char* path : {"profile", "user_tags", "user_categories", "saved_pages", "homepage", "submissions",
                             "cards/favorites/all-time/by-date/1", "cards/all/all-time/by-date/1?user_tags=blue"}) {
        SCOPED_TRACE(path);
        const auto result = site().get(path);
        EXPECT_EQ(result->status, 401);
        EXPECT_EQ(firstText(result->body, "success"), "0");
    }
    EXPECT_EQ(site().post("card/3/favorite", {{"favorited", "1"}})->status, 401);
}

TEST(ApiService, MalformedRequestsAreRefusedWithAReason) {
    const Credentials& demo = RunningDemoSite::demoAccount();
    struct Row {
        const char* name;
        const char* method;
        std::string path;
        int status;
    };
    const std::vector<Row> rows{
        {"unknown source", "GET", "cards/everything/all-time/by-date/1", 400},
        {"unknown period", "GET", "cards/all/last-year/by-date/1", 400},
        {"unknown sort", "GET", "cards/all/all-time/by-colour/1", 400},
        {"sort by date added outside favourites", "GET", "cards/all/all-time/date-added/1", 400},
        {"page 0", "GET", "cards/all/all-time/by-date/0", 400},
        {"page not a number", "GET", "cards/all/all-time/by-date/one", 400},
        {"negative page", "GET", "cards/all/all-time/by-date/-1", 400},
        {"unknown parameter", "GET", "cards/all/all-time/by-date/1?colour=red", 400},
        {"repeated parameter", "GET", "cards/all/all-time/by-date/1?authors=a&authors=b", 400},
        {"broken escape", "GET", "cards/all/all-time/by-date/1?authors=%zz", 400},
        {"not UTF-8", "GET", "cards/all/all-time/by-date/1?authors=%ff", 400},
        {"parameter on a call without any", "GET", "categories?x=1", 400},
        {"card id not a number", "POST", "card/abc/favorite", 400},
        {"unknown card", "POST", "card/99999/favorite", 404},
        {"unknown call", "GET", "everything", 404},
        {"wrong method", "DELETE", "categories", 405},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string method = row.method;
        // GET and POST go through their own helpers, with POST sending favorited=1; every other
        // method is sent through remove, which the last row uses for its DELETE.
        const auto result = method == "GET"    ? site().get(row.path, &demo)
                            : method == "POST" ? site().post(row.path, {{"favorited", "1"}}, &demo)
                                               : site().remove(row.path, &demo);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, row.status) << result->body;
        EXPECT_EQ(firstText(result->body, "success"), "0");
        EXPECT_FALSE(firstText(result->body, "message").empty());
    }
    // A favorited value other than those the site accepts, or no value at all, is refused with
    // 400.
    EXPECT_EQ(site().post("card/3/favorite", {{"favorited", "maybe"}}, &demo)->status, 400);
    EXPECT_EQ(site().post("card/3/favorite", {}, &demo)->status, 400);
}

TEST(ApiService, SavedPagesAndTheHomepageRoundTrip) {
    const Credentials cleo = site().registerUser("cleo-");
    const Credentials dan = site().registerUser("dan-");
    // The search is a JSON text, and the reply must echo it byte for byte.
    const std::string search = R"({"cats_included":["Food"],"sort":"by-favorited","time_period":"last-day"})";
    const auto created = site().post("saved_pages", {{"search_params", search}, {"title", "Fresh food"}}, &cleo);
    ASSERT_EQ(created->status, 200) << created->body;
    EXPECT_EQ(allTexts(created->body, "page_name"), (std::vector<std::string>{"Fresh food"}));
    EXPECT_EQ(firstText(created->body, "search_params"), search);
    const std::string id = firstText(created->body, "id");
    site().post("saved_pages", {{"search_params", "{}"}, {"title", "Everything"}}, &cleo);

    // No homepage has been chosen yet, so the reply lists no items.
    EXPECT_EQ(allTexts(site().get("homepage", &cleo)->body, "item").size(), 0u);
    EXPECT_EQ(firstText(site().post("homepage", {{"page_id", id}}, &cleo)->body, "success"), "1");
    const auto home = site().get("homepage", &cleo);
    EXPECT_EQ(allTexts(home->body, "page_name"), (std::vector<std::string>{"Fresh food"}));
    EXPECT_EQ(firstText(home->body, "homepage"), "1");

    EXPECT_EQ(firstText(site().post("saved_page/" + id, {{"title", "Food of the day"}}, &cleo)->body, "success"), "1");
    const auto list = site().get("saved_pages", &cleo)->body;
    // The list keeps creation order after the rename, and the homepage flag is 1 only for the
    // chosen page.
    EXPECT_EQ(allTexts(list, "page_name"), (std::vector<std::string>{"Food of the day", "Everything"}));
    EXPECT_EQ(allTexts(list, "homepage"), (std::vector<std::string>{"1", "0"}));

    // Another user can neither see nor touch the page.
    EXPECT_TRUE(allTexts(site().get("saved_pages", &dan)->body, "item").empty());
    // Another user's page answers 404, not 403, whether renamed, removed or chosen as a homepage.
    EXPECT_EQ(site().post("saved_page/" + id, {{"title", "mine"}}, &dan)->status, 404);
    EXPECT_EQ(site().remove("saved_page/" + id, &dan)->status, 404);
    EXPECT_EQ(site().post("homepage", {{"page_id", id}}, &dan)->status, 404);

    // A search that is not JSON, or a title made only of spaces, is refused.
    EXPECT_EQ(site().post("saved_pages", {{"search_params", "not json"}, {"title", "x"}}, &cleo)->status, 400);
    EXPECT_EQ(site().post("saved_pages", {{"search_params", "{}"}, {"title", "  "}}, &cleo)->status, 400);

    EXPECT_EQ(firstText(site().remove("homepage", &cleo)->body, "success"), "1");
    EXPECT_TRUE(allTexts(site().get("homepage", &cleo)->body, "item").empty());
    EXPECT_EQ(firstText(site().remove("saved_page/" + id, &cleo)->body, "success"), "1");
    EXPECT_EQ(allTexts(site().get("saved_pages", &cleo)->body, "page_name"), (std::vector<std::string>{"Everything"}));
}

TEST(ApiService, ProfileUpdatesFlagsEmailAndSealedPassword) {
    Credentials eve = site().registerUser("eve-");
    const auto before = site().get("profile", &eve);
    EXPECT_EQ(firstText(before->body, "email"), eve.username + "@example.com");
    EXPECT_EQ(firstText(before->body, "email_me"), "0");

    const auto updated = site().post("profile",
                                     {{"public_favorites", "1"},
                                      {"email_me", "1"},
                                      {"email", "eve.new@example.com"},
                                      {"password", sealForSite(site().publicKeyPem(), "a new secret")}},
                                     &eve);
    // The new password is sealed with the site's key before being sent; the next lines check that
    // it took effect.
    ASSERT_EQ(firstText(updated->body, "success"), "1") << updated->body;
    EXPECT_EQ(site().get("profile", &eve)->status, 401);  // the old password no longer opens the account
    // From here the requests are sealed with the new password.
    eve.password = "a new secret";
    const auto after = site().get("profile", &eve);
    EXPECT_EQ(firstText(after->body, "email"), "eve.new@example.com");
    EXPECT_EQ(firstText(after->body, "email_me"), "1");
    EXPECT_EQ(firstText(after->body, "public_favorites"), "1");

    // The address already belongs to the demo account, so the update is refused with success 0.
    const auto taken = site().post("profile", {{"public_favorites", "1"}, {"email_me", "1"}, {"email", "demo@demo.invalid"}}, &eve);
    EXPECT_EQ(firstText(taken->body, "success"), "0");
    // Leaving out email_me, or sending a password that is not sealed, makes the request malformed
    // and gives 400.
    EXPECT_EQ(site().post("profile", {{"public_favorites", "1"}}, &eve)->status, 400);
    EXPECT_EQ(site().post("profile", {{"public_favorites", "1"}, {"email_me", "0"}, {"password", "not sealed"}}, &eve)->status,
              400);
}

TEST(ApiService, RegistrationRefusesTakenNamesAndUnsealedPasswords) {
    const std::string& pem = site().publicKeyPem();
    const auto taken = site().post("register", {{"username", "demo"}, {"email", "other@example.com"},
                                                {"password", sealForSite(pem, "x")}});
    // A taken name is a refusal inside a 200 reply, whereas an unsealed password or a missing
    // email gives 400.
    EXPECT_EQ(taken->status, 200);
    EXPECT_EQ(firstText(taken->body, "success"), "0");
    EXPECT_FALSE(firstText(taken->body, "message").empty());
    const auto badName = site().post("register", {{"username", "two words"}, {"email", "w@example.com"},
                                                  {"password", sealForSite(pem, "x")}});
    EXPECT_EQ(firstText(badName->body, "success"), "0");
    EXPECT_EQ(site().post("register", {{"username", "plain"}, {"email", "p@example.com"}, {"password", "x"}})->status, 400);
    EXPECT_EQ(site().post("register", {{"username", "nomail"}, {"password", sealForSite(pem, "x")}})->status, 400);

    // The sealed password is what the site opened, as the test endpoint shows.
    const auto fresh = site().post("register", {{"username", "frank"}, {"email", "frank@example.com"},
                                                {"password", sealForSite(pem, "frank's pass")}});
    EXPECT_EQ(firstText(fresh->body, "success"), "1");
    // The echo of the last request shows that the site opened the sealed password to the same
    // text.
    EXPECT_NE(site().getSite("/_demo/last-request")->body.find("\"password\": \"frank's pass\""), std::string::npos);
    const Credentials frank{"frank", "frank's pass"};
    EXPECT_EQ(site().get("profile", &frank)->status, 200);
}

// Only the demo account's registered address succeeds; an unknown address gets 200 with success 0
// and a message.
TEST(ApiService, PasswordReminderKnowsOnlyRegisteredAddresses) {
    const auto known = site().post("forgot_password", {{"email", "demo@demo.invalid"}});
    EXPECT_EQ(firstText(known->body, "success"), "1");
    const auto unknown = site().post("forgot_password", {{"email", "nobody@example.com"}});
    EXPECT_EQ(unknown->status, 200);
    EXPECT_EQ(firstText(unknown->body, "success"), "0");
    EXPECT_FALSE(firstText(unknown->body, "message").empty());
}

TEST(ApiService, SubmissionsListEachOutcome) {
    const auto reply = site().get("submissions", &RunningDemoSite::demoAccount());
    ASSERT_EQ(reply->status, 200);
    // The demo account's submissions: two accepted, two pending and one rejected, with two
    // published dates and one feedback text among them.
    EXPECT_EQ(itemsOf(reply->body, "accepted").size(), 2u);
    EXPECT_EQ(itemsOf(reply->body, "pending").size(), 2u);
    EXPECT_EQ(itemsOf(reply->body, "rejected").size(), 1u);
    EXPECT_EQ(allTexts(reply->body, "published_date").size(), 2u);
    EXPECT_EQ(allTexts(reply->body, "feedback").size(), 1u);

    const Credentials newcomer = site().registerUser("new-");
    const auto empty = site().get("submissions", &newcomer);
    // A new user's reply still holds one posts element, with no items in it.
    EXPECT_EQ(allTexts(empty->body, "posts").size(), 1u);
    EXPECT_TRUE(allTexts(empty->body, "item").empty());
}
