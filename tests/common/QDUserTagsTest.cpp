/*
 * Tests QDUserTags against the demo site. SetUp registers a user and gives card 20 a favourite
 * with the tags "beta, alpha", which the store is expected to list as alpha, beta. The store is
 * made separately by makeStore, so a test can log in before or after it exists, and each
 * "userTags" change notice bumps told_. The tests cover no fetch while logged out and one fetch
 * per login. They also cover a silent emptying on logout, a refetch after each favourite or tag
 * change, dropping a stale reply and reporting a failed fetch.
 */
#include "common/QDUserTags.h"

#include <gtest/gtest.h>

#include <array>

#include "common/QDAuthenticationManager.h"
#include "common/QDCard.h"
#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSOperationQueue.h"
#include "tests/common/ContentModelTestSupport.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

RunningDemoSite& site() { return RunningDemoSite::shared(); }

}  // namespace

// The user's tags against the demo site: a registered user with one tagged favourite.
class QDUserTagsTest : public ContentModelTest {
protected:
    void SetUp() override {
        setUpModel(site().site().apiUrl(), site().site().bundleFolder() + "/public.pem");
        user_ = site().registerUser("tags");
        ASSERT_EQ(site().post("card/20/favorite", {{"favorited", "1"}}, &user_)->status, 200);
        ASSERT_EQ(site().post("card/20/notes_tags", {{"tags", "beta, alpha"}}, &user_)->status, 200);
        manager_ = std::make_shared<QDAuthenticationManager>();
        // Forgetting the setup's requests makes siteRequestCount count only what the store asks.
        forgetSiteRequests();
    }

    void logIn() { manager_->loginUsername(user_.username, user_.password); }

    // Makes the store and counts what its observers hear.
    void makeStore() {
        // Making the store while already logged in starts its first fetch at once, as the tests
        // that log in first rely on.
        store_ = QDUserTags::create();
        token_ = store_->addObserver("userTags", NSKeyValueObservingOptionNone, [this](const KVOChange&) { ++told_; });
    }

    Credentials user_;
    std::shared_ptr<QDAuthenticationManager> manager_;
    std::shared_ptr<QDUserTags> store_;
    int told_ = 0;
    KVOToken token_;
    const std::vector<std::string> tags_{"alpha", "beta"};
};

TEST_F(QDUserTagsTest, LoggedOutNothingIsAskedAndTheListStaysEmpty) {
    makeStore();
    EXPECT_EQ(RepliesInFlight().count(), 0u);
    EXPECT_TRUE(store_->userTags().empty());
    EXPECT_EQ(siteRequestCount("GET", "user_tags"), 0);
}

TEST_F(QDUserTagsTest, ALoginFetchesTheTagsOnceAndObserversHearThem) {
    makeStore();
    logIn();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return told_ == 1; }, 20));
    EXPECT_EQ(store_->userTags(), tags_);
    EXPECT_EQ(RepliesInFlight().count(), 0u);
    EXPECT_EQ(siteRequestCount("GET", "user_tags"), 1);
}

TEST_F(QDUserTagsTest, ALogoutEmptiesTheListAtOnceWithoutTellingObservers) {
    // Logged in before the store exists: making the store starts the fetch that brings the one
    // notice waited on.
    logIn();
    makeStore();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return told_ == 1; }, 20));
    manager_->logout();
    EXPECT_TRUE(store_->userTags().empty());
    EXPECT_EQ(RepliesInFlight().count(), 0u);
    EXPECT_EQ(told_, 1);
    EXPECT_EQ(siteRequestCount("GET", "user_tags"), 1) << "no fetch without a login";
}

TEST_F(QDUserTagsTest, FavouriteAndTagChangesEmptyAndRefetchTheList) {
    logIn();
    makeStore();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return told_ == 1; }, 20));
    auto someCard = std::make_shared<QDCard>(20, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 0, nullptr,
                                             nullptr, nullptr);
    // expected follows both the notice count and the total user_tags requests, since each refetch
    // is one GET. It is 1 after the first fetch, 2 after PostFavorited and 3 after
    // PostTagsChanged.
    int expected = 1;
    for (const char* name : {"PostFavorited", "PostTagsChanged"}) {
        SCOPED_TRACE(name);
        NSNotificationCenter::defaultCenter()->postNotificationName(name, someCard);
        EXPECT_TRUE(store_->userTags().empty()) << "emptied at once";
        EXPECT_EQ(told_, expected) << "silently";
        ++expected;
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return told_ == expected; }, 20));
        EXPECT_EQ(store_->userTags(), tags_);
        EXPECT_EQ(siteRequestCount("GET", "user_tags"), expected);
    }
}

TEST_F(QDUserTagsTest, TagsOfAUserWhoHasLoggedOutAreDropped) {
    logIn();
    // The hold comes after login and before the store is made, so the store's first fetch is the
    // request left hanging.
    site().site().holdNextRequest("user_tags");
    makeStore();
    RepliesInFlight oldUsersTags;
    ASSERT_EQ(oldUsersTags.count(), 1u);
    manager_->logout();
    site().site().release("user_tags");
    // The released reply belongs to a user who has gone, so it leaves the list empty and sends no
    // notice. The count of 1 shows that the logout started no second fetch.
    ASSERT_TRUE(oldUsersTags.wait());
    EXPECT_EQ(siteRequestCount("GET", "user_tags"), 1);
    EXPECT_TRUE(store_->userTags().empty());
    EXPECT_EQ(told_, 0);
}

TEST_F(QDUserTagsTest, AFailedFetchIsReported) {
    logIn();
    // Only the next user_tags request fails, and that request is the store's first fetch.
    site().site().failNextRequests("user_tags", 1);
    makeStore();
    RepliesInFlight fetch;
    ASSERT_TRUE(fetch.wait());
    EXPECT_TRUE(store_->userTags().empty());
    // The failure is recorded as exactly one exception in the test's tracker.
    EXPECT_EQ(tracker().exceptions().size(), 1u);
}
