/*
 * Checks that a tracked view controller sends one screen-view hit when it appears and sends
 * nothing without a view name. Each test gets a fresh dispatcher whose store lives in a temporary
 * home, and a tracker aimed at a local collection server. TearDown restores the global debug and
 * base URL settings, so later tests start clean.
 */
#include "analytics/MTTrackedViewController.h"

#include <gtest/gtest.h>

#include "analytics/MTCollectionEndpoint.h"
#include "analytics/MTTrackerImpl.h"
#include "tests/analytics/CollectionServer.h"
#include "tests/analytics/LogCapture.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"

namespace {

class MTTrackedViewControllerTest : public ::testing::Test {
protected:
    TemporaryHome home;
    LogCapture log;
    CollectionServer server;
    std::shared_ptr<MTDispatcher> dispatcher;
    std::shared_ptr<MTTrackerImpl> tracker;

    void SetUp() override {
        // The base URL is set before the tracker is made, since a tracker's state takes its
        // default dispatch URL when it is created.
        MTSetCollectionBaseUrl(server.baseUrl());
        dispatcher = MTDispatcher::dispatcherWithDatastorePath(home.path() + "/appmetrics-v2.sql", 0);
        ASSERT_TRUE(dispatcher);
        tracker = MTTrackerImpl::trackerWithDispatcher(dispatcher, "UA-TEST-1", "Quindara", std::string("2.1"));
        ASSERT_TRUE(tracker);
    }
    void TearDown() override {
        MTSetDebugEnabled(false);
        MTSetCollectionBaseUrl("");
    }
};

TEST_F(MTTrackedViewControllerTest, SendsItsScreenViewWhenItAppears) {
    auto controller = std::make_shared<MTTrackedViewController>();
    controller->setTracker(tracker);
    controller->setTrackedViewName(std::string("Grid"));
    controller->viewDidAppear(false);
    // Sending is asynchronous, so the main run loop is spun until the server has a request.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return server.requestCount() >= 1; }));
    const auto hits = server.hits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].parameters.at("t"), "appview");
    EXPECT_EQ(hits[0].parameters.at("cd"), "Grid");
}

TEST_F(MTTrackedViewControllerTest, WithoutANameItLogsAndSendsNothing) {
    MTSetDebugEnabled(true);
    auto controller = std::make_shared<MTTrackedViewController>();
    controller->setTracker(tracker);
    controller->viewDidAppear(false);
    // The missing name is logged exactly once and no request reaches the server.
    EXPECT_EQ(log.count("Tracked view controller missing view name."), 1);
    EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
