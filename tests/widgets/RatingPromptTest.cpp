/*
 * Tests the rating prompt: when it decides to ask, what it stores in user defaults, and how it
 * reacts to each alert button. The fixture gives each test a temporary home with its own bundle,
 * whose Info.plist holds the version. It resets the main bundle, the standard defaults and the
 * prompt's shared state, and installs a fake presenter, a recording delegate and a URL opener that
 * only records. Counting runs on a separate queue and alerts appear through the main queue, so the
 * helpers wait for pending counts and then drain the main queue before a test reads results. A
 * virtual clock moves time in seconds, and a reachability fake sets the network state.
 */
#include "widgets/rating_prompt/RatingPrompt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/system/SCNetworkReachabilityFake.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"
#include "widgets/rating_prompt/RatingPromptAlertViewPresenter.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/VirtualClock.h"

namespace {

// Seconds in a day. Stored dates are seconds since 1970, so day counts are multiplied by this.
constexpr double kDay = 86400;

// Stands in for an alert. It starts visible, and a dismissal hides it, records whether it was
// animated and passes the button index to the callback the prompt supplied.
class FakeAlert final : public RatingPromptAlert {
public:
    bool isVisible() const override { return visible; }
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated) override {
        visible = false;
        dismissedAnimated = animated;
        if (didDismiss) didDismiss(buttonIndex);
    }

    std::string title, message, cancel;
    std::vector<std::string> others;
    std::function<void(long)> didDismiss;
    bool visible = true;
    // Starts true, so a false value shows that a dismissal asked for no animation.
    bool dismissedAnimated = true;
};

// Records every alert it is asked to show and returns it, so tests can read its texts and press
// its buttons through dismissWithClickedButtonIndex.
class FakePresenter final : public RatingPromptAlertPresenter {
public:
    std::shared_ptr<RatingPromptAlert> showAlert(const std::string& title, const std::string& message,
                                                 const std::string& cancelButtonTitle,
                                                 const std::vector<std::string>& otherButtonTitles,
                                                 std::function<void(long)> didDismiss) override {
        auto alert = std::make_shared<FakeAlert>();
        alert->title = title;
        alert->message = message;
        alert->cancel = cancelButtonTitle;
        alert->others = otherButtonTitles;
        alert->didDismiss = std::move(didDismiss);
        alerts.push_back(alert);
        return alert;
    }
    std::vector<std::shared_ptr<FakeAlert>> alerts;
};

// Records delegate callbacks in order as short words, which tests compare whole against expected
// lists.
class RecordingDelegate final : public RatingPromptDelegate {
public:
    void ratingPromptDidDisplayAlert(RatingPrompt&) override { calls.push_back("display"); }
    void ratingPromptDidDeclineToRate(RatingPrompt&) override { calls.push_back("decline"); }
    void ratingPromptDidOptToRate(RatingPrompt&) override { calls.push_back("rate"); }
    void ratingPromptDidOptToRemindLater(RatingPrompt&) override { calls.push_back("remind"); }
    std::vector<std::string> calls;
};

class RatingPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundle = home.path() + "/bundle";
        std::filesystem::create_directories(bundle);
        writeInfo("1.0");
        ::setenv("QUINDARA_BUNDLE", bundle.c_str(), 1);
        // Each reset clears state that an earlier test may have left in the process-wide bundle,
        // defaults and prompt.
        NSBundle::resetMainBundleForTesting();
        NSUserDefaults::resetStandardUserDefaults();
        RatingPrompt::resetForTesting();
        RatingPrompt::setAppId("123456");
        // Prompt after 3 days and remind after 7. The use limit is left at its default, which the
        // tests below treat as 20 uses not enough and 21 enough.
        RatingPrompt::setDaysUntilPrompt(3);
        RatingPrompt::setTimeBeforeReminding(7);
        RatingPrompt::setAlertPresenter(presenter);
        RatingPrompt::setDelegate(delegate);
        // Nothing listens there: the probe's connection fails quietly.
        RatingPrompt::setConnectivityProbeURL("http://127.0.0.1:9/");
        // Opening a URL only records it and reports success.
        UIApplication::sharedApplication()->setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        RatingPrompt::resetForTesting();
        UIApplication::sharedApplication()->setURLOpener(nullptr);
        ::unsetenv("QUINDARA_BUNDLE");
        NSBundle::resetMainBundleForTesting();
        NSUserDefaults::resetStandardUserDefaults();
    }

    // Writes a minimal plist with the given version and resets the bundle, so the next read sees
    // it; changing the version between launches stands for an update.
    void writeInfo(const std::string& version) {
        std::ofstream(bundle + "/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleVersion</key><string>"
            << version << "</string><key>CFBundleDisplayName</key><string>Quindara</string></dict></plist>\n";
        NSBundle::resetMainBundleForTesting();
    }

    // Counts uses as the application does and lets any alert they queued show.
    void launch(int times = 1) {
        // appLaunched(true) queues the count; waitForPendingCounts waits for the counting queue,
        // and drainMainQueue then lets any alert it queued appear.
        for (int i = 0; i < times; ++i) RatingPrompt::appLaunched(true);
        RatingPrompt::waitForPendingCounts();
        drainMainQueue();
    }
    void significantEvent() {
        RatingPrompt::userDidSignificantEvent(true);
        RatingPrompt::waitForPendingCounts();
        drainMainQueue();
    }
    // Blocks already queued on the main queue run before this one.
    static void drainMainQueue() {
        // The flag is shared so the queued block and the wait see the same bool. ASSERT_TRUE in a
        // void helper ends only the helper, not the calling test.
        auto done = std::make_shared<bool>(false);
        dispatch_async(dispatch_get_main_queue(), [done] { *done = true; });
        ASSERT_TRUE(spinMainRunLoopUntil([done] { return *done; }));
    }
    static std::shared_ptr<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }

    TemporaryHome home;
    VirtualClock clock;
    // Starts reachable, so by default the network check passes.
    SCNetworkReachabilityFake reachability{kSCNetworkReachabilityFlagsReachable};
    std::string bundle;
    std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::vector<std::string> opened;
};

}  // namespace

