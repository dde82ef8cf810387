/*
 * Tests a manager that counts running network operations from start and finish notifications and
 * mirrors that count onto the host application's activity indicator flag. Each test begins with a
 * hidden indicator and a fresh, enabled manager. Notifications go through post(), which also spins
 * the main run loop briefly, because the manager applies visibility changes on the main loop
 * rather than inside the notification. Showing needs only that short spin, while hiding waits out
 * a delay that the first test measures against a virtual clock.
 */
#include "networking/http/NKNetworkActivityIndicatorManager.h"

#include <gtest/gtest.h>

#include "networking/http/NKURLConnectionOperation.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/ui/UIApplication.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/VirtualClock.h"

namespace {

// The flag the host shows.
bool indicatorVisible() { return UIApplication::sharedApplication()->isNetworkActivityIndicatorVisible(); }

class NKNetworkActivityIndicatorManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object outlives each test, so its flag is reset first in case an earlier
        // test left it shown.
        UIApplication::sharedApplication()->setNetworkActivityIndicatorVisible(false);
        manager = std::make_shared<NKNetworkActivityIndicatorManager>();
        manager->setEnabled(true);
        operation = std::make_shared<NKURLConnectionOperation>(
            NSURLRequest::requestWithURL(NSURL::URLWithString("http://127.0.0.1/")));
    }
    void post(const char* name, const std::shared_ptr<NSObject>& object) {
        NSNotificationCenter::defaultCenter()->postNotificationName(name, object);
        spinMainRunLoopUntil([] { return false; }, 0.05);  // lets the queued update run
    }

    std::shared_ptr<NKNetworkActivityIndicatorManager> manager;
    std::shared_ptr<NKURLConnectionOperation> operation;
};

}  // namespace

// The hide delay lies between 0.16 and 0.18 virtual seconds: after the last finish the indicator
// is still up at 0.16 and has gone by 0.18. A start inside that window keeps it up.
TEST_F(NKNetworkActivityIndicatorManagerTest, ShowsAtOnceAndHidesOnlyAfterTheDelay) {
    VirtualClock clock;
    post(NKNetworkingOperationDidStartNotification, operation);
    EXPECT_EQ(manager->activityCount(), 1);
    EXPECT_TRUE(indicatorVisible());

    post(NKNetworkingOperationDidFinishNotification, operation);
    EXPECT_EQ(manager->activityCount(), 0);
    clock.advance(0.1);
    post(NKNetworkingOperationDidStartNotification, operation);
    clock.advance(0.1);  // the first hide timer was replaced; the count is positive anyway
    spinMainRunLoopUntil([] { return false; }, 0.05);
    EXPECT_TRUE(indicatorVisible());

    post(NKNetworkingOperationDidFinishNotification, operation);
    clock.advance(0.16);
    spinMainRunLoopUntil([] { return false; }, 0.05);
    EXPECT_TRUE(indicatorVisible());
    clock.advance(0.02);
    EXPECT_TRUE(spinMainRunLoopUntil([] { return !indicatorVisible(); }));
}

TEST_F(NKNetworkActivityIndicatorManagerTest, CountsOnlyOperationsWithAURLAndNeverBelowZero) {
    // A finish with nothing running leaves the count at zero instead of taking it to minus one.
    post(NKNetworkingOperationDidFinishNotification, operation);
    EXPECT_EQ(manager->activityCount(), 0);
    // Only an operation whose request has a URL is counted; a plain object, a null object and an
    // operation built from a URL-less request are all ignored.
    post(NKNetworkingOperationDidStartNotification, std::make_shared<NSObject>());
    post(NKNetworkingOperationDidStartNotification, nullptr);
    auto withoutURL = std::make_shared<NKURLConnectionOperation>(std::make_shared<NSURLRequest>(nullptr));
    post(NKNetworkingOperationDidStartNotification, withoutURL);
    EXPECT_EQ(manager->activityCount(), 0);
    EXPECT_FALSE(indicatorVisible());
}

TEST_F(NKNetworkActivityIndicatorManagerTest, WhileDisabledItCountsButLeavesTheIndicatorAlone) {
    manager->setEnabled(false);
    post(NKNetworkingOperationDidStartNotification, operation);
    EXPECT_EQ(manager->activityCount(), 1);
    // While disabled, the manager's own visibility follows the count, but nothing is written to
    // the host flag.
    EXPECT_TRUE(manager->isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(indicatorVisible());
    manager->setEnabled(true);
    // Re-enabling does not push the current state at once; the next change in the count does.
    EXPECT_FALSE(indicatorVisible());
    manager->incrementActivityCount();
    EXPECT_TRUE(spinMainRunLoopUntil([] { return indicatorVisible(); }));
}

TEST_F(NKNetworkActivityIndicatorManagerTest, HostListenerHearsEveryChange) {
    std::vector<bool> heard;
    UIApplication::sharedApplication()->setNetworkActivityIndicatorListener([&](bool visible) { heard.push_back(visible); });
    manager->incrementActivityCount();
    spinMainRunLoopUntil([&] { return heard.size() == 1; });
    manager->decrementActivityCount();
    // Hiding is delayed, so this wait allows two seconds.
    spinMainRunLoopUntil([&] { return heard.size() == 2; }, 2);
    UIApplication::sharedApplication()->setNetworkActivityIndicatorListener(nullptr);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}
