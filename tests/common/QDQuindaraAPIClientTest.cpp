#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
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
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSXMLParser.h"
#include "tests/common/ClientCallOutcome.h"
#include "tests/common/TestServerKey.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/TemporaryHome.h"

namespace {

// Builds a scripted XML reply. Only status 200 gets the reason OK; any other status is labelled
// Internal Server Error whatever its number.
ScriptedReply xml(std::string body, int status = 200) {
    ScriptedReply reply;
    reply.status = status;
    reply.reason = status == 200 ? "OK" : "Internal Server Error";
    reply.headers = {{"Content-Type", "application/xml; charset=utf-8"}};
    reply.body = std::move(body);
    return reply;
}

// Builds a 302 with a Location header and no body. The account redirect test edits the status and
// reason of the copy to make it a 307.
ScriptedReply redirect(const std::string& location) {
    ScriptedReply reply;
    reply.status = 302;
    reply.reason = "Found";
    reply.headers = {{"Location", location}};
    return reply;
}

// A reply whose success flag is 1 and whose message is empty; calls that decide by that flag take
// it as a success.
const char* kSuccessReply = "<quindara_response><success>1</success><message/></quindara_response>";

}  // namespace

// The client against a scripted server on 127.0.0.1: its replies, failures
// and local checks.
class QDQuindaraAPIClientTest : public ::testing::Test {
protected:
    // The encrypter is a shared instance, so it is reset before being rebuilt from a public key
    // written into the temporary home. The client is made afterwards and points at the server's
    // /api/ base, so call paths such as categories land under /api/.
    void SetUp() override {
        QDEncrypter::resetSharedInstanceForTesting();
        QDEncrypter::sharedInstanceWithPublicKeyPath(TestServerKey::writePublicKey(home_.path()));
        client_ = std::make_shared<QDQuindaraAPIClient>(NSURL::URLWithString(server_.URL("/api/")));
    }
    // Resetting again keeps a key set inside a test, such as the missing key below, from reaching
    // the next test.
    void TearDown() override { QDEncrypter::resetSharedInstanceForTesting(); }

    // Serves the client's reply queue while waiting. If the wait fails, ASSERT_TRUE returns only
    // from this helper, not from the calling test. The check that follows asks that exactly one
    // block ran, on the main thread.
    template <typename Outcome>
    void wait(const std::shared_ptr<Outcome>& outcome) {
        ASSERT_TRUE(outcome->wait(client_->successCallbackQueue()));
        EXPECT_TRUE(outcome->endedInOneBlockOnTheMainThread());
    }

    // Declared before server_ and client_, so it is built first and destroyed last; SetUp writes
    // the public key into it.
    TemporaryHome home_;
    // Stands for the site's own origin in every test; URL gives absolute addresses on its port.
    LoopbackHTTPServer server_;
    std::shared_ptr<QDQuindaraAPIClient> client_;
};

// sharedClient throws until a shared client has been made. The second base URL is ignored because
// the first call already made the instance. Resetting at both ends keeps the instance from leaking
// into other tests.
TEST_F(QDQuindaraAPIClientTest, SharedClientIsMadeOnceFromTheFirstTextAndRequiredFirst) {
    QDQuindaraAPIClient::resetSharedClientForTesting();
    EXPECT_THROW(QDQuindaraAPIClient::sharedClient(), NSException);
    auto first = QDQuindaraAPIClient::sharedClientWithBaseUrl("http://127.0.0.1:1/api/");
    auto second = QDQuindaraAPIClient::sharedClientWithBaseUrl("http://127.0.0.1:2/other/");
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->baseURL()->absoluteString(), "http://127.0.0.1:1/api/");
    EXPECT_EQ(QDQuindaraAPIClient::sharedClient(), first);
    QDQuindaraAPIClient::resetSharedClientForTesting();
}

