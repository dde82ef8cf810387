/*
 * Runs QDQuindaraAPIClient end to end against the demo site shared by the test program. Each test
 * starts a call with a CallOutcome's success and failure blocks, then waits until exactly one
 * block has run on the main thread. It then asks the site for its record of the last request and
 * compares method, path, parameters, Accept header and the opened authentication header with what
 * the call should send. Replies are checked against the same data read directly from the site, so
 * the tests hold for whatever cards and accounts the site serves.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "common/QDCardListDescription.h"
#include "common/QDEncrypter.h"
#include "common/QDError.h"
#include "common/QDFavoritesManager.h"
#include "common/QDQueryParameter.h"
#include "common/QDQuindaraAPIClient.h"
#include "common/QDRequestSerializer.h"
#include "networking/http/NetkitErrors.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "tests/common/ClientCallOutcome.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "tests/support/LoadsInFlight.h"

namespace {

using Parameters = std::map<std::string, std::string>;

// The one running site, which every test and helper shares.
RunningDemoSite& site() { return RunningDemoSite::shared(); }

// The value of a header the site received, whatever the case of its name.
std::optional<std::string> header(const nlohmann::json& record, const std::string& name) {
    // Names are compared with the platform's case-insensitive compare, so Accept and accept both
    // match; the first match wins.
    for (const auto& [field, value] : record["headers"].items())
        if (NSString::caseInsensitiveCompare(field, name) == NSOrderedSame) return value.get<std::string>();
    return std::nullopt;
}

Parameters parameters(const nlohmann::json& object) {
    Parameters result;
    // Turns a JSON object of names and strings into a map, so a whole set of parameters compares
    // in one assertion; a non-string value makes get throw.
    for (const auto& [name, value] : object.items()) result[name] = value.get<std::string>();
    return result;
}

}  // namespace

// The client end to end against the demo site started by the test program:
// what the site sees of every call, and what the client makes of the replies.
class QDQuindaraAPIClientDemoSite : public ::testing::Test {
protected:
    // The shared encrypter is reset and then set up with the site's public key before the client
    // is built, so passwords are sealed with that key and no earlier test's instance carries over.
    void SetUp() override {
        QDEncrypter::resetSharedInstanceForTesting();
        QDEncrypter::sharedInstanceWithPublicKeyPath(site().site().bundleFolder() + "/public.pem");
        client_ = std::make_shared<QDQuindaraAPIClient>(NSURL::URLWithString(site().site().apiUrl()));
    }
    void TearDown() override {
        // A call's blocks may run before its connection has ended on the network thread.
        EXPECT_TRUE(spinMainRunLoopUntilLoadsEnd()) << "loads still on their way";
        QDEncrypter::resetSharedInstanceForTesting();
    }

    // Sets the credentials that every later call of this client signs with, until they are changed
    // again.
    void logIn(const Credentials& who) { client_->setUsername(who.username, who.password); }

    template <typename Outcome>
    void wait(const std::shared_ptr<Outcome>& outcome) {
        // These assertions are fatal only within this helper: a failed wait returns from wait(),
        // and the calling test goes on to its own checks.
        ASSERT_TRUE(outcome->wait(client_->successCallbackQueue()));
        ASSERT_TRUE(outcome->endedInOneBlockOnTheMainThread());
    }

    // The record of the request the site saw last.
    static nlohmann::json lastRequest() {
        // Returns an empty JSON value when the site gives no record.
        auto seen = site().getSite("/_demo/last-request");
        EXPECT_TRUE(seen && seen->status == 200);
        return seen ? nlohmann::json::parse(seen->body) : nlohmann::json();
    }

    // The site saw exactly this request: method, path under the API, the
    // parameters where the method puts them, "Accept: application/xml", and
    // an authentication header that opens to the user, the password and
    // "/" followed by the exact relative target.
    static nlohmann::json expectRequest(const std::string& method, const std::string& path,
                                        const Parameters& expected, const Credentials* who) {
        const auto record = lastRequest();
        EXPECT_EQ(record["method"], method);
        EXPECT_EQ(record["path"], "/api/" + path);
        // POST parameters must be in the form with an empty query; for every other method it is
        // the reverse.
        const bool inBody = method == "POST";
        EXPECT_EQ(parameters(record[inBody ? "form" : "query"]), expected);
        EXPECT_TRUE(record[inBody ? "query" : "form"].empty());
        EXPECT_EQ(header(record, "Accept"), "application/xml");
        const auto& auth = record["authentication"];
        EXPECT_EQ(auth["present"], who != nullptr);
        if (who) {
            EXPECT_EQ(auth["opened"], true);
            EXPECT_EQ(auth["username"], who->username);
            EXPECT_EQ(auth["password"], who->password);
            const std::string target = record["target"];
            // Strips "/api/" from the target the site received and prefixes "/": a target of
            // /api/cards/all/all-time/by-date/1 must be signed as /cards/all/all-time/by-date/1.
            EXPECT_EQ(auth["path"], "/" + target.substr(std::string("/api/").size()));
            EXPECT_EQ(auth["pathMatches"], true);
        }
        // Every request this helper accepts must also have been answered with status 200.
        EXPECT_EQ(record["status"], 200);
        return record;
    }

    std::shared_ptr<QDQuindaraAPIClient> client_;
};

TEST_F(QDQuindaraAPIClientDemoSite, CardPagesAreTheSitesCardsWithCountersAndFavourites) {
    const Credentials& demo = RunningDemoSite::demoAccount();
    logIn(demo);
    // The first category the site lists, so the filtered row asks for a category that exists
    // there.
    const std::string category = itemsOf(site().get("categories")->body, "categories").at(0);
    struct Row {
        const char* name;
        int source, period, sort, page;
        std::vector<QDQueryParameterPtr> query;
        std::string path;
        Parameters parameters;
    };
    // The rows map the numbers to paths: source 0 gives all and 1 gives favorites, period 3 gives
    // all-time, and sorts 1, 3, 0 and 2 give by-date, by-vantled, date-added and by-favorited. In
    // the filtered row only the later of two categories reaches cats_included, and the excluded
    // keywords arrive sorted as qqq, zzz.
    const std::array<Row, 4> rows{{
        {"latest of all cards", 0, 3, 1, 1, {}, "cards/all/all-time/by-date/1", {}},
        {"second page, most vantled", 0, 3, 3, 2, {}, "cards/all/all-time/by-vantled/2", {}},
        {"favourites by the date added", 1, 3, 0, 1, {}, "cards/favorites/all-time/date-added/1", {}},
        {"filtered, the later category wins",
         0,
         3,
         2,
         1,
         {std::make_shared<QDCategoryQueryParameter>(std::string("nothing-like-this")),
          std::make_shared<QDExcludeKeywordsQueryParameter>(std::string("zzz, qqq")),
          std::make_shared<QDCategoryQueryParameter>(category)},
         "cards/all/all-time/by-favorited/1",
         {{"cats_included", category}, {"terms_excluded", "qqq, zzz"}}},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto outcome = CallOutcome<std::vector<QDCardPtr>, int32_t>::make();
        client_->cardsFromSource(row.source, row.period, row.sort, row.query, row.page, outcome->success(),
                                 outcome->failure());
        wait(outcome);
        ASSERT_EQ(outcome->successes, 1) << (outcome->error ? outcome->error->description() : "");
        const auto record = expectRequest("GET", row.path, row.parameters, &demo);

        // The same target read independently from the site.
        const std::string target = record["target"];
        // substr(5) drops the leading /api/, so the site helper fetches the same page, relative to
        // the API, with the same account.
        const auto expected = readCardsReply(site().get(target.substr(5), &demo)->body);
        const auto& cards = outcome->result<0>();
        EXPECT_EQ(outcome->result<1>(), expected.count);
        ASSERT_EQ(cards.size(), expected.cards.size());
        // An empty page would let the per-card comparison pass without checking anything.
        ASSERT_FALSE(cards.empty());
        for (std::size_t i = 0; i < cards.size(); ++i) {
            const auto& card = *cards[i];
            const auto& want = expected.cards[i];
            EXPECT_EQ(card.cardId(), QDCardId(want.id));
            EXPECT_EQ(card.title(), want.title);
            EXPECT_EQ(card.author(), want.author);
            ASSERT_TRUE(card.image());
            EXPECT_EQ(card.image()->absoluteString(), want.image);
            EXPECT_EQ(int64_t(card.favoritedCount()), want.favorited);
            EXPECT_EQ(int64_t(card.vantledCount()), want.vantled);
            const auto* favorite = expected.favorite(want.id);
            // A card must count as favourited exactly when the independent read lists it among the
            // favourites, and then its notes and tags must match.
            EXPECT_EQ(card.isFavorited(), favorite != nullptr);
            if (favorite) {
                EXPECT_EQ(card.notes(), favorite->notes);
                EXPECT_EQ(card.tags(), favorite->tags);
            }
        }
        // The favourites row must really contain favourites, or the notes and tags checks above
        // would never run.
        if (row.source == 1) {
            EXPECT_FALSE(expected.favorites.empty());
        }
    }
}

TEST_F(QDQuindaraAPIClientDemoSite, ListsOfCategoriesAndTheUsersTagsAndCategories) {
    auto categories = CallOutcome<std::vector<std::string>>::make();
    client_->categoriesSuccess(categories->success(), categories->failure());
    wait(categories);
    // Categories need no login, so this request must carry no authentication; user tags and user
    // categories are fetched after logging in as the demo account.
    expectRequest("GET", "categories", {}, nullptr);
    EXPECT_EQ(categories->result<0>(), itemsOf(site().get("categories")->body, "categories"));
    EXPECT_FALSE(categories->result<0>().empty());

    const Credentials& demo = RunningDemoSite::demoAccount();
    logIn(demo);
    auto tags = CallOutcome<std::vector<std::string>>::make();
    client_->userTagsSuccess(tags->success(), tags->failure());
    wait(tags);
    expectRequest("GET", "user_tags", {}, &demo);
    EXPECT_EQ(tags->result<0>(), itemsOf(site().get("user_tags", &demo)->body, "tags"));
    EXPECT_FALSE(tags->result<0>().empty());

    auto userCategories = CallOutcome<std::vector<std::string>>::make();
    client_->userCategoriesSuccess(userCategories->success(), userCategories->failure());
    wait(userCategories);
    expectRequest("GET", "user_categories", {}, &demo);
    EXPECT_EQ(userCategories->result<0>(), itemsOf(site().get("user_categories", &demo)->body, "categories"));
}

TEST_F(QDQuindaraAPIClientDemoSite, FavouritesWithNotesAndTagsRoundTrip) {
    const Credentials fan = site().registerUser("client-fan-");
    logIn(fan);
    // A freshly registered user favourites the fourth card of the first page, so that user's
    // favourites page later holds exactly that card.
    const int id = readCardsReply(site().get("cards/all/all-time/by-date/1")->body).cards.at(3).id;
    const std::string cardPath = "card/" + std::to_string(id);

    auto favorite = CallOutcome<bool>::make();
    client_->setFavorite(true, QDCardId(id), favorite->success(), favorite->failure());
    wait(favorite);
    EXPECT_TRUE(favorite->result<0>());
    expectRequest("POST", cardPath + "/favorite", {{"favorited", "1"}}, &fan);

    // A line break, indentation, markup characters and a CR LF pair check that the notes survive
    // the form encoding and the XML reply unchanged.
    const std::string notes = "first line\n  second <line> & more\r\nthird";
    auto noted = CallOutcome<bool>::make();
    client_->setNotes(notes, QDCardId(id), noted->success(), noted->failure());
    wait(noted);
    EXPECT_TRUE(noted->result<0>());
    // Notes and tags go to the same path, and each request carries only the field being set.
    expectRequest("POST", cardPath + "/notes_tags", {{"notes", notes}}, &fan);

    auto tagged = CallOutcome<bool>::make();
    client_->setTags(std::string("Blue, sky"), QDCardId(id), tagged->success(), tagged->failure());
    wait(tagged);
    EXPECT_TRUE(tagged->result<0>());
    expectRequest("POST", cardPath + "/notes_tags", {{"tags", "Blue, sky"}}, &fan);

    // The favourites page brings the notes back exactly, line breaks and all.
    auto page = CallOutcome<std::vector<QDCardPtr>, int32_t>::make();
    client_->cardsFromSource(1, 3, 0, {}, 1, page->success(), page->failure());
    wait(page);
    ASSERT_EQ(page->result<0>().size(), 1u);
    const QDCard& card = *page->result<0>()[0];
    EXPECT_EQ(card.cardId(), QDCardId(id));
    EXPECT_TRUE(card.isFavorited());
    EXPECT_EQ(card.notes(), notes);
    EXPECT_EQ(card.tags(), "Blue, sky");

    // Notes on a card that is no favourite are refused: a NO, not a failure.
    const int other = readCardsReply(site().get("cards/all/all-time/by-date/1")->body).cards.at(4).id;
    auto refused = CallOutcome<bool>::make();
    client_->setNotes(std::string("x"), QDCardId(other), refused->success(), refused->failure());
    wait(refused);
    // The refusal must arrive exactly once, through the success block, with false.
    ASSERT_EQ(refused->successes, 1);
    EXPECT_FALSE(refused->result<0>());

    auto removed = CallOutcome<bool>::make();
    client_->setFavorite(false, QDCardId(id), removed->success(), removed->failure());
    wait(removed);
    EXPECT_TRUE(removed->result<0>());
    expectRequest("POST", cardPath + "/favorite", {{"favorited", "0"}}, &fan);
}

TEST_F(QDQuindaraAPIClientDemoSite, SavedPagesAndTheHomePageRoundTrip) {
    const Credentials saver = site().registerUser("client-saver-");
    logIn(saver);
    QDCardListDescription description;
    // Sort 2, time period 1, one category and a forced title go into the saved description.
    description.setSort(2);
    description.setTimePeriod(1);
    description.addQueryParameter(std::make_shared<QDCategoryQueryParameter>(std::string("Night")));
    description.setForcedTitle("night owls");

    auto created = CallOutcome<QDSavedPagePtr>::make();
    client_->createSavedPage(description, created->success(), created->failure());
    wait(created);
    ASSERT_EQ(created->successes, 1) << (created->error ? created->error->description() : "");
    // search_params must equal the description's own JSON, and the forced title is sent as the
    // title field.
    expectRequest("POST", "saved_pages", {{"search_params", description.toJsonString()}, {"title", "night owls"}},
                  &saver);
    const QDSavedPagePtr page = created->result<0>();
    ASSERT_TRUE(page->cardListDescription());
    // The returned page must carry an id above 0 and a description that keeps the title, the
    // period and the one parameter.
    EXPECT_GT(page->pageId(), 0u);
    EXPECT_EQ(page->cardListDescription()->forcedTitle(), "night owls");
    EXPECT_EQ(page->cardListDescription()->timePeriod(), 1);
    ASSERT_EQ(page->cardListDescription()->queryParameters().size(), 1u);
    const std::string pageId = std::to_string(page->pageId());

    auto home = CallOutcome<>::make();
    client_->makeHomepage(page, home->success(), home->failure());
    wait(home);
    EXPECT_EQ(home->successes, 1);
    expectRequest("POST", "homepage", {{"page_id", pageId}}, &saver);

    auto listed = CallOutcome<std::vector<QDSavedPagePtr>, QDSavedPagePtr>::make();
    client_->savedPagesSuccess(listed->success(), listed->failure());
    wait(listed);
    expectRequest("GET", "saved_pages", {}, &saver);
    ASSERT_EQ(listed->result<0>().size(), 1u);
    // The second result is the homepage, which must be the page just set as homepage.
    ASSERT_TRUE(listed->result<1>());
    EXPECT_EQ(listed->result<1>()->pageId(), page->pageId());

    auto fetched = CallOutcome<QDSavedPagePtr>::make();
    client_->homepageSuccess(fetched->success(), fetched->failure());
    wait(fetched);
    expectRequest("GET", "homepage", {}, &saver);
    EXPECT_EQ(fetched->result<0>()->pageId(), page->pageId());

    auto renamed = CallOutcome<>::make();
    client_->updateTitle("early birds", *page, renamed->success(), renamed->failure());
    wait(renamed);
    EXPECT_EQ(renamed->successes, 1);
    expectRequest("POST", "saved_page/" + pageId, {{"title", "early birds"}}, &saver);

    auto cleared = CallOutcome<>::make();
    // A null page clears the homepage with a DELETE instead of a POST.
    client_->makeHomepage(nullptr, cleared->success(), cleared->failure());
    wait(cleared);
    EXPECT_EQ(cleared->successes, 1);
    expectRequest("DELETE", "homepage", {}, &saver);

    auto none = CallOutcome<QDSavedPagePtr>::make();
    client_->homepageSuccess(none->success(), none->failure());
    wait(none);
    ASSERT_TRUE(none->error);
    // With no homepage set, the fetch fails with this error domain instead of succeeding with
    // null.
    EXPECT_EQ(none->error->domain(), "didn't get 1 result");

    auto deleted = CallOutcome<>::make();
    client_->deleteSavedPage(*page, deleted->success(), deleted->failure());
    wait(deleted);
    EXPECT_EQ(deleted->successes, 1);
    expectRequest("DELETE", "saved_page/" + pageId, {}, &saver);

    auto empty = CallOutcome<std::vector<QDSavedPagePtr>, QDSavedPagePtr>::make();
    client_->savedPagesSuccess(empty->success(), empty->failure());
    wait(empty);
    EXPECT_TRUE(empty->result<0>().empty());
    // After the deletion the list is empty and no homepage is reported.
    EXPECT_EQ(empty->result<1>(), nullptr);
}

TEST_F(QDQuindaraAPIClientDemoSite, ARefusedLoginIsANoAndTheTestIsSealedAgainstTheResolvedBase) {
    const Credentials& demo = RunningDemoSite::demoAccount();
    struct Row {
        const char* name;
        Credentials candidate;
        bool valid;
    };
    const std::array<Row, 3> rows{{
        {"the demo account", demo, true},
        {"a wrong password", {demo.username, "not-the-password"}, false},
        {"an unknown user", {"nobody-by-this-name", "pw"}, false},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto outcome = CallOutcome<bool>::make();
        client_->testUsername(row.candidate.username, row.candidate.password, outcome->success(),
                              outcome->failure());
        wait(outcome);
        ASSERT_EQ(outcome->successes, 1);
        // A wrong password or an unknown user must come back through the success block with false,
        // not as a failure.
        EXPECT_EQ(outcome->result<0>(), row.valid);
        const auto record = lastRequest();
        EXPECT_EQ(record["method"], "GET");
        EXPECT_EQ(record["target"], "/api/test_login");
        // Unlike the other calls, the credential test must not ask for XML, and its authentication
        // header names the candidate, not the client's stored login.
        EXPECT_NE(header(record, "Accept"), "application/xml");
        EXPECT_EQ(record["authentication"]["username"], row.candidate.username);
        EXPECT_EQ(record["authentication"]["password"], row.candidate.password);
        EXPECT_EQ(record["authentication"]["path"], "/test_login");
    }

    // A base configured without its final "/": the shared serializer cuts
    // against the text as configured, the credential test against the base
    // the manager resolves with.
    std::string base = site().site().apiUrl();
    // Drops the final "/" from the site's API URL, which the test takes to end in one.
    base.pop_back();
    auto bare = std::make_shared<QDQuindaraAPIClient>(NSURL::URLWithString(base));
    bare->setUsername(demo.username, demo.password);
    auto tags = CallOutcome<std::vector<std::string>>::make();
    bare->userTagsSuccess(tags->success(), tags->failure());
    // This client is not client_, so the fixture's wait helper cannot be used and the outcome is
    // waited on directly.
    ASSERT_TRUE(tags->wait(bare->successCallbackQueue()));
    EXPECT_EQ(tags->successes, 1);
    // The ordinary call's signed path comes out as //user_tags, while the credential test below
    // still signs /test_login.
    EXPECT_EQ(lastRequest()["authentication"]["path"], "//user_tags");
    auto test = CallOutcome<bool>::make();
    bare->testUsername(demo.username, demo.password, test->success(), test->failure());
    ASSERT_TRUE(test->wait(bare->successCallbackQueue()));
    EXPECT_TRUE(test->result<0>());
    EXPECT_EQ(lastRequest()["authentication"]["path"], "/test_login");
}

TEST_F(QDQuindaraAPIClientDemoSite, RegistrationProfileAndPasswordReminder) {
    // Counts runs within the process, so each run of this test registers a name that no earlier
    // run has taken.
    static int serial = 0;
    const std::string name = "client-member-" + std::to_string(++serial);
    QDProfile joining;
    joining.setUsername(name);
    joining.setEmail(name + "@example.com");
    joining.setPassword("first pass");
    auto registered = CallOutcome<>::make();
    client_->registerProfile(joining, registered->success(), registered->failure());
    wait(registered);
    ASSERT_EQ(registered->successes, 1) << (registered->error ? registered->error->localizedDescription() : "");
    const auto record = lastRequest();
    EXPECT_EQ(record["path"], "/api/register");
    EXPECT_EQ(parameters(record["form"]).at("username"), name);
    EXPECT_EQ(parameters(record["form"]).at("email"), name + "@example.com");
    // The form's password is not the plain text; sealedFields, the site's opened view, must hold
    // exactly the password and nothing else.
    EXPECT_NE(parameters(record["form"]).at("password"), "first pass");
    EXPECT_EQ(parameters(record["sealedFields"]), (Parameters{{"password", "first pass"}}));
    // Registration is sent without authentication.
    EXPECT_EQ(record["authentication"]["present"], false);

    auto again = CallOutcome<>::make();
    client_->registerProfile(joining, again->success(), again->failure());
    wait(again);
    ASSERT_TRUE(again->error);
    EXPECT_EQ(again->error->domain(), QDErrorDomain);
    // A second registration of the same name fails in QDErrorDomain, with the site's wording as
    // the description.
    EXPECT_EQ(again->error->localizedDescription(), "that username is already taken.");

    const Credentials member{name, "first pass"};
    logIn(member);
    auto profile = CallOutcome<QDProfilePtr>::make();
    client_->getProfileSuccess(profile->success(), profile->failure());
    wait(profile);
    expectRequest("GET", "profile", {}, &member);
    ASSERT_EQ(profile->successes, 1);
    EXPECT_EQ(profile->result<0>()->username(), name);
    EXPECT_EQ(profile->result<0>()->email(), name + "@example.com");
    // A new account starts with emailMe off.
    EXPECT_FALSE(profile->result<0>()->emailMe());

    QDProfile change;
    change.setEmailMe(true);
    change.setPublicFavorites(true);
    change.setEmail(name + "@example.org");
    change.setPassword("second pass");
    auto updated = CallOutcome<>::make();
    client_->updateProfile(change, updated->success(), updated->failure());
    wait(updated);
    EXPECT_EQ(updated->successes, 1);
    const auto update = lastRequest();
    EXPECT_EQ(update["path"], "/api/profile");
    EXPECT_EQ(update["method"], "POST");
    auto form = parameters(update["form"]);
    EXPECT_EQ(form.at("public_favorites"), "1");
    EXPECT_EQ(form.at("email_me"), "1");
    EXPECT_EQ(form.at("email"), name + "@example.org");
    EXPECT_EQ(parameters(update["sealedFields"]), (Parameters{{"password", "second pass"}}));
    // The update is still signed with the old password, since the client logged in before the
    // change.
    EXPECT_EQ(update["authentication"]["password"], "first pass");

    auto valid = CallOutcome<bool>::make();
    client_->testUsername(name, "second pass", valid->success(), valid->failure());
    wait(valid);
    // The new password now passes the credential test.
    EXPECT_TRUE(valid->result<0>());

    // Flags only: an empty e-mail sends no e-mail field.
    const Credentials renewed{name, "second pass"};
    logIn(renewed);
    QDProfile flagsOnly;
    flagsOnly.setEmail("");
    auto quiet = CallOutcome<>::make();
    client_->updateProfile(flagsOnly, quiet->success(), quiet->failure());
    wait(quiet);
    EXPECT_EQ(quiet->successes, 1);
    // Only the two flags are sent, both 0 from an untouched profile; neither email nor password
    // appears.
    expectRequest("POST", "profile", {{"public_favorites", "0"}, {"email_me", "0"}}, &renewed);

    // Another account's address is refused by the site: a failure worded by the site.
    auto demoProfile = CallOutcome<QDProfilePtr>::make();
    logIn(RunningDemoSite::demoAccount());
    client_->getProfileSuccess(demoProfile->success(), demoProfile->failure());
    wait(demoProfile);
    const auto demoEmail = demoProfile->result<0>()->email();
    ASSERT_TRUE(demoEmail && !demoEmail->empty());
    logIn(renewed);
    QDProfile taken;
    // Giving the new account the demo account's address must fail with the site's wording.
    taken.setEmail(demoEmail);
    auto refused = CallOutcome<>::make();
    client_->updateProfile(taken, refused->success(), refused->failure());
    wait(refused);
    ASSERT_EQ(refused->failures, 1);
    EXPECT_EQ(refused->error->domain(), QDErrorDomain);
    EXPECT_EQ(refused->error->localizedDescription(), "that email address belongs to another account.");

    // The reminder knows registered addresses only; its refusal is worded by the site.
    client_->setUsername(std::nullopt, std::nullopt);
    auto reminded = CallOutcome<>::make();
    client_->forgotPassword(name + "@example.org", reminded->success(), reminded->failure());
    wait(reminded);
    EXPECT_EQ(reminded->successes, 1);
    // The reminder for a registered address succeeds; for an unknown address it fails with the
    // site's text.
    expectRequest("POST", "forgot_password", {{"email", name + "@example.org"}}, nullptr);
    auto unknown = CallOutcome<>::make();
    client_->forgotPassword("nobody@example.net", unknown->success(), unknown->failure());
    wait(unknown);
    ASSERT_TRUE(unknown->error);
    EXPECT_EQ(unknown->error->domain(), QDErrorDomain);
    EXPECT_EQ(unknown->error->localizedDescription(), "we could not find an account with that email address.");
}

TEST_F(QDQuindaraAPIClientDemoSite, SubmissionsOfEachOutcome) {
    const Credentials& demo = RunningDemoSite::demoAccount();
    logIn(demo);
    auto outcome = CallOutcome<QDSubmissionsPtr>::make();
    client_->getSubmissionsSuccess(outcome->success(), outcome->failure());
    wait(outcome);
    expectRequest("GET", "submissions", {}, &demo);
    ASSERT_EQ(outcome->successes, 1);
    const auto& submissions = *outcome->result<0>();
    const auto titles = [&](int outcomeNumber) {
        std::vector<std::string> list;
        // Outcome numbers 0, 1 and 2 select the accepted, rejected and pending lists, as the names
        // below show; an outcome with no list reads as empty.
        for (const auto& s : submissions.submissionsWithOutcome(outcomeNumber).value_or(QDSubmissions::List()))
            list.push_back(s->title().value_or(""));
        return list;
    };
    const auto accepted = titles(0);
    const auto rejected = titles(1);
    const auto pending = titles(2);
    // Each list in the site's order (the site writes accepted, pending, rejected).
    std::vector<std::string> inReplyOrder = accepted;
    // Rebuilding the site's order from the three lists checks both the split and that each list
    // keeps the reply's order.
    inReplyOrder.insert(inReplyOrder.end(), pending.begin(), pending.end());
    inReplyOrder.insert(inReplyOrder.end(), rejected.begin(), rejected.end());
    EXPECT_EQ(inReplyOrder, allTexts(site().get("submissions", &demo)->body, "title"));
    EXPECT_EQ(std::set<std::string>(accepted.begin(), accepted.end()),
              (std::set<std::string>{"Harbour at dawn", "Copper rooftops"}));
    EXPECT_EQ(std::set<std::string>(pending.begin(), pending.end()),
              (std::set<std::string>{"Fox in the snow", "Night market"}));
    EXPECT_EQ(rejected, (std::vector<std::string>{"Blurry heron"}));
    // The first accepted submission must have been published after it was submitted, and the first
    // rejected one carries the site's feedback.
    auto published = std::dynamic_pointer_cast<QDAcceptedSubmission>(submissions.submissionsWithOutcome(0)->at(0));
    ASSERT_TRUE(published && published->published() && published->submitted());
    EXPECT_GT(*published->published(), *published->submitted());
    auto declined = std::dynamic_pointer_cast<QDRejectedSubmission>(submissions.submissionsWithOutcome(1)->at(0));
    ASSERT_TRUE(declined);
    EXPECT_EQ(declined->feedback(), "The picture is out of focus; please send a sharper one.");
}

TEST_F(QDQuindaraAPIClientDemoSite, CallsThatNeedALoginFailWithTheRefusedStatus) {
    auto outcome = CallOutcome<QDProfilePtr>::make();
    client_->getProfileSuccess(outcome->success(), outcome->failure());
    // Without a login the site answers 401, and the client reports a failure in NetkitErrorDomain
    // with code -1011.
    wait(outcome);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain(), NetkitErrorDomain);
    EXPECT_EQ(outcome->error->code(), -1011);
    EXPECT_EQ(lastRequest()["status"], 401);
}