// The first launch stores the bundle version, counts one use and takes the current virtual time as
// the first-use date; one use is far below the limit, so no alert appears.
TEST_F(RatingPromptTest, FirstRunTracksTheBundleVersionAndCountsOneUse) {
    const double start = NSDate::now().timeIntervalSince1970();
    launch();
    EXPECT_EQ(defaults()->stringForKey(kRatingPromptCurrentVersion), "1.0");
    EXPECT_EQ(defaults()->integerForKey(kRatingPromptUseCount), 1);
    EXPECT_DOUBLE_EQ(defaults()->doubleForKey(kRatingPromptFirstUseDate), start);
    EXPECT_TRUE(presenter->alerts.empty());
}

TEST_F(RatingPromptTest, PromptsOnTheFirstUseBeyondTheCountOnceTheDaysHavePassed) {
    launch(25);  // enough uses, too early
    EXPECT_TRUE(presenter->alerts.empty());

    // Zeroing the count keeps the day rule and the use rule apart: the 25 early uses must not
    // count towards the threshold tested next.
    defaults()->setInteger(0, kRatingPromptUseCount);
    clock.advance(3 * kDay);
    launch(20);  // the days have passed, but 20 uses are not more than 20
    EXPECT_TRUE(presenter->alerts.empty());
    launch();
    ASSERT_EQ(presenter->alerts.size(), 1u);
    const auto& alert = *presenter->alerts[0];
    EXPECT_EQ(alert.title, "Rate Quindara");
    EXPECT_EQ(alert.message,
              "If you enjoy using Quindara, would you mind taking a moment to rate it? It won't take more than a "
              "minute. Thanks for your support!");
    EXPECT_EQ(alert.cancel, "No, Thanks");
    EXPECT_EQ(alert.others, (std::vector<std::string>{"Rate Quindara", "Remind me later"}));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"display"});
}

TEST_F(RatingPromptTest, DecisionTable) {
    struct Row {
        const char* name;
        double daysAgo;
        int uses;
        int events;
        long eventsUntilPrompt;
        bool declined;
        bool rated;
        double remindedDaysAgo;  // -1: never asked
        bool debug;
        bool expected;
    };
    const Row rows[] = {
        {"all met", 3, 21, 0, -1, false, false, -1, false, true},
        {"one second too early", 3 - 1 / kDay, 21, 0, -1, false, false, -1, false, false},
        {"uses not above the limit", 3, 20, 0, -1, false, false, -1, false, false},
        {"zero events needed above zero", 3, 21, 0, 0, false, false, -1, false, false},
        {"one event passes a limit of zero", 3, 21, 1, 0, false, false, -1, false, true},
        {"declined", 3, 21, 0, -1, true, false, -1, false, false},
        {"rated", 3, 21, 0, -1, false, true, -1, false, false},
        {"reminder still waiting", 10, 21, 0, -1, false, false, 6.9, false, false},
        {"reminder waited its days", 10, 21, 0, -1, false, false, 7, false, true},
        {"debug says yes at once", 0, 0, 0, -1, true, true, 0, true, true},
    };
    // now is read once, so every row measures its days from the same instant.
    auto prompt = RatingPrompt::sharedInstance();
    const double now = NSDate::now().timeIntervalSince1970();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RatingPrompt::setSignificantEventsUntilPrompt(row.eventsUntilPrompt);
        RatingPrompt::setDebug(row.debug);
        // Each row writes the stored dates, counts and answers straight into defaults and then
        // asks ratingConditionsHaveBeenMet. The event rows show that a limit of 0 needs more than
        // 0 events, so 1 passes. Debug says yes even with declined and rated set.
        defaults()->setDouble(now - row.daysAgo * kDay, kRatingPromptFirstUseDate);
        defaults()->setInteger(row.uses, kRatingPromptUseCount);
        defaults()->setInteger(row.events, kRatingPromptSignificantEventCount);
        defaults()->setBool(row.declined, kRatingPromptDeclinedToRate);
        defaults()->setBool(row.rated, kRatingPromptRatedCurrentVersion);
        // A reminder never asked for is stored as 0; otherwise its date is that many days before
        // now. 7 days passes, 6.9 does not.
        defaults()->setDouble(row.remindedDaysAgo < 0 ? 0 : now - row.remindedDaysAgo * kDay,
                              kRatingPromptReminderRequestDate);
        EXPECT_EQ(prompt->ratingConditionsHaveBeenMet(), row.expected);
    }
}

