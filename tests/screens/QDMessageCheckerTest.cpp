/*
 * Exercises the message checker against a loopback HTTP server whose one control route answers
 * from a queue of scripted broadcasts, taking one per request and falling back to an empty 204
 * reply when the queue is empty. The checker keeps the LastCheck date and the LastMessageId in the
 * standard user defaults, which each test resets and then reads back, along with the alerts on
 * screen. Time moves on a virtual clock, and spinning the main run loop lets due timers fire, so
 * hourly schedules run without real waiting. TearDown cancels the checker before it dismisses
 * leftover alerts and stops the server.
 */
#include "screens/QDMessageChecker.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"
#include "screens/QDAlertView.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"

namespace {

// What the control endpoint answers next: a message (with an id header or
// without), or no message.
struct Broadcast {
    // The defaults make Broadcast{} a 204 reply with an empty body and no id.
    int status = 204;
    std::string text;
    // An absent id sends no id header at all, which differs from sending an empty one.
    std::optional<std::string> id;
};

class QDMessageCheckerTest : public UITestFixture {
protected:
    void SetUp() override {
        NSUserDefaults::resetStandardUserDefaults();
        window = makeKeyWindow();
        // The handler takes the mutex because willAnswer fills the same queue from the test body
        // while the server answers requests.
        server.route("/control/com.example.quindara", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            // When the queue is empty the handler answers with a default Broadcast, that is 204
            // with no body, so extra checks still get a reply.
            const Broadcast next = replies.empty() ? Broadcast{} : replies.front();
            if (!replies.empty()) replies.pop_front();
            // The reason phrase is "OK" only for 200; every other status, 500 included, gets "No
            // Content".
            ScriptedReply reply{next.status, next.status == 200 ? "OK" : "No Content"};
            reply.body = next.text;
            if (next.id) reply.headers.push_back({"X-Quindara-MessageId", *next.id});
            return reply;
        });
        // The checker is pointed at this server's route, so every request it makes is counted by
        // the server.
        checker = std::make_shared<QDMessageChecker>(NSURL::URLWithString(server.URL("/control/com.example.quindara")));
    }
    void TearDown() override {
        // TearDown cancels first, so no planned check runs while the alerts are dismissed (index
        // -1, no animation) and the server is stopped.
        checker->cancel();
        for (const auto& alert : QDAlertView::shownAlerts()) alert->dismissWithClickedButtonIndex(-1, false);
        window->setHidden(true);
        server.stop();
        UITestFixture::TearDown();
        NSUserDefaults::resetStandardUserDefaults();
    }

    // Replies are used in FIFO order, one per request, so queue them in the order the checks will
    // happen.
    void willAnswer(Broadcast broadcast) {
        std::lock_guard lock(mutex);
        replies.push_back(std::move(broadcast));
    }
    // Moves virtual time on; whatever came due runs.
    void advance(double seconds) {
        clock.advance(seconds);
        // The condition is never true, so the loop spins for the full 0.02 s and lets timers that
        // came due after the clock moved run.
        spinMainRunLoopUntil([] { return false; }, 0.02);
    }
    // Waits until the endpoint has been asked `count` times and the replies were handled.
    bool asked(std::size_t count) {
        // Returns false if `count` is never reached. After the extra 0.2 s spin the count must be
        // exactly `count`, so an unexpected further request also fails the check.
        if (!spinMainRunLoopUntil([&] { return server.requestCount() >= count; })) return false;
        // The reply reaches the main queue a moment after the request.
        spinMainRunLoopUntil([] { return false; }, 0.2);
        return server.requestCount() == count;
    }
    // Stores a date `seconds` in the past, as if the checker had last asked then.
    static void lastCheckedSecondsAgo(double seconds) {
        NSUserDefaults::standardUserDefaults()->setObject(Value(NSDate::dateWithTimeIntervalSinceNow(-seconds)),
                                                          "LastCheck");
    }
    static std::optional<std::string> lastMessageId() {
        return NSUserDefaults::standardUserDefaults()->stringForKey("LastMessageId");
    }
    static std::vector<std::string> shownMessages() {
        std::vector<std::string> messages;
        // An alert without a message reads as "".
        for (const auto& alert : QDAlertView::shownAlerts()) messages.push_back(alert->message().value_or(""));
        return messages;
    }
    static void post(const char* name) {
        NSNotificationCenter::defaultCenter()->postNotificationName(name, UIApplication::sharedApplication());
    }

