/*
 * Checks that turning network activity off, once on the main thread and once from a worker, leaves
 * alone an activity indicator that was made visible directly through the application.
 */
#include "networking/foundation/TBNetworkActivity.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/UIApplication.h"
#include "tests/support/RunLoopSpinning.h"

TEST(TBNetworkActivity, LeavesAnIndicatorItDidNotShowAlone) {
    UIApplication::sharedApplication()->setNetworkActivityIndicatorVisible(true);
    TBNetworkActivity::disableNetworkActivity();
    std::thread([] { TBNetworkActivity::disableNetworkActivity(); }).join();
    // Give anything wrongly queued to the main thread its chance to run.
    spinMainRunLoopUntil([] { return false; }, 0.05);
    EXPECT_TRUE(UIApplication::sharedApplication()->isNetworkActivityIndicatorVisible());
    // Hides the indicator again so later tests start with it off.
    UIApplication::sharedApplication()->setNetworkActivityIndicatorVisible(false);
}
