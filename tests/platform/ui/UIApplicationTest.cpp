#include "platform/ui/UIApplication.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Leaves the shared application as every test found it.
class UIApplicationTest : public ::testing::Test {
protected:
    void TearDown() override {
        application->setNetworkActivityIndicatorListener(nullptr);
        application->setNetworkActivityIndicatorVisible(false);
        application->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    }

    std::shared_ptr<UIApplication> application = UIApplication::sharedApplication();
};

}  // namespace

TEST_F(UIApplicationTest, StatusBarStartsInPortraitAndFollowsTheHost) {
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(UIApplication::sharedApplication(), application);
    EXPECT_EQ(application->statusBarOrientation(), UIInterfaceOrientationPortrait);
    application->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientationLandscapeLeft);
}

TEST_F(UIApplicationTest, IndicatorListenerHearsOnlyRealChanges) {
    std::vector<bool> heard;
    application->setNetworkActivityIndicatorListener([&](bool visible) { heard.push_back(visible); });
    application->setNetworkActivityIndicatorVisible(true);
    application->setNetworkActivityIndicatorVisible(true);
    application->setNetworkActivityIndicatorVisible(false);
    application->setNetworkActivityIndicatorVisible(false);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));

    application->setNetworkActivityIndicatorListener(nullptr);
    application->setNetworkActivityIndicatorVisible(true);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_TRUE(application->isNetworkActivityIndicatorVisible());
}

TEST_F(UIApplicationTest, IndicatorListenerMayReadTheFlagAndRemoveItself) {
    // A listener that calls back into the application must not deadlock on it.
    std::vector<bool> seen;
    application->setNetworkActivityIndicatorListener([&](bool) {
        seen.push_back(application->isNetworkActivityIndicatorVisible());
        application->setNetworkActivityIndicatorListener(nullptr);
    });
    application->setNetworkActivityIndicatorVisible(true);
    application->setNetworkActivityIndicatorVisible(false);
    EXPECT_EQ(seen, (std::vector<bool>{true}));
}