    // Declared first, so it is constructed before the server and checker and destroyed after them.
    TemporaryHome home;
    LoopbackHTTPServer server;
    std::mutex mutex;
    std::deque<Broadcast> replies;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<QDMessageChecker> checker;
};

// The first check runs at once. After 3599 s there is still one request and after 3601 s there are
// two, so the next check comes one hour after the first.
TEST_F(QDMessageCheckerTest, FirstCheckAtOnceThenHourlyAndNoMessageStoresOnlyTheDate) {
    checker->startChecking();
    ASSERT_TRUE(asked(1));
    const Value stored = NSUserDefaults::standardUserDefaults()->objectForKey("LastCheck");
    const NSDate* lastCheck = stored.ifDate();
    ASSERT_NE(lastCheck, nullptr);
    // LastCheck must be a date within one second of now.
    EXPECT_NEAR(lastCheck->timeIntervalSinceNow(), 0, 1);
    EXPECT_EQ(lastMessageId(), std::nullopt);
    EXPECT_TRUE(shownMessages().empty());
    EXPECT_EQ(server.requests()[0].method, "GET");

    advance(3599);
    EXPECT_TRUE(asked(1));
    advance(2);
    EXPECT_TRUE(asked(2));
}

// In each row the reply's id is compared as an integer with the stored one. Stored "9" and reply
// "10" would sort the wrong way as text, but 10 > 9 shows it. A message without an id is shown but
// leaves the stored id unchanged. A 500 reply shows nothing and does not store its id 99.
TEST_F(QDMessageCheckerTest, AMessageIsShownOncePerIdComparedAsIntegers) {
    struct Row {
        const char* name;
        std::optional<std::string> storedBefore;
        Broadcast reply;
        bool shown;
        std::optional<std::string> storedAfter;
    };
    const std::array rows = {
        Row{"an older id", "7", {200, "old news", "5"}, false, "7"},
        Row{"the same id", "7", {200, "old news", "7"}, false, "7"},
        Row{"a newer id", "7", {200, "back at six", "8"}, true, "8"},
        Row{"ids compare as numbers, not texts", "9", {200, "ten", "10"}, true, "10"},
        Row{"the first message ever", std::nullopt, {200, "hello", "1"}, true, "1"},
        Row{"a stored id that is no number counts 0", "abc", {200, "hello", "1"}, true, "1"},
        Row{"a message without id is shown", "7", {200, "no id", std::nullopt}, true, "7"},
        Row{"no message", "7", {204, "", std::nullopt}, false, "7"},
        Row{"a failure", "7", {500, "broken", "99"}, false, "7"},
    };
    std::size_t requests = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto defaults = NSUserDefaults::standardUserDefaults();
        if (row.storedBefore)
            defaults->setObject(Value(*row.storedBefore), "LastMessageId");
        else
            defaults->removeObjectForKey("LastMessageId");
        willAnswer(row.reply);
        checker->doCheck();
        // The server's count is cumulative, so the expected number grows by one each row.
        ASSERT_TRUE(asked(++requests));
        EXPECT_EQ(shownMessages(), row.shown ? std::vector<std::string>{row.reply.text} : std::vector<std::string>{});
        // The checker keeps a current alert exactly when the row shows a message.
        EXPECT_EQ(checker->alertView() != nullptr, row.shown);
        EXPECT_EQ(lastMessageId(), row.storedAfter);
        if (row.shown) {
            // Its "ok" closes it and lets the next message come.
            ASSERT_EQ(checker->alertView()->buttonTitleAtIndex(0), "ok");
            EXPECT_FALSE(checker->alertView()->title().has_value());
            // Dismissing with button 0 clears the checker's alert, which the next row needs for
            // its own alert to appear.
            checker->alertView()->dismissWithClickedButtonIndex(0, false);
            EXPECT_EQ(checker->alertView(), nullptr);
        }
    }
}

