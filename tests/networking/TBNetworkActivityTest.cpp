#include "networking/foundation/TBNetworkActivity.h"

#include <gtest/gtest.h>

#include <thread>

#include "networking/http/NKNetworkActivityIndicatorManager.h"
#include "tests/support/RunLoopSpinning.h"

TEST(TBNetworkActivity, LeavesAnIndicatorItDidNotShowAlone) {
    NKSetApplicationNetworkActivityIndicatorVisible(true);
    TBNetworkActivity::disableNetworkActivity();
    std::thread([] { TBNetworkActivity::disableNetworkActivity(); }).join();
    // Give anything wrongly queued to the main thread its chance to run.
    spinMainRunLoopUntil([] { return false; }, 0.05);
    EXPECT_TRUE(NKApplicationNetworkActivityIndicatorVisible());
    NKSetApplicationNetworkActivityIndicatorVisible(false);
}
