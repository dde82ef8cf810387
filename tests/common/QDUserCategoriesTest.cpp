/*
 * Tests QDUserCategories against the running demo site. SetUp registers a user, favourites card 21
 * and records the categories the site itself lists for that user, then makes an authentication
 * manager and the store and counts the store's "categories" change notices. The tests check that
 * the store asks nothing while logged out and fetches after login. They check that it refetches
 * after a favourite notification but not after a tag change, and empties on logout. They also
 * check that a reply arriving after its user has logged out is dropped.
 */
#include "common/QDUserCategories.h"

#include <gtest/gtest.h>

#include "common/QDAuthenticationManager.h"
#include "common/QDCard.h"
#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "tests/common/ContentModelTestSupport.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

RunningDemoSite& site() { return RunningDemoSite::shared(); }

}  // namespace

// The user's categories against the demo site: a registered user with one favourite.
class QDUserCategoriesTest : public ContentModelTest {
protected:
    void SetUp() override {
        setUpModel(site().site().apiUrl(), site().site().bundleFolder() + "/public.pem");
        user_ = site().registerUser("cats");
        // The favourite gives the user something to categorise, and it must succeed or the list of
        // expected categories would be empty.
        ASSERT_EQ(site().post("card/21/favorite", {{"favorited", "1"}}, &user_)->status, 200);
        expected_ = itemsOf(site().get("user_categories", &user_)->body, "categories");
        ASSERT_FALSE(expected_.empty());
        manager_ = std::make_shared<QDAuthenticationManager>();
        // Forgetting the setup's own requests keeps them out of the request counts the tests check
        // later.
        forgetSiteRequests();
        store_ = QDUserCategories::create();
        // Each change notice for "categories" bumps told_, which the tests wait on instead of
        // polling the list.
        token_ = store_->addObserver("categories", NSKeyValueObservingOptionNone, [this](const KVOChange&) { ++told_; });
    }

    void post(const char* name) {
        auto someCard = std::make_shared<QDCard>(21, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 0,
                                                 nullptr, nullptr, nullptr);
        NSNotificationCenter::defaultCenter()->postNotificationName(name, someCard);
    }

    Credentials user_;
    std::vector<std::string> expected_;
    std::shared_ptr<QDAuthenticationManager> manager_;
    std::shared_ptr<QDUserCategories> store_;
    int told_ = 0;
    KVOToken token_;
};

TEST_F(QDUserCategoriesTest, FollowsTheLoginAndFavouritesButNotTagChanges) {
    EXPECT_EQ(RepliesInFlight().count(), 0u) << "nothing is asked while logged out";
    EXPECT_TRUE(store_->categories().empty());

    manager_->loginUsername(user_.username, user_.password);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return told_ == 1; }, 20));
    // Reads through the QDCategoriesStorage base to show that the store gives the same list
    // through that interface.
    const QDCategoriesStorage& storage = *store_;
    EXPECT_EQ(storage.categories(), expected_);

    post("PostTagsChanged");
    EXPECT_EQ(RepliesInFlight().count(), 0u);
    EXPECT_EQ(store_->categories(), expected_);

    // A favourite empties the list at once without a notice, then the refetch brings one notice
    // and the same categories back.
    post("PostFavorited");
    EXPECT_TRUE(store_->categories().empty()) << "emptied at once";
    EXPECT_EQ(told_, 1) << "silently";
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return told_ == 2; }, 20));
    EXPECT_EQ(store_->categories(), expected_);

    manager_->logout();
    EXPECT_TRUE(store_->categories().empty());
    EXPECT_EQ(RepliesInFlight().count(), 0u);
    EXPECT_EQ(told_, 2);
    // There are two fetches in all, one at login and one after the favourite, so neither the tag
    // change nor the logout sent a request.
    EXPECT_EQ(siteRequestCount("GET", "user_categories"), 2);
}

TEST_F(QDUserCategoriesTest, CategoriesOfAUserWhoHasLoggedOutAreDropped) {
    // The site holds the login's categories request, so the logout happens while that request is
    // still in flight.
    site().site().holdNextRequest("user_categories");
    manager_->loginUsername(user_.username, user_.password);
    RepliesInFlight oldUsersCategories;
    ASSERT_EQ(oldUsersCategories.count(), 1u);
    manager_->logout();
    site().site().release("user_categories");
    // Once released after the logout, the stale reply arrives but is discarded: the list stays
    // empty and the observer hears nothing.
    ASSERT_TRUE(oldUsersCategories.wait());
    EXPECT_TRUE(store_->categories().empty());
    EXPECT_EQ(told_, 0);
}