// An empty parameter list gives a null value, not an empty dictionary. With two category
// parameters the later one replaces Food, so each name keeps one value, and a list of values is
// joined with commas and no spaces.
TEST_F(QDQuindaraAPIClientTest, QueryParametersBecomeOneValuePerName) {
    EXPECT_TRUE(QDQuindaraAPIClient::requestDictionaryFromQDQueryParameters({}).isNull());
    const std::vector<QDQueryParameterPtr> parameters{
        std::make_shared<QDCategoryQueryParameter>(std::string("Food")),
        std::make_shared<QDIncludeKeywordsQueryParameter>("red cake"),
        std::make_shared<QDCategoryQueryParameter>(std::vector<std::string>{"Fish", "Birds"}),
    };
    const Value dictionary = QDQuindaraAPIClient::requestDictionaryFromQDQueryParameters(parameters);
    EXPECT_EQ(dictionary, Value::dictionary({{"cats_included", Value("Fish,Birds")},
                                             {"term_included", Value("red cake")}}));
}

TEST_F(QDQuindaraAPIClientTest, EveryOperationCompletesOnTheReplyQueue) {
    server_.reply("/api/categories", xml("<quindara_response><categories/></quindara_response>"));
    // The reply queue is labelled apiSuccess; the success block below records the label of the
    // queue it actually runs on.
    EXPECT_STREQ(dispatch_queue_get_label(client_->successCallbackQueue()), "apiSuccess");
    // Written on the reply queue, read on the main thread: guarded.
    struct Seen {
        std::mutex lock;
        std::string label;
    };
    auto seen = std::make_shared<Seen>();
    auto seenLabel = [seen] {
        std::lock_guard<std::mutex> guard(seen->lock);
        return seen->label;
    };
    auto request = NSURLRequest::requestWithURL(NSURL::URLWithString(server_.URL("/api/categories")));
    // The operation is built by hand with no failure block and then added to the client's own
    // operation queue, instead of going through a named call.
    auto operation = client_->HTTPRequestOperationWithRequest(
        request,
        [seen](const std::shared_ptr<NKHTTPRequestOperation>&, const Value&) {
            std::lock_guard<std::mutex> guard(seen->lock);
            seen->label = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
        },
        nullptr);
    EXPECT_EQ(operation->completionQueue(), client_->successCallbackQueue());
    client_->operationQueue()->addOperation(operation);
    // Waits for both conditions, so the label is read only after the block has written it; 20 is
    // the limit handed to spinMainRunLoopUntil.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return operation->isFinished() && !seenLabel().empty(); }, 20));
    EXPECT_EQ(seenLabel(), "apiSuccess");
}

// Every row answers with status 200 and a body the XML parser cannot accept. The call must fail
// once, with an error in the parser's domain.
TEST_F(QDQuindaraAPIClientTest, RepliesTheParserRejectsFailWithTheParsersError) {
    struct Row {
        const char* name;
        ScriptedReply reply;
    };
    // In the last row each entity repeats the previous one ten times, so a is 10 characters, b
    // 100, and h would expand to 10^8 characters. The test expects a parser error for it.
    const std::array<Row, 4> rows{{
        {"truncated", xml("<quindara_response><categories><item>Fo")},
        {"empty body", xml("")},
        {"not XML", xml("Service Unavailable")},
        {"entity expansion", xml("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
                                 "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                                 "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                                 "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
                                 "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
                                 "<quindara_response><categories><item>&h;</item></categories></quindara_response>")},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row replaces the reply for the same path, and each row gets a fresh outcome so its
        // counts start at zero.
        server_.reply("/api/categories", row.reply);
        auto outcome = CallOutcome<std::vector<std::string>>::make();
        client_->categoriesSuccess(outcome->success(), outcome->failure());
        wait(outcome);
        ASSERT_EQ(outcome->failures, 1);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->domain(), NSXMLParserErrorDomain);
    }

    // Creating a saved page reports its own error in place of the parser's.
    server_.reply("/api/saved_pages", xml("<quindara_response><saved_pages>"));
    auto created = CallOutcome<QDSavedPagePtr>::make();
    // Only a forced title is set, because the failure comes from the truncated reply and not from
    // the request.
    QDCardListDescription description;
    description.setForcedTitle("mine");
    client_->createSavedPage(description, created->success(), created->failure());
    wait(created);
    ASSERT_TRUE(created->error);
    EXPECT_EQ(created->error->domain(), "error");
    EXPECT_EQ(created->error->code(), 0);
}

