/*
 * Checks, against the shared demo site, that a categories store fills itself with the site's
 * categories through one GET made without a login and announces the change by key-value
 * observation. A failed GET leaves the store empty, records the error, and is not tried again.
 */
#include "common/QDCategories.h"

#include <gtest/gtest.h>

#include "platform/foundation/NSKeyValueObserving.h"
#include "tests/common/ContentModelTestSupport.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

RunningDemoSite& site() { return RunningDemoSite::shared(); }

}  // namespace

// The site's categories, fetched from the demo site.
class QDCategoriesTest : public ContentModelTest {
protected:
    void SetUp() override {
        setUpModel(site().site().apiUrl(), site().site().bundleFolder() + "/public.pem");
        // The expected list comes from asking the site directly. Forgetting that request
        // afterwards keeps it out of the request counts the tests check.
        siteCategories_ = itemsOf(site().get("categories")->body, "categories");
        ASSERT_FALSE(siteCategories_.empty());
        forgetSiteRequests();
    }

    std::vector<std::string> siteCategories_;
};

TEST_F(QDCategoriesTest, AStoreFetchesTheSiteCategoriesOnceWithoutALogin) {
    auto store = QDCategories::create();
    EXPECT_TRUE(store->categories().empty());
    int told = 0;
    KVOToken token = store->addObserver("categories", NSKeyValueObservingOptionNew, [&](const KVOChange& change) {
        ++told;
        EXPECT_EQ(change.newValue.ifArray()->size(), siteCategories_.size());
    });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return told == 1; }, 20));
    EXPECT_EQ(store->categories(), siteCategories_);
    const QDCategoriesStorage& storage = *store;
    EXPECT_EQ(storage.categories(), siteCategories_);
    EXPECT_EQ(siteRequestCount("GET", "categories"), 1);
}

TEST_F(QDCategoriesTest, AFailedFetchIsReportedAndNotTriedAgain) {
    // Only the store's first request is refused, so a retry would succeed. The count of one GET
    // and the empty in-flight set show that none is made.
    site().site().failNextRequests("categories", 1);
    auto store = QDCategories::create();
    RepliesInFlight fetch;
    ASSERT_EQ(fetch.count(), 1u);
    ASSERT_TRUE(fetch.wait());
    EXPECT_TRUE(store->categories().empty());
    EXPECT_EQ(tracker().exceptions(), std::vector<std::string>{"NetkitErrorDomain -1011"});
    EXPECT_EQ(RepliesInFlight().count(), 0u);
    EXPECT_EQ(siteRequestCount("GET", "categories"), 1);
}
