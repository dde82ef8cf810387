/*
 * Exercises the shared application object. The tests cover status-bar orientation and its
 * notifications, the network indicator listener, the launch-to-terminate life cycle through
 * UIApplicationMain with a delegate, URL opening through a pluggable opener, and background tasks.
 * The application is one shared instance, so the fixture's TearDown puts the indicator, its
 * listener and the orientation back after every test.
 */
#include "platform/ui/UIApplication.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURL.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

namespace {

// Leaves the shared application as every test found it.
class UIApplicationTest : public ::testing::Test {
protected:
    void TearDown() override {
        application->setNetworkActivityIndicatorListener(nullptr);
        application->setNetworkActivityIndicatorVisible(false);
        application->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    }

    // sharedApplication returns the same instance each time, so a change made in one test would
    // carry into the next.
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
    // Repeating a value that is already set does not reach the listener. Four calls produce two
    // notifications.
    application->setNetworkActivityIndicatorVisible(true);
    application->setNetworkActivityIndicatorVisible(true);
    application->setNetworkActivityIndicatorVisible(false);
    application->setNetworkActivityIndicatorVisible(false);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));

    application->setNetworkActivityIndicatorListener(nullptr);
    application->setNetworkActivityIndicatorVisible(true);
    EXPECT_EQ(heard.size(), 2u);
    // With no listener the flag still changes. Nobody is told.
    EXPECT_TRUE(application->isNetworkActivityIndicatorVisible());
}

TEST_F(UIApplicationTest, IndicatorListenerMayReadTheFlagAndRemoveItself) {
    // A listener that calls back into the application must not deadlock on it.
    std::vector<bool> seen;
    application->setNetworkActivityIndicatorListener([&](bool) {
        // Inside the callback the flag already holds the new value. Removing the listener here
        // means the later change to false is never heard.
        seen.push_back(application->isNetworkActivityIndicatorVisible());
        application->setNetworkActivityIndicatorListener(nullptr);
    });
    application->setNetworkActivityIndicatorVisible(true);
    application->setNetworkActivityIndicatorVisible(false);
    EXPECT_EQ(seen, (std::vector<bool>{true}));
}

namespace {

// A small application: its delegate makes the window with a root controller
// at launch and records the life cycle.
class RootController : public UIViewController {
public:
    void viewDidAppear(bool) override { appeared = true; }
    bool appeared = false;
};

class SmallAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(UIApplication&, const Value&) override {
        events.push_back("didFinishLaunching");
        window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        root = std::make_shared<RootController>();
        window_->setRootViewController(root);
        window_->makeKeyAndVisible();
        return true;
    }
    void applicationDidBecomeActive(UIApplication&) override { events.push_back("didBecomeActive"); }
    void applicationWillResignActive(UIApplication&) override { events.push_back("willResignActive"); }
    void applicationDidEnterBackground(UIApplication&) override { events.push_back("didEnterBackground"); }
    void applicationWillEnterForeground(UIApplication&) override { events.push_back("willEnterForeground"); }
    void applicationWillTerminate(UIApplication&) override { events.push_back("willTerminate"); }
    std::shared_ptr<UIWindow> window() const override { return window_; }

    std::vector<std::string> events;
    std::shared_ptr<RootController> root;
    std::shared_ptr<UIWindow> window_;
};

}  // namespace

TEST_F(UIApplicationTest, SmallAppStartsThroughTheMainFunctionWithItsRootController) {
    std::shared_ptr<SmallAppDelegate> delegate;
    bool sawRootOnScreen = false;
    // Once launched, look around from the main loop and end the run.
    dispatch_async(dispatch_get_main_queue(), [&] {
        dispatch_async(dispatch_get_main_queue(), [&] {
            sawRootOnScreen = delegate && delegate->root->appeared && delegate->window_->isKeyWindow() &&
                              delegate->root->view()->window() == delegate->window_;
            application->enterBackground();
            application->enterForeground();
            // terminate ends UIApplicationMain, which then returns the status checked below.
            application->terminate();
        });
    });
    char name[] = "small-app";
    char* argv[] = {name, nullptr};
    // The factory builds the delegate and the test keeps a copy, so the test can inspect it after
    // the run.
    const int status = UIApplicationMain(1, argv, [&] {
        delegate = std::make_shared<SmallAppDelegate>();
        return delegate;
    });
    EXPECT_EQ(status, 0);
    ASSERT_NE(delegate, nullptr);
    EXPECT_TRUE(sawRootOnScreen);
    // Returning to the foreground sends willEnterForeground and then didBecomeActive again, so
    // didBecomeActive appears twice.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"didFinishLaunching", "didBecomeActive", "willResignActive",
                                                          "didEnterBackground", "willEnterForeground",
                                                          "didBecomeActive", "willTerminate"}));
    EXPECT_EQ(application->delegate(), delegate);
    // The delegate follows the application in the responder chain.
    EXPECT_EQ(application->nextResponder(), delegate);
    // Hides the launched window so it no longer shows once this test is over.
    delegate->window_->setHidden(true);
}