// A saved search of very many distinct keys (inside the bound of text parsed
// whole) is read whole on the reply queue: the keys the page needs, written
// last, still count, and the other pages come with it.
TEST_F(QDQuindaraAPIClientTest, ASavedSearchOfManyDistinctKeysReadsWhole) {
    // Builds a JSON object with 100000 keys, unknown0 to unknown99999, each set to 0. The sort and
    // time_period keys come last, so they count only if the whole object is read.
    std::string search = "{";
    for (int i = 0; i < 100000; ++i) search += "\"unknown" + std::to_string(i) + "\":0,";
    search += R"("sort":"random","time_period":"last-week"})";
    // The search text is placed unescaped inside search_params of the first item. A short second
    // item follows, so the test sees that the list continues past the large one.
    server_.reply("/api/saved_pages",
                  xml("<quindara_response><saved_pages>"
                      "<item><id>1</id><page_name>many</page_name><search_params>" + search + "</search_params></item>"
                      "<item><id>2</id><page_name>few</page_name><search_params>{}</search_params></item>"
                      "</saved_pages></quindara_response>"));
    // The outcome takes two result types; only the first, the list of pages, is read here.
    auto listed = CallOutcome<std::vector<QDSavedPagePtr>, QDSavedPagePtr>::make();
    client_->savedPagesSuccess(listed->success(), listed->failure());
    wait(listed);
    ASSERT_EQ(listed->successes, 1);
    const auto& pages = listed->result<0>();
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_TRUE(pages[0]->cardListDescription());
    // The values the description gives for the random sort and the last-week period; they can only
    // come from the two trailing keys.
    EXPECT_EQ(pages[0]->cardListDescription()->sort(), 4);
    EXPECT_EQ(pages[0]->cardListDescription()->timePeriod(), 1);
    EXPECT_EQ(pages[1]->pageId(), 2u);
}

// A 500 reaches the failure block as the networking library's error, in its own domain and with
// code -1011, not as a parsed success flag of 0.
TEST_F(QDQuindaraAPIClientTest, TransportAndStatusFailuresArriveUnchanged) {
    server_.reply("/api/profile", xml("<quindara_response><success>0</success></quindara_response>", 500));
    auto refused = CallOutcome<QDProfilePtr>::make();
    client_->getProfileSuccess(refused->success(), refused->failure());
    wait(refused);
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(refused->error->domain(), NetkitErrorDomain);
    EXPECT_EQ(refused->error->code(), -1011);

    auto unreachable = std::make_shared<QDQuindaraAPIClient>(NSURL::URLWithString("http://127.0.0.1:1/api/"));
    auto lost = CallOutcome<std::vector<std::string>>::make();
    unreachable->categoriesSuccess(lost->success(), lost->failure());
    ASSERT_TRUE(lost->wait(unreachable->successCallbackQueue()));
    EXPECT_TRUE(lost->endedInOneBlockOnTheMainThread());
    ASSERT_TRUE(lost->error);
    EXPECT_EQ(lost->error->domain(), NSURLErrorDomain);
}

