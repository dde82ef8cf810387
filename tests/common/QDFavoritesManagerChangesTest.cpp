/*
 * Drives favourite, notes and tags changes from a card through the shared favourites manager to
 * the demo site, checking each stage. The card's values and their key-value announcements change
 * at once, the request reaches the site, and success or failure is announced by notification and
 * logged as events and exceptions. Each test registers its own user and uses card ids no other
 * test uses, since the site and the manager outlive a test. A refused change is tried three times
 * in all, then undone on the card and announced once. A second class does the same against a
 * server that drops every favourite request.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/QDCard.h"
#include "common/QDFavoritesManager.h"
#include "platform/foundation/NSCachedURLResponse.h"
#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLCache.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"
#include "tests/common/ContentModelTestSupport.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

RunningDemoSite& site() { return RunningDemoSite::shared(); }

// A card with only its id set; the other fields are empty or zero.
QDCardPtr card(QDCardId id) {
    return std::make_shared<QDCard>(id, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 0, nullptr, nullptr,
                                    nullptr);
}

// Site-relative paths of the two change requests, used to make the site refuse or hold them and to
// count them.
std::string favoritePath(QDCardId id) { return "card/" + std::to_string(id) + "/favorite"; }
std::string notesTagsPath(QDCardId id) { return "card/" + std::to_string(id) + "/notes_tags"; }

// Counts the announcements of one key of a card.
class KeyWatch {
public:
    // The observer captures this, so a KeyWatch must stay where it was made while its token lives.
    // count_ is declared first, so it is zero before the observer is added.
    KeyWatch(const QDCardPtr& card, const std::string& key)
        : token_(card->addObserver(key, NSKeyValueObservingOptionNone, [this](const KVOChange&) { ++count_; })) {}
    int count() const { return count_; }

private:
    int count_ = 0;
    KVOToken token_;
};

}  // namespace

// The user's changes to favourites, notes and tags, end to end against the
// demo site, which can be told to refuse them.
class QDFavoritesManagerChangesTest : public ContentModelTest {
protected:
    void SetUp() override {
        setUpModel(site().site().apiUrl(), site().site().bundleFolder() + "/public.pem");
        user_ = site().registerUser("fav");
        client()->setUsername(user_.username, user_.password);
        forgetSiteRequests();
    }

    // A card of the catalogue that this test alone uses, not a favourite locally.
    QDCardPtr freshCard(QDCardId id) {
        // The second argument removes the id from the shared manager, so a favourite left by
        // another test cannot change what this test sees.
        QDFavoritesManager::sharedInstance()->markFavorites({}, {id});
        return card(id);
    }

    // The user's favourites as the site keeps them.
    CardsReply siteFavorites() { return readCardsReply(site().get("cards/favorites/all-time/date-added/1", &user_)->body); }

    // Puts a response for categories in the shared URL cache, so a test can see whether a change
    // empties it.
    void cacheSomething() {
        auto url = NSURL::URLWithString(apiUrl() + "categories");
        auto response = std::make_shared<NSURLResponse>(url, "application/xml", 3, std::nullopt);
        NSURLCache::sharedURLCache()->storeCachedResponse(
            std::make_shared<NSCachedURLResponse>(response, NSData::fromString("<a/>")), *NSURLRequest::requestWithURL(url));
    }

    Credentials user_;
};

TEST_F(QDFavoritesManagerChangesTest, AFavouriteChangesAtOnceThenReachesTheSite) {
    auto favourite = freshCard(11);
    KeyWatch favorited(favourite, "favorited");
    NotificationCounter accepted("PostFavorited");
    NotificationCounter failed("FavoriteFailed");
    cacheSomething();

    favourite->setFavorited(true);
    EXPECT_TRUE(favourite->isFavorited()) << "shown before the site answers";
    EXPECT_EQ(favorited.count(), 1);
    // Favouriting emptied the URL cache that cacheSomething filled.
    EXPECT_EQ(NSURLCache::sharedURLCache()->currentMemoryUsage(), 0u);

    ASSERT_TRUE(spinMainRunLoopUntil([&] { return accepted.count() == 1; }, 20));
    // Once the site has accepted the change, the PostFavorited notification carries the card as
    // its object.
    EXPECT_EQ(accepted.lastObject(), favourite);
    EXPECT_EQ(siteFavorites().ids(), std::vector<int>{11});
    EXPECT_EQ(eventActions(), std::vector<std::string>{"PostFavorited"});
    EXPECT_TRUE(tracker().exceptions().empty());
    EXPECT_EQ(failed.count(), 0);

    favourite->setFavorited(false);
    EXPECT_FALSE(favourite->isFavorited());
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return accepted.count() == 2; }, 20));
    EXPECT_TRUE(siteFavorites().ids().empty());
}

TEST_F(QDFavoritesManagerChangesTest, AFavouriteTheSiteRefusesThreeTimesIsRestoredAndAnnounced) {
    auto favourite = freshCard(12);
    KeyWatch favorited(favourite, "favorited");
    NotificationCounter accepted("PostFavorited");
    NotificationCounter failed("FavoriteFailed");
    // The site refuses the next three favourite requests, enough to use up every attempt.
    site().site().failNextRequests(favoritePath(12), 3);

    favourite->setFavorited(true);
    EXPECT_TRUE(favourite->isFavorited());
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return failed.count() == 1; }, 20));

    EXPECT_FALSE(favourite->isFavorited());
    EXPECT_EQ(favorited.count(), 2) << "the change and its undoing";
    // The failure notification has no object. The card id and the favourited value it was restored
    // to are in the user info.
    EXPECT_EQ(failed.lastObject(), nullptr);
    EXPECT_EQ(failed.lastUserInfo()["cardId"].integerValue(), 12);
    ASSERT_TRUE(failed.lastUserInfo()["favorited"].isBoolean());
    EXPECT_FALSE(failed.lastUserInfo()["favorited"].boolValue());
    EXPECT_EQ(siteRequestCount("POST", favoritePath(12)), 3);
    // Each refused attempt records an exception and a FavoriteFailed event, while the notification
    // is posted only after the last one.
    EXPECT_EQ(tracker().exceptions().size(), 3u);
    EXPECT_EQ(eventActions(), (std::vector<std::string>{"FavoriteFailed", "FavoriteFailed", "FavoriteFailed"}));
    EXPECT_EQ(RepliesInFlight().count(), 0u) << "no fourth attempt";
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(siteFavorites().ids().empty());
}

TEST_F(QDFavoritesManagerChangesTest, ASecondAttemptThatSucceedsIsAnnouncedOnceAndNotUndone) {
    auto favourite = freshCard(13);
    NotificationCounter accepted("PostFavorited");
    NotificationCounter failed("FavoriteFailed");
    // One refusal, then the retry is accepted. The failure still shows in the events and
    // exceptions, but it is neither announced nor undone.
    site().site().failNextRequests(favoritePath(13), 1);

    favourite->setFavorited(true);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return accepted.count() == 1; }, 20));
    EXPECT_EQ(RepliesInFlight().count(), 0u);
    EXPECT_TRUE(favourite->isFavorited());
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(siteRequestCount("POST", favoritePath(13)), 2);
    EXPECT_EQ(eventActions(), (std::vector<std::string>{"FavoriteFailed", "PostFavorited"}));
    EXPECT_EQ(tracker().exceptions().size(), 1u);
}

TEST_F(QDFavoritesManagerChangesTest, ANewFavouriteStartsWithoutItsEarlierNotes) {
    auto favourite = freshCard(14);
    // Notes and tags held for the id before it becomes a favourite again are dropped when it is
    // favourited.
    QDFavoritesManager::sharedInstance()->markFavorites({{14, QDNotesTags("x", "y")}}, {});
    NotificationCounter accepted("PostFavorited");
    favourite->setFavorited(true);
    EXPECT_EQ(favourite->notes(), std::nullopt);
    EXPECT_EQ(favourite->tags(), std::nullopt);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return accepted.count() == 1; }, 20));
}

TEST_F(QDFavoritesManagerChangesTest, NotesAndTagsChangeAtOnceAndReachTheSite) {
    auto favourite = freshCard(15);
    NotificationCounter accepted("PostFavorited");
    NotificationCounter tagsChanged("PostTagsChanged");
    favourite->setFavorited(true);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return accepted.count() == 1; }, 20));

    KeyWatch notes(favourite, "notes");
    KeyWatch tags(favourite, "tags");
    // Each setter changes its value and announces it before any reply arrives.
    favourite->setNotes(std::string("by the sea"));
    favourite->setTags(std::string("blue, sea"));
    EXPECT_EQ(favourite->notes(), "by the sea");
    EXPECT_EQ(favourite->tags(), "blue, sea");
    EXPECT_EQ(notes.count(), 1);
    EXPECT_EQ(tags.count(), 1);

    // PostTagsChanged carries the card. Waiting for every reply afterwards makes sure both changes
    // reached the site before its favourites are read.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return tagsChanged.count() == 1; }, 20));
    EXPECT_EQ(tagsChanged.lastObject(), favourite);
    ASSERT_TRUE(RepliesInFlight().wait());
    const CardsReply kept = siteFavorites();
    ASSERT_NE(kept.favorite(15), nullptr);
    EXPECT_EQ(kept.favorite(15)->notes, "by the sea");
    EXPECT_EQ(kept.favorite(15)->tags, "blue, sea");
    EXPECT_EQ(eventActions(), std::vector<std::string>{"PostFavorited"}) << "notes and tags send no events";
}

TEST_F(QDFavoritesManagerChangesTest, NotesOfACardThatIsNoFavouriteAreSentAndAnnouncedButNotKept) {
    auto plain = freshCard(16);
    KeyWatch notes(plain, "notes");
    // The card is no favourite, so the change is announced and sent, but the manager keeps nothing
    // and the notes read back as empty text, not as absent.
    plain->setNotes(std::string("hello"));
    EXPECT_EQ(notes.count(), 1);
    EXPECT_EQ(plain->notes(), "");
    RepliesInFlight sent;
    ASSERT_EQ(sent.count(), 1u);
    ASSERT_TRUE(sent.wait());
    EXPECT_EQ(siteRequestCount("POST", notesTagsPath(16)), 1);
    EXPECT_EQ(plain->notes(), "");
}

// Notes or tags the site never took are taken back, so the user does not
// believe they were saved.
TEST_F(QDFavoritesManagerChangesTest, NotesOrTagsRefusedThreeTimesAreRolledBackAndAnnounced) {
    struct Case {
        const char* name;
        QDCardId id;
        const char* key;
        const char* notification;
    };
    const std::array cases{
        Case{"notes", 17, "notes", "NotesFailed"},
        Case{"tags", 18, "tags", "TagsFailed"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto favourite = freshCard(row.id);
        QDFavoritesManager::sharedInstance()->markFavorites({{row.id, QDNotesTags("old notes", "old, tags")}}, {});
        KeyWatch watch(favourite, row.key);
        NotificationCounter failed(row.notification);
        NotificationCounter tagsChanged("PostTagsChanged");
        // Three refusals use up every attempt, so the new value must be taken back.
        site().site().failNextRequests(notesTagsPath(row.id), 3);

        const bool notes = std::string(row.key) == "notes";
        if (notes)
            favourite->setNotes(std::string("new notes"));
        else
            favourite->setTags(std::string("new, tags"));
        EXPECT_EQ(notes ? favourite->notes() : favourite->tags(), notes ? "new notes" : "new, tags");

        ASSERT_TRUE(spinMainRunLoopUntil([&] { return failed.count() == 1; }, 20));
        // Both fields return to the values marked above, whichever one was changed.
        EXPECT_EQ(favourite->notes(), "old notes");
        EXPECT_EQ(favourite->tags(), "old, tags");
        EXPECT_EQ(watch.count(), 2) << "the change and its undoing";
        EXPECT_EQ(failed.lastObject(), nullptr);
        EXPECT_EQ(failed.lastUserInfo()["cardId"].integerValue(), static_cast<int64_t>(row.id));
        EXPECT_EQ(siteRequestCount("POST", notesTagsPath(row.id)), 3);
        EXPECT_EQ(tagsChanged.count(), 0);
        // Unlike a refused favourite, refused notes or tags record no event and no exception.
        EXPECT_TRUE(eventActions().empty());
        EXPECT_TRUE(tracker().exceptions().empty());
    }
}

TEST_F(QDFavoritesManagerChangesTest, AFailedNoteDoesNotUndoANewerOneThatWasSaved) {
    auto favourite = freshCard(19);
    QDFavoritesManager::sharedInstance()->markFavorites({{19, QDNotesTags("old", std::nullopt)}}, {});
    NotificationCounter failed("NotesFailed");
    // The site keeps the first notes request unanswered until it is released, so a newer request
    // can be saved while it waits.
    site().site().holdNextRequest(notesTagsPath(19));

    favourite->setNotes(std::string("first"));  // held by the site
    ASSERT_TRUE(spinMainRunLoopUntil([] { return site().site().isHolding(notesTagsPath(19)); }, 20));
    favourite->setNotes(std::string("second"));  // saved
    ASSERT_TRUE(waitForSiteRequests("POST", notesTagsPath(19)));  // the second, answered
    // The refusals are set before the release, so the held first request and its retries fail.
    // Undoing it must not overwrite the newer saved notes.
    site().site().failNextRequests(notesTagsPath(19), 3);
    site().site().release(notesTagsPath(19));

    ASSERT_TRUE(spinMainRunLoopUntil([&] { return failed.count() == 1; }, 20));
    EXPECT_EQ(favourite->notes(), "second");
}

// A site that closes the connection of every favourite change without an
// answer, on a scripted server: each attempt may already have been applied,
// so each must reach the site exactly once.
class QDFavoritesManagerDroppedChangesTest : public ContentModelTest {
protected:
    void SetUp() override {
        // The categories reply gives the warm-up request something to fetch; only the favourite
        // path drops its connection.
        server_.reply("/api/categories", ScriptedReply{.headers = {{"Content-Type", "application/xml"}},
                                                       .body = "<quindara_response/>"});
        server_.reply("/api/card/21/favorite", ScriptedReply{.closeWithoutReply = ScriptedReply::Drop::always});
        setUpModel(server_.URL("/api/"));
        client()->setUsername("ann", "secret");
    }

    LoopbackHTTPServer server_;
};

TEST_F(QDFavoritesManagerDroppedChangesTest, ThreeAttemptsAreThreeRequests) {
    // A kept-alive connection for the first attempt to go out on; the reply
    // blocks run on a worker thread.
    std::atomic<bool> warmed{false};
    // Both callbacks set the atomic flag, since they run on a worker thread while the main run
    // loop is spun.
    client()->GET("categories", Value(), [&](const auto&, const Value&) { warmed = true; },
                  [&](const auto&, const auto&) { warmed = true; });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return warmed.load(); }, 20));

    QDFavoritesManager::sharedInstance()->markFavorites({}, {21});
    auto favourite = card(21);
    NotificationCounter failed("FavoriteFailed");
    favourite->setFavorited(true);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return failed.count() == 1; }, 20));

    std::size_t arrivals = 0;
    for (const auto& request : server_.requests()) arrivals += request.path == "/api/card/21/favorite" ? 1 : 0;
    // Three arrivals at the server mean each of the three attempts was sent once, with no resend
    // after a dropped connection.
    EXPECT_EQ(arrivals, 3u);
    EXPECT_FALSE(favourite->isFavorited());
    EXPECT_EQ(tracker().exceptions().size(), 3u);
}