TEST_F(UIApplicationTest, LifeCycleWithoutADelegateIsHarmless) {
    // With no delegate, each life-cycle step still moves applicationState, and the application has
    // no next responder.
    application->launch(nullptr);
    application->enterBackground();
    EXPECT_EQ(application->applicationState(), UIApplicationStateBackground);
    application->enterForeground();
    EXPECT_EQ(application->applicationState(), UIApplicationStateActive);
    application->receiveMemoryWarning();
    EXPECT_EQ(application->nextResponder(), nullptr);
}

TEST_F(UIApplicationTest, OpenURLHandsWebAndMailAddressesToTheOpener) {
    std::vector<std::string> opened;
    // The opener stands in for the host and records each URL it is handed. Returning true reports
    // success.
    application->setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    struct Case {
        const char* name;
        const char* url;
        bool opens;
    };
    const std::array<Case, 6> cases{{
        {"http", "http://example.org/a?b=1", true},
        {"https in capitals", "HTTPS://example.org/", true},
        {"mail", "mailto:someone@example.org", true},
        {"a file", "file:///etc/passwd", false},
        {"an application scheme", "fb123://authorize", false},
        {"shell characters stay one argument", "http://example.org/;rm%20-rf%20$HOME&x=$(id)", true},
    }};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        opened.clear();
        auto url = NSURL::URLWithString(row.url);
        // A string NSURL cannot parse gives no URL, which must then be a row that does not open.
        if (!url) {
            EXPECT_FALSE(row.opens);
            continue;
        }
        EXPECT_EQ(application->canOpenURL(url), row.opens);
        EXPECT_EQ(application->openURL(url), row.opens);
        EXPECT_EQ(opened.size(), row.opens ? 1u : 0u);
        if (row.opens) {
            // The opener receives the URL's absoluteString as one string, shell characters and
            // all.
            EXPECT_EQ(opened[0], url->absoluteString());
        }
    }
    EXPECT_FALSE(application->openURL(nullptr));
    application->setURLOpener(nullptr);
}

TEST_F(UIApplicationTest, BackgroundTasksExpireThroughTheirHandlers) {
    std::vector<UIBackgroundTaskIdentifier> expired;
    // first is declared before the call so that the handler, which captures it by reference, sees
    // the identifier assigned here.
    UIBackgroundTaskIdentifier first = 0;
    first = application->beginBackgroundTaskWithExpirationHandler([&] {
        expired.push_back(first);
        // The handler ends its own task, so expiry removes it. The second task has no handler and
        // stays counted.
        application->endBackgroundTask(first);
    });
    const auto second = application->beginBackgroundTaskWithExpirationHandler(nullptr);
    EXPECT_NE(first, UIBackgroundTaskInvalid);
    EXPECT_NE(first, second);
    EXPECT_EQ(application->backgroundTaskCount(), 2u);
    application->expireBackgroundTasks();
    EXPECT_EQ(expired, std::vector<UIBackgroundTaskIdentifier>{first});
    EXPECT_EQ(application->backgroundTaskCount(), 1u);
    application->endBackgroundTask(second);
    // Ending UIBackgroundTaskInvalid changes nothing, so the count reaches 0 through the second
    // task alone.
    application->endBackgroundTask(UIBackgroundTaskInvalid);
    EXPECT_EQ(application->backgroundTaskCount(), 0u);
}

TEST_F(UIApplicationTest, StatusBarOrientationChangesAreAnnounced) {
    std::vector<std::string> heard;
    auto will = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIApplicationWillChangeStatusBarOrientationNotification, nullptr, nullptr, [&](const NSNotification& n) {
            heard.push_back("will " + n.userInfo()[UIApplicationStatusBarOrientationUserInfoKey].stringValue() + " now " +
                            std::to_string(application->statusBarOrientation()));
        });
    auto did = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIApplicationDidChangeStatusBarOrientationNotification, nullptr, nullptr, [&](const NSNotification& n) {
            heard.push_back("did " + n.userInfo()[UIApplicationStatusBarOrientationUserInfoKey].stringValue() + " now " +
                            std::to_string(application->statusBarOrientation()));
        });
    application->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
    // The second call repeats the current orientation and posts nothing, so only one pair is
    // heard.
    application->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
    // In each entry the notice's value is the opposite of what the getter returns at that moment.
    // The will notice carries the coming orientation while the old one still holds, and the did
    // notice carries the previous one after the change.
    EXPECT_EQ(heard, (std::vector<std::string>{"will 4 now 1", "did 1 now 4"}));
    // In landscape the 20-point bar runs along the 1024-point side of the screen.
    EXPECT_EQ(application->statusBarFrame(), CGRectMake(0, 0, 20, 1024));
    application->setStatusBarHidden(true, UIStatusBarAnimationFade);
    // A hidden status bar reports an empty frame.
    EXPECT_EQ(application->statusBarFrame(), CGRectZero);
    application->setStatusBarHidden(false);
}