// The same body is served for the homepage call and for creating a saved page. Both succeed only
// with exactly one item. Zero items and two items both fail with the domain didn't get 1 result
// and code 0.
TEST_F(QDQuindaraAPIClientTest, SavedPageCallsNeedExactlyOnePage) {
    const std::string page = "<item><id>4</id><page_name>p</page_name><search_params>{}</search_params></item>";
    struct Row {
        const char* name;
        std::string pages;
        bool succeeds;
    };
    const std::array<Row, 3> rows{{
        {"no page", "", false},
        {"one page", page, true},
        {"two pages", page + page, false},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string reply = "<quindara_response><saved_pages>" + row.pages + "</saved_pages></quindara_response>";
        server_.reply("/api/homepage", xml(reply));
        server_.reply("/api/saved_pages", xml(reply));
        auto home = CallOutcome<QDSavedPagePtr>::make();
        client_->homepageSuccess(home->success(), home->failure());
        wait(home);
        auto created = CallOutcome<QDSavedPagePtr>::make();
        client_->createSavedPage(QDCardListDescription(), created->success(), created->failure());
        wait(created);
        // Both outcomes are held to the same rule; on success, id 4 from the single item must come
        // through.
        for (const auto* outcome : {home.get(), created.get()}) {
            EXPECT_EQ(outcome->successes, row.succeeds ? 1 : 0);
            if (row.succeeds) {
                EXPECT_EQ(outcome->result<0>()->pageId(), 4u);
            } else {
                ASSERT_TRUE(outcome->error);
                EXPECT_EQ(outcome->error->domain(), "didn't get 1 result");
                EXPECT_EQ(outcome->error->code(), 0);
            }
        }
    }
}

// Each call reads the success flag and message in its own way. setFavorite reports a refusal as a
// successful NO. forgotPassword and the saved-page changes fail in the QD domain, with the message
// lower-cased as their description: Name Already TAKEN gives name already taken.
TEST_F(QDQuindaraAPIClientTest, ReplyFlagsDecideAsEachCallSays) {
    const std::string failed = "<quindara_response><success>0</success><message>Name Already TAKEN</message></quindara_response>";
    server_.reply("/api/card/7/favorite", xml(failed));
    auto favorite = CallOutcome<bool>::make();
    client_->setFavorite(false, 7, favorite->success(), favorite->failure());
    wait(favorite);
    ASSERT_EQ(favorite->successes, 1);  // a refusal is told as NO, not as a failure
    EXPECT_FALSE(favorite->result<0>());
    // Passing false sends the form body favorited=0.
    EXPECT_EQ(server_.requests().back().body, "favorited=0");

    server_.reply("/api/forgot_password", xml(failed));
    auto reminder = CallOutcome<>::make();
    client_->forgotPassword("ann@example.com", reminder->success(), reminder->failure());
    wait(reminder);
    ASSERT_TRUE(reminder->error);
    EXPECT_EQ(reminder->error->domain(), QDErrorDomain);
    EXPECT_EQ(reminder->error->localizedDescription(), "name already taken");

    // Without a message element the failure still arrives, with an empty description.
    server_.reply("/api/forgot_password", xml("<quindara_response><success>0</success></quindara_response>"));
    auto silent = CallOutcome<>::make();
    client_->forgotPassword("ann@example.com", silent->success(), silent->failure());
    wait(silent);
    ASSERT_TRUE(silent->error);
    EXPECT_EQ(silent->error->localizedDescription(), "");

    // A refused change of a saved page never reaches the success block.
    auto page = std::make_shared<QDSavedPage>();
    // Id 12 gives the saved_page/12 path for rename and delete. Making the homepage passes the
    // page and undoing it passes nullptr; both post to /api/homepage.
    page->setPageId(12);
    struct Change {
        const char* name;
        const char* path;
        std::function<void(const std::shared_ptr<CallOutcome<>>&)> call;
    };
    const std::array<Change, 4> changes{{
        {"rename", "/api/saved_page/12", [&](auto& o) { client_->updateTitle("x", *page, o->success(), o->failure()); }},
        {"delete", "/api/saved_page/12", [&](auto& o) { client_->deleteSavedPage(*page, o->success(), o->failure()); }},
        {"make homepage", "/api/homepage", [&](auto& o) { client_->makeHomepage(page, o->success(), o->failure()); }},
        {"undo homepage", "/api/homepage", [&](auto& o) { client_->makeHomepage(nullptr, o->success(), o->failure()); }},
    }};
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        server_.reply(change.path, xml(failed));
        auto refused = CallOutcome<>::make();
        change.call(refused);
        wait(refused);
        EXPECT_EQ(refused->successes, 0);
        ASSERT_TRUE(refused->error);
        EXPECT_EQ(refused->error->domain(), QDErrorDomain);
        EXPECT_EQ(refused->error->localizedDescription(), "name already taken");
    }

    // A success flag of 0 with a profile element fails with an empty domain. So does a flag of 1
    // without a submissions element, so these calls need both the flag and their element.
    server_.reply("/api/profile", xml("<quindara_response><success>0</success><profile/></quindara_response>"));
    auto profile = CallOutcome<QDProfilePtr>::make();
    client_->getProfileSuccess(profile->success(), profile->failure());
    wait(profile);
    ASSERT_TRUE(profile->error);
    EXPECT_EQ(profile->error->domain(), "");

    server_.reply("/api/submissions", xml("<quindara_response><success>1</success></quindara_response>"));
    auto submissions = CallOutcome<QDSubmissionsPtr>::make();
    client_->getSubmissionsSuccess(submissions->success(), submissions->failure());
    wait(submissions);
    ASSERT_TRUE(submissions->error);
    EXPECT_EQ(submissions->error->domain(), "");
}