// One launch, then 20 more after 3 days, make 21 uses, so the first alert appears. Button 2 is
// remind later. After it, 50 launches one second short of 7 days bring no second alert, and a
// launch at exactly 7 days brings one.
TEST_F(RatingPromptTest, RemindLaterWaitsItsDaysWhateverTheCounts) {
    launch();
    clock.advance(3 * kDay);
    launch(20);
    ASSERT_EQ(presenter->alerts.size(), 1u);
    presenter->alerts[0]->dismissWithClickedButtonIndex(2, true);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"display", "remind"}));

    clock.advance(7 * kDay - 1);
    launch(50);
    EXPECT_EQ(presenter->alerts.size(), 1u);
    clock.advance(1);
    launch();
    EXPECT_EQ(presenter->alerts.size(), 2u);
}

TEST_F(RatingPromptTest, NeverIsKeptForTheVersion) {
    launch();
    clock.advance(3 * kDay);
    launch(20);
    ASSERT_EQ(presenter->alerts.size(), 1u);
    // Button 0 is the cancel button. Declining is stored, and neither 100 days with 100 launches
    // nor a direct showPrompt brings another alert.
    presenter->alerts[0]->dismissWithClickedButtonIndex(0, true);
    EXPECT_TRUE(defaults()->boolForKey(kRatingPromptDeclinedToRate));

    clock.advance(100 * kDay);
    launch(100);
    RatingPrompt::showPrompt();
    EXPECT_EQ(presenter->alerts.size(), 1u);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"display", "decline"}));
    // A restart reads the same answer from the file.
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_TRUE(defaults()->boolForKey(kRatingPromptDeclinedToRate));
}

// A version change restarts everything. After 5 uses with all three answers set on 1.0, the first
// launch of 1.1 counts 1 use and 0 events, sets the first-use date to now and clears declined,
// rated and the reminder date.
TEST_F(RatingPromptTest, ANewVersionStartsCountsAndAnswersOver) {
    launch(5);
    defaults()->setBool(true, kRatingPromptDeclinedToRate);
    defaults()->setBool(true, kRatingPromptRatedCurrentVersion);
    defaults()->setDouble(12345, kRatingPromptReminderRequestDate);

    clock.advance(kDay);
    writeInfo("1.1");
    launch();
    EXPECT_EQ(defaults()->stringForKey(kRatingPromptCurrentVersion), "1.1");
    EXPECT_EQ(defaults()->integerForKey(kRatingPromptUseCount), 1);
    EXPECT_EQ(defaults()->integerForKey(kRatingPromptSignificantEventCount), 0);
    EXPECT_DOUBLE_EQ(defaults()->doubleForKey(kRatingPromptFirstUseDate), NSDate::now().timeIntervalSince1970());
    EXPECT_FALSE(defaults()->boolForKey(kRatingPromptDeclinedToRate));
    EXPECT_FALSE(defaults()->boolForKey(kRatingPromptRatedCurrentVersion));
    EXPECT_EQ(defaults()->doubleForKey(kRatingPromptReminderRequestDate), 0);

    // First count of the next version a significant event: the date waits for the next count.
    writeInfo("1.2");
    // The version change still resets the use count to 0 while the event is counted as 1.
    significantEvent();
    EXPECT_EQ(defaults()->integerForKey(kRatingPromptUseCount), 0);
    EXPECT_EQ(defaults()->integerForKey(kRatingPromptSignificantEventCount), 1);
    EXPECT_EQ(defaults()->doubleForKey(kRatingPromptFirstUseDate), 0);
    launch();
    EXPECT_DOUBLE_EQ(defaults()->doubleForKey(kRatingPromptFirstUseDate), NSDate::now().timeIntervalSince1970());
}