// While "first" is open, the reply with id 2 is dropped and the stored id stays 1. Once "first" is
// dismissed, the same id 2 counts as new and is shown.
TEST_F(QDMessageCheckerTest, AMessageArrivingWhileOneIsOpenWaitsForALaterCheck) {
    willAnswer({200, "first", "1"});
    checker->doCheck();
    ASSERT_TRUE(asked(1));
    willAnswer({200, "second", "2"});
    checker->doCheck();
    ASSERT_TRUE(asked(2));
    EXPECT_EQ(shownMessages(), std::vector<std::string>{"first"});
    EXPECT_EQ(lastMessageId(), "1");

    checker->alertView()->dismissWithClickedButtonIndex(0, false);
    willAnswer({200, "second", "2"});
    checker->doCheck();
    ASSERT_TRUE(asked(3));
    EXPECT_EQ(shownMessages(), std::vector<std::string>{"second"});
    EXPECT_EQ(lastMessageId(), "2");
}

// The next check comes one hour after LastCheck. Checked 600 s ago, it comes 3600 - 600 = 3000 s
// later: after 2998 s there is still no request, and after 3001 s there is one. Checked 7200 s
// ago, it is overdue and runs at once.
TEST_F(QDMessageCheckerTest, BackInTheForegroundTheNextCheckComesAnHourAfterTheLast) {
    struct Row {
        const char* name;
        double lastCheckAgo;
        double waitBeforeCheck;  // 0: at once
    };
    const std::array rows = {
        Row{"10 minutes after a check: 50 minutes later", 600, 3000},
        Row{"2 hours after a check: at once", 7200, 0},
        Row{"59 minutes after: a minute later", 3540, 60},
    };
    checker->startChecking();
    ASSERT_TRUE(asked(1));
    std::size_t requests = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Resigning first lets the date be rewritten while the checker is inactive. Becoming
        // active then plans from that date.
        post(UIApplicationWillResignActiveNotification);
        lastCheckedSecondsAgo(row.lastCheckAgo);
        post(UIApplicationDidBecomeActiveNotification);
        if (row.waitBeforeCheck > 0) {
            ASSERT_TRUE(asked(requests));
            advance(row.waitBeforeCheck - 2);
            ASSERT_TRUE(asked(requests));
            advance(3);
        }
        ASSERT_TRUE(asked(++requests));
    }
    // In the background nothing is asked.
    post(UIApplicationWillResignActiveNotification);
    // Three hours in the background bring no request.
    advance(3 * 3600);
    EXPECT_TRUE(asked(requests));
}

// errorOccurred asks at once only when LastCheck is missing or more than 600 s old. Exactly 600 s
// does not qualify, and 660 s does.
TEST_F(QDMessageCheckerTest, AFailedPageAsksAtOnceOnlyWhenTheLastCheckIsOld) {
    struct Row {
        const char* name;
        std::optional<double> lastCheckAgo;
        bool asksAtOnce;
    };
    const std::array rows = {
        Row{"never checked", std::nullopt, true},
        Row{"5 minutes ago", 300, false},
        Row{"exactly 10 minutes ago", 600, false},
        Row{"11 minutes ago", 660, true},
    };
    std::size_t requests = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.lastCheckAgo)
            lastCheckedSecondsAgo(*row.lastCheckAgo);
        else
            NSUserDefaults::standardUserDefaults()->removeObjectForKey("LastCheck");
        checker->errorOccurred();
        if (row.asksAtOnce) ++requests;
        ASSERT_TRUE(asked(requests));
        // Cancelling drops whatever this row planned, so it cannot fire during a later row.
        checker->cancel();
    }
}

// Trace: at t=0 there is check 1, planned for 3600. At t=700 the last check is 700 s old (> 600),
// so there is check 2, and the plan moves to 4300. At t=800, becoming active plans 4300 again, and
// errorOccurred sees a check 100 s old and does nothing. At t=3610 the old 3600 plan must not
// fire. At t=4310 there is check 3, and at t=7910 check 4.
TEST_F(QDMessageCheckerTest, NeverTwoChecksArePending) {
    checker->startChecking();  // asks now, plans the next in an hour
    ASSERT_TRUE(asked(1));
    advance(700);
    checker->errorOccurred();  // asks now: the next one moves to an hour from here
    ASSERT_TRUE(asked(2));
    advance(100);
    post(UIApplicationDidBecomeActiveNotification);  // plans the same hour again
    checker->errorOccurred();                         // too soon: nothing
    ASSERT_TRUE(asked(2));
    // The first plan (an hour after the first check) is gone.
    advance(3600 - 800 + 10);
    ASSERT_TRUE(asked(2));
    advance(700);
    ASSERT_TRUE(asked(3));
    advance(3600);
    ASSERT_TRUE(asked(4));
}