// 5000000000 is above 2^32 and 4000000000 is above 2^31. Replies exist only on the paths holding
// these ids in full, so only a full id in the path meets a scripted reply.
TEST_F(QDQuindaraAPIClientTest, CardIdsAndPageIdsTravelInFull) {
    server_.reply("/api/card/5000000000/notes_tags", xml(kSuccessReply));
    server_.reply("/api/saved_page/4000000000", xml(kSuccessReply));
    auto notes = CallOutcome<bool>::make();
    // Passing nullopt for the notes sends an empty notes field and no tags field.
    client_->setNotes(std::nullopt, 5000000000ull, notes->success(), notes->failure());
    wait(notes);
    EXPECT_EQ(notes->successes, 1);
    EXPECT_EQ(server_.requests().back().body, "notes=");

    QDSavedPage page;
    page.setPageId(4000000000u);
    auto deleted = CallOutcome<>::make();
    client_->deleteSavedPage(page, deleted->success(), deleted->failure());
    wait(deleted);
    EXPECT_EQ(deleted->successes, 1);
    // Deleting a page uses the DELETE method on its saved_page path.
    EXPECT_EQ(server_.requests().back().method, "DELETE");
}

// The reply holds two cards and lists 900001 as a favourite with note n and tags t. Before the
// call, 900002 is marked with old notes. The success block reads the favorites manager when it
// runs, which shows that 900001 was marked and 900002 cleared before the cards were handed over.
TEST_F(QDQuindaraAPIClientTest, CardRepliesMarkFavouritesBeforeTheCardsArrive) {
    server_.reply("/api/cards/favorites/last-week/by-favorited/2",
                  xml("<quindara_response><count>30</count><cards><item><id>900001</id></item><item><id>900002</id>"
                      "</item></cards><favorites><item><id>900001</id><note>n</note><tags>t</tags></item>"
                      "</favorites></quindara_response>"));
    QDFavoritesManager::sharedInstance()->markFavorites({{900002, QDNotesTags("old", "old")}}, {});
    auto page = CallOutcome<std::vector<QDCardPtr>, int32_t>::make();
    auto markedBeforehand = std::make_shared<bool>(false);
    auto success = page->success();
    // These arguments must build the request target checked at the end of the test.
    client_->cardsFromSource(
        1, 1, 2, {}, 2,
        [markedBeforehand, success](const std::vector<QDCardPtr>& cards, int32_t count) {
            *markedBeforehand = QDFavoritesManager::sharedInstance()->isFavorited(900001) &&
                                !QDFavoritesManager::sharedInstance()->isFavorited(900002);
            success(cards, count);
        },
        page->failure());
    wait(page);
    ASSERT_EQ(page->successes, 1);
    EXPECT_TRUE(*markedBeforehand);
    // The count 30 comes from the count element, not from the two cards in the list.
    EXPECT_EQ(page->result<1>(), 30);
    ASSERT_EQ(page->result<0>().size(), 2u);
    // The note of the first card comes from the favorites part of the same reply.
    EXPECT_EQ(page->result<0>()[0]->notes(), "n");
    EXPECT_EQ(server_.requests().back().target, "/api/cards/favorites/last-week/by-favorited/2");
}