TEST_F(RatingPromptTest, RateMarksTheVersionAndOpensTheReviewPage) {
    // Debug prompts on the first launch. Button 1 is rate, which marks the version rated and opens
    // one URL carrying the app id set in SetUp.
    RatingPrompt::setDebug(true);
    launch();
    ASSERT_EQ(presenter->alerts.size(), 1u);
    presenter->alerts[0]->dismissWithClickedButtonIndex(1, true);
    EXPECT_TRUE(defaults()->boolForKey(kRatingPromptRatedCurrentVersion));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=123456"),
              std::string::npos);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"display", "rate"}));
}

// Debug does not lift two checks: appLaunched(false) never prompts, and the flags must be readable
// and must not need a connection. Flags holding only TransientConnection pass. Every one of the
// four calls counts a use, so the count ends at 4.
TEST_F(RatingPromptTest, TheCallersFlagAndTheNetworkStillGateDebugMode) {
    RatingPrompt::setDebug(true);
    RatingPrompt::appLaunched(false);
    RatingPrompt::waitForPendingCounts();
    drainMainQueue();
    EXPECT_TRUE(presenter->alerts.empty());

    reachability.setFlags(kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsConnectionRequired);
    launch();
    EXPECT_TRUE(presenter->alerts.empty());
    reachability.setReadable(false);
    launch();
    EXPECT_TRUE(presenter->alerts.empty());
    reachability.setReadable(true);
    reachability.setFlags(kSCNetworkReachabilityFlagsTransientConnection);
    launch();
    EXPECT_EQ(presenter->alerts.size(), 1u);
    EXPECT_EQ(defaults()->integerForKey(kRatingPromptUseCount), 4);
}

// The probe is asked for from the counting queue, whose threads turn no run
// loop, and from the caller's thread: either way it must reach the site.
TEST_F(RatingPromptTest, TheProbeReachesTheSiteFromEveryThreadThatAsks) {
    // The probe's request may finish after launch returns, so the request count is read while the
    // main run loop spins. After remind later, showPrompt from the test thread must bring a second
    // request.
    LoopbackHTTPServer site;
    site.reply("/probe", {});
    RatingPrompt::setConnectivityProbeURL(site.URL("/probe"));
    RatingPrompt::setDebug(true);
    launch();
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return site.requestCount() == 1; }));
    EXPECT_EQ(presenter->alerts.size(), 1u);

    presenter->alerts[0]->dismissWithClickedButtonIndex(2, true);
    RatingPrompt::showPrompt();
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return site.requestCount() == 2; }));
}

// Resigning active dismisses the visible alert without animation. It stores no answer and sends no
// delegate call beyond display.
TEST_F(RatingPromptTest, LeavingTheActiveStateHidesTheAlertAndRecordsNothing) {
    RatingPrompt::setDebug(true);
    launch();
    ASSERT_EQ(presenter->alerts.size(), 1u);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationWillResignActiveNotification,
                                                                UIApplication::sharedApplication());
    EXPECT_FALSE(presenter->alerts[0]->visible);
    EXPECT_FALSE(presenter->alerts[0]->dismissedAnimated);
    EXPECT_FALSE(defaults()->boolForKey(kRatingPromptDeclinedToRate));
    EXPECT_FALSE(defaults()->boolForKey(kRatingPromptRatedCurrentVersion));
    EXPECT_EQ(defaults()->doubleForKey(kRatingPromptReminderRequestDate), 0);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"display"});
}

// Uses the real alert-view presenter: the alert becomes visible once the main run loop runs, and
// dismissing with index 2 passes 2 to the callback.
TEST(RatingPromptAlertViewPresenter, ShowsAnAlertViewAndReportsTheButtonThatDismissedIt) {
    VirtualClock clock;
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    RatingPromptAlertViewPresenter presenter;
    // −2 is no button index, so any other value shows the callback has run.
    long dismissedWith = -2;
    auto alert = presenter.showAlert("Rate Quindara", "Please", "No, Thanks", {"Rate Quindara", "Remind me later"},
                                     [&](long index) { dismissedWith = index; });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return alert->isVisible(); }));
    alert->dismissWithClickedButtonIndex(2, false);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return dismissedWith != -2; }));
    EXPECT_EQ(dismissedWith, 2);
    EXPECT_FALSE(alert->isVisible());
    window->setHidden(true);
}