TEST_F(QDMessageCheckerTest, TheEndpointIsTheSettingFollowedByTheBundleIdentifier) {
    // The test bundle names no endpoint: the shared checker then never asks.
    EXPECT_EQ(QDMessageChecker::controlEndpointFromSettings(), nullptr);
    // A checker with a null endpoint sends nothing, yet doCheck still records LastCheck.
    auto silent = std::make_shared<QDMessageChecker>(nullptr);
    silent->doCheck();
    EXPECT_NE(NSUserDefaults::standardUserDefaults()->objectForKey("LastCheck").ifDate(), nullptr);
    silent->cancel();
}

// The endpoint is outside input: an id that does not fit the ids' integers
// must not be kept, or every later message would count as seen.
TEST_F(QDMessageCheckerTest, OnlyIdsThatFitSixtyFourBitsAreTakenAndOnlyTheNumberIsStored) {
    struct Row {
        const char* name;
        std::optional<std::string> storedBefore;  // nullopt: keep what the previous row left
        Broadcast reply;
        bool shown;
        std::optional<int64_t> storedAfter;
    };
    const std::array rows = {
        Row{"an id past 64 bits is ignored", "", {200, "from far away", "99999999999999999999999"}, false, std::nullopt},
        Row{"a normal id after it is shown", std::nullopt, {200, "five", "5"}, true, 5},
        Row{"an id with letters after its digits is ignored", std::nullopt, {200, "six", "6abc"}, false, 5},
        Row{"blanks around an id are fine", std::nullopt, {200, "seven", " 7 "}, true, 7},
        Row{"the largest 64-bit id is taken", std::nullopt, {200, "last", "9223372036854775807"}, true,
            INT64_MAX},
        Row{"a huge id stored by an older install counts 0", "99999999999999999999999", {200, "healed", "3"}, true, 3},
    };
    std::size_t requests = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto defaults = NSUserDefaults::standardUserDefaults();
        // An empty storedBefore removes the key; nullopt keeps the previous row's value.
        if (row.storedBefore && row.storedBefore->empty())
            defaults->removeObjectForKey("LastMessageId");
        else if (row.storedBefore)
            defaults->setObject(Value(*row.storedBefore), "LastMessageId");
        willAnswer(row.reply);
        checker->doCheck();
        ASSERT_TRUE(asked(++requests));
        EXPECT_EQ(shownMessages(), row.shown ? std::vector<std::string>{row.reply.text} : std::vector<std::string>{});
        const Value stored = defaults->objectForKey("LastMessageId");
        if (row.storedAfter) {
            EXPECT_TRUE(stored.isNumber());
            EXPECT_EQ(stored.integerValue(), *row.storedAfter);
        } else {
            EXPECT_TRUE(stored.isNull());
        }
        // Closing any open alert lets the next row's message be shown.
        if (checker->alertView()) checker->alertView()->dismissWithClickedButtonIndex(0, false);
    }
}

// The loop stops at 1 + 2k ≤ 31 << 20 (32505856), so the body is 32505855 bytes: "x" followed by
// 16252927 two-byte characters.
TEST_F(QDMessageCheckerTest, AMessageOfManyMegabytesIsShownCutShort) {
    // 31 MB of two-byte characters after one of one byte: the part of the
    // body that is read ends inside a character.
    std::string huge = "x";
    huge.reserve(31u << 20);
    while (huge.size() + 2 <= (31u << 20)) huge += "\u00e9";
    willAnswer({200, std::move(huge), "1"});
    checker->doCheck();
    // A body this size needs the longer bulk-transfer timeout instead of asked().
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return checker->alertView() != nullptr; }, kBulkTransferSeconds));
    std::string expected = "x";
    for (int i = 0; i < 999; ++i) expected += "\u00e9";
    // The alert keeps the first 1000 characters ("x" plus 999 two-byte ones), with no broken half
    // character, and appends a trailing ellipsis.
    EXPECT_EQ(shownMessages(), std::vector<std::string>{expected + "\u2026"});
    EXPECT_EQ(lastMessageId(), "1");
}

}  // namespace