// Each row leaves one field invalid, empty or missing. In the first row both the e-mail and the
// password are bad and the e-mail message is given, so the e-mail is checked before the password.
TEST_F(QDQuindaraAPIClientTest, LocalChecksFailOnTheMainQueueWithoutARequest) {
    struct Row {
        const char* name;
        std::optional<std::string> email;
        std::optional<std::string> password;
        std::optional<std::string> username;
        const char* message;
    };
    const std::array<Row, 6> rows{{
        {"invalid e-mail and empty password", "not an address", "", "ann", "please enter a valid email address"},
        {"no e-mail", std::nullopt, "pw", "ann", "please enter a valid email address"},
        {"empty password", "ann@example.com", "", "ann", "please enter a valid email password"},
        {"no password", "ann@example.com", std::nullopt, "ann", "please enter a valid email password"},
        {"empty user name", "ann@example.com", "pw", "", "please enter a valid email username"},
        {"no user name", "ann@example.com", "pw", std::nullopt, "please enter a valid email username"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDProfile profile;
        profile.setEmail(row.email);
        profile.setPassword(row.password);
        profile.setUsername(row.username);
        auto outcome = CallOutcome<>::make();
        client_->registerProfile(profile, outcome->success(), outcome->failure());
        EXPECT_FALSE(outcome->ended());  // never synchronously
        wait(outcome);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->domain(), QDErrorDomain);
        EXPECT_EQ(outcome->error->code(), 0);
        EXPECT_EQ(outcome->error->localizedDescription(), row.message);
    }

    // updateProfile with only a malformed e-mail fails with the domain bad email, unlike the QD
    // domain of registerProfile. None of the local checks in this test reaches the server.
    QDProfile badEmail;
    badEmail.setEmail("ann@");
    auto update = CallOutcome<>::make();
    client_->updateProfile(badEmail, update->success(), update->failure());
    EXPECT_FALSE(update->ended());
    wait(update);
    ASSERT_TRUE(update->error);
    EXPECT_EQ(update->error->domain(), "bad email");
    EXPECT_EQ(server_.requestCount(), 0u);
}

// Points the encrypter at a key file that does not exist in the temporary home. Both calls carry a
// password to seal, so both must fail in the QD domain without any request reaching the server.
TEST_F(QDQuindaraAPIClientTest, PasswordsThatCannotBeSealedAreNeverSent) {
    QDEncrypter::resetSharedInstanceForTesting();
    QDEncrypter::sharedInstanceWithPublicKeyPath(home_.path() + "/missing.pem");
    QDProfile profile;
    profile.setEmail("ann@example.com");
    profile.setUsername("ann");
    profile.setPassword("s3cret");
    auto registered = CallOutcome<>::make();
    client_->registerProfile(profile, registered->success(), registered->failure());
    wait(registered);
    auto updated = CallOutcome<>::make();
    client_->updateProfile(profile, updated->success(), updated->failure());
    wait(updated);
    for (const auto& error : {registered->error, updated->error}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), QDErrorDomain);
    }
    EXPECT_EQ(server_.requestCount(), 0u);
}

// A missing success block or a missing failure block throws at the call itself, before any request
// is made.
TEST_F(QDQuindaraAPIClientTest, BothBlocksAreRequired) {
    EXPECT_THROW(client_->categoriesSuccess(nullptr, [](const std::shared_ptr<NSError>&) {}), NSException);
    EXPECT_THROW(client_->setFavorite(true, 1, [](bool) {}, nullptr), NSException);
    EXPECT_EQ(server_.requestCount(), 0u);
}

// The sealed credentials are for the site alone: a redirect of an
// authenticated call to another host, or to another port of the site's host,
// is refused (nothing is sent there and the call fails), while one within the
// site's own origin is followed with them.
TEST_F(QDQuindaraAPIClientTest, TheAuthenticationHeaderNeverFollowsARedirectToAnotherOrigin) {
    LoopbackHTTPServer elsewhere;
    elsewhere.reply("/api/profile", xml("<quindara_response><profile><username>x</username></profile></quindara_response>"));
    server_.reply("/api/moved", xml("<quindara_response><profile><username>y</username></profile></quindara_response>"));
    // Sets the credentials that the profile call sends in the authentication header.
    client_->setUsername("ann", "s3cret");
    struct Row {
        const char* name;
        std::string location;
        LoopbackHTTPServer* target;
        bool followed;
    };
    const std::array<Row, 3> rows{{
        {"another host", "http://localhost:" + std::to_string(elsewhere.port()) + "/api/profile", &elsewhere, false},
        {"the same host on another port", elsewhere.URL("/api/profile"), &elsewhere, false},
        {"the API's own host", server_.URL("/api/moved"), &server_, true},
    }};
    // Requests that reached the redirect's target (not the first hop).
    auto arrivals = [](const Row& row) {
        // Counts by the redirect's path on the target server, so the first hop to /api/profile on
        // server_ is never counted.
        const std::string path = NSURL::URLWithString(row.location)->path();
        const auto requests = row.target->requests();
        return std::count_if(requests.begin(), requests.end(), [&](const RecordedRequest& r) { return r.path == path; });
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server_.reply("/api/profile", redirect(row.location));
        // Counted before the call, because each server keeps the requests from earlier rows.
        const auto arrivedBefore = arrivals(row);
        auto outcome = CallOutcome<QDProfilePtr>::make();
        client_->getProfileSuccess(outcome->success(), outcome->failure());
        wait(outcome);
        if (!row.followed) {
            ASSERT_TRUE(outcome->error);
            EXPECT_EQ(outcome->error->domain(), NSURLErrorDomain);
            // A refused redirect ends the call as a bad server response in the URL loading domain.
            EXPECT_EQ(outcome->error->code(), NSURLErrorBadServerResponse);
            EXPECT_EQ(arrivals(row), arrivedBefore) << "nothing reaches the other origin";
        } else {
            EXPECT_EQ(outcome->successes, 1);
            ASSERT_EQ(arrivals(row), arrivedBefore + 1);
            EXPECT_TRUE(row.target->requests().back().headers.contains(QDAuthenticationHeaderField));
        }
        // The first hop always carried it.
        auto first = server_.requests();
        // Searches the site's requests from the newest backwards for the last profile hop, which
        // belongs to this row.
        auto hop = std::find_if(first.rbegin(), first.rend(), [](const RecordedRequest& r) { return r.path == "/api/profile"; });
        ASSERT_NE(hop, first.rend());
        EXPECT_TRUE(hop->headers.contains(QDAuthenticationHeaderField));
    }
    elsewhere.stop();
}

// The account calls send the user name, the e-mail address and the sealed
// password in their bodies, or candidate credentials: a 307 to another host,
// or to another port of the site's host, must not resend them there, and a
// YES from there is never taken as the site's. Within the site's own origin
// they are followed.
TEST_F(QDQuindaraAPIClientTest, AccountCallsFollowARedirectOnlyWithinTheSitesOrigin) {
    LoopbackHTTPServer elsewhere;  // 127.0.0.1 like the site, on another port
    QDProfile profile;
    profile.setEmail(std::string("ann@example.com"));
    profile.setPassword(std::string("s3cret"));
    profile.setUsername(std::string("ann"));
    // Each call sends to its own path. The login test turns a valid flag into a success and
    // anything else into a failure with no error, so only a followed reply of 1 counts.
    struct Call {
        const char* name;
        const char* path;
        std::string reply;
        std::function<void(QDQuindaraAPIClient&, const std::shared_ptr<CallOutcome<>>&)> call;
    };
    const std::string yes = kSuccessReply;
    const std::array<Call, 4> calls{{
        {"register", "/api/register", yes,
         [&](QDQuindaraAPIClient& c, const auto& o) { c.registerProfile(profile, o->success(), o->failure()); }},
        {"profile change", "/api/profile", yes,
         [&](QDQuindaraAPIClient& c, const auto& o) { c.updateProfile(profile, o->success(), o->failure()); }},
        {"password reminder", "/api/forgot_password", yes,
         [](QDQuindaraAPIClient& c, const auto& o) { c.forgotPassword("ann@example.com", o->success(), o->failure()); }},
        {"login test", "/api/test_login", "<quindara_response><valid_login>1</valid_login></quindara_response>",
         [](QDQuindaraAPIClient& c, const auto& o) {
             c.testUsername("ann", "s3cret", [o](bool valid) { if (valid) o->success()(); else o->failure()(nullptr); },
                            o->failure());
         }},
    }};
    struct Target {
        const char* name;
        LoopbackHTTPServer* server;
        std::string origin;
        bool followed;
    };
    const std::array<Target, 3> targets{{
        {"another host", &elsewhere, "http://localhost:" + std::to_string(elsewhere.port()), false},
        {"another port of the site's host", &elsewhere, elsewhere.URL(""), false},
        {"the site's own origin", &server_, server_.URL(""), true},
    }};
    for (const auto& call : calls) {
        for (const auto& target : targets) {
            SCOPED_TRACE(std::string(call.name) + ", " + target.name);
            // The target answers /moved followed by the call's path, and the site answers the
            // call's path with a 307, which keeps the method and body for the next hop.
            const std::string moved = std::string("/moved") + call.path;
            target.server->reply(moved, xml(call.reply));
            ScriptedReply temporary = redirect(target.origin + moved);
            temporary.status = 307;
            temporary.reason = "Temporary Redirect";
            server_.reply(call.path, temporary);
            auto arrivals = [&] {
                const auto requests = target.server->requests();
                return std::count_if(requests.begin(), requests.end(), [&](const RecordedRequest& r) { return r.path == moved; });
            };
            // Taken before the call, because the target server keeps the requests from earlier
            // pairs.
            const auto arrivedBefore = arrivals();
            auto outcome = CallOutcome<>::make();
            call.call(*client_, outcome);
            wait(outcome);
            if (target.followed) {
                EXPECT_EQ(outcome->successes, 1);
                ASSERT_EQ(arrivals(), arrivedBefore + 1);
                // A followed redirect skips the failure checks below.
                continue;
            }
            EXPECT_EQ(outcome->successes, 0) << "no answer from another origin counts";
            ASSERT_TRUE(outcome->error);
            EXPECT_EQ(outcome->error->domain(), NSURLErrorDomain);
            EXPECT_EQ(outcome->error->code(), NSURLErrorBadServerResponse);
            // Besides the failure, the target must have received nothing, so the credentials in
            // the body never left the site's origin.
            EXPECT_EQ(arrivals(), arrivedBefore) << "nothing reaches the other origin";
        }
    }
    elsewhere.stop();
}
