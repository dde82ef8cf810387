/*
 * Exercises NSNotificationCenter in several ways: filtering by name and sender, delivering
 * userInfo and object, and removing observers by token, by removeObserver or when the observer
 * dies. It also covers delivery on an operation queue or the main thread, and what happens when an
 * observer throws. Each test makes its own centre so observers never cross tests.
 * addObserverForName returns a token that must be kept, since destroying it unregisters the
 * observer. Selector observers added with addObserver are not kept alive by the centre.
 */
#include "platform/foundation/NSNotificationCenter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSThread.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// An empty NSObject used only as a distinct sender.
class Sender : public NSObject {};

// Records names in arrival order, for the member-function form of addObserver.
class Listener : public NSObject {
public:
    void heard(const NSNotification& notification) { names.push_back(notification.name()); }
    std::vector<std::string> names;
};

}  // namespace

// A null sender when observing matches any sender, while a null sender when posting reaches only
// those observers. Matching observers are expected in registration order.
TEST(NSNotificationCenter, NotificationsReachOnlyObserversOfThatObject) {
    auto center = std::make_shared<NSNotificationCenter>();
    auto first = std::make_shared<Sender>();
    auto second = std::make_shared<Sender>();
    std::vector<std::string> heard;
    auto ofFirst = center->addObserverForName("Changed", first, nullptr, [&](const auto&) { heard.push_back("first"); });
    auto ofAny = center->addObserverForName("Changed", nullptr, nullptr, [&](const auto&) { heard.push_back("any"); });
    auto ofSecond = center->addObserverForName("Changed", second, nullptr, [&](const auto&) { heard.push_back("second"); });

    struct Row {
        const char* name;
        std::shared_ptr<NSObject> object;
        std::vector<std::string> expected;
    };
    const std::array<Row, 3> rows{{
        {"posted by the first", first, {"first", "any"}},
        {"posted by the second", second, {"any", "second"}},
        {"posted by nobody", nullptr, {"any"}},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        heard.clear();
        center->postNotificationName("Changed", row.object);
        EXPECT_EQ(heard, row.expected);
    }
}

TEST(NSNotificationCenter, ObserversHearOnlyTheirNameUnlessTheyGaveNone) {
    auto center = std::make_shared<NSNotificationCenter>();
    std::vector<std::string> named, all;
    auto one = center->addObserverForName("PostFavorited", nullptr, nullptr,
                                          [&](const NSNotification& n) { named.push_back(n.name()); });
    // An empty name observes every notification, whatever it is called.
    auto every = center->addObserverForName("", nullptr, nullptr, [&](const NSNotification& n) { all.push_back(n.name()); });
    center->postNotificationName("PostFavorited");
    center->postNotificationName("AuthenticationChanged");
    EXPECT_EQ(named, (std::vector<std::string>{"PostFavorited"}));
    EXPECT_EQ(all, (std::vector<std::string>{"PostFavorited", "AuthenticationChanged"}));
}

TEST(NSNotificationCenter, UserInfoAndObjectArriveWithTheNotification) {
    auto center = std::make_shared<NSNotificationCenter>();
    auto sender = std::make_shared<Sender>();
    Value userInfo;
    std::shared_ptr<NSObject> object;
    auto token = center->addObserverForName("FavoriteFailed", nullptr, nullptr, [&](const NSNotification& n) {
        userInfo = n.userInfo();
        object = n.object();
    });
    center->postNotificationName("FavoriteFailed", sender, Value::dictionary({{"cardId", 7}, {"favorited", false}}));
    EXPECT_EQ(userInfo["cardId"], Value(7));
    EXPECT_EQ(userInfo["favorited"], Value(false));
    EXPECT_EQ(object, sender);
}

// Removal by name and sender must leave the Start registration in place. Once the listener is
// reset, the weak_ptr must expire, and later posts must simply reach nobody.
TEST(NSNotificationCenter, SelectorObserverIsDroppedWhenRemovedOrGone) {
    auto center = std::make_shared<NSNotificationCenter>();
    auto sender = std::make_shared<Sender>();
    auto listener = std::make_shared<Listener>();
    center->addObserver(listener, &Listener::heard, "Start", nullptr);
    center->addObserver(listener, &Listener::heard, "Finish", sender);
    center->postNotificationName("Start");
    center->postNotificationName("Finish", sender);
    EXPECT_EQ(listener->names, (std::vector<std::string>{"Start", "Finish"}));

    center->removeObserver(listener.get(), "Finish", sender.get());
    center->postNotificationName("Finish", sender);
    center->postNotificationName("Start");
    EXPECT_EQ(listener->names, (std::vector<std::string>{"Start", "Finish", "Start"}));

    std::weak_ptr<Listener> watch = listener;
    listener.reset();
    EXPECT_TRUE(watch.expired()) << "the centre must not keep its observers alive";
    center->postNotificationName("Start");  // reaches nobody, and does not crash
}

TEST(NSNotificationCenter, ObserverThatRemovesItselfDuringDeliveryIsNotCalledAgain) {
    auto center = std::make_shared<NSNotificationCenter>();
    int selfRemoving = 0, other = 0;
    // Declared before the assignment so that the lambda can capture it by reference and invalidate
    // its own registration mid-delivery.
    NSNotificationToken token;
    token = center->addObserverForName("Tick", nullptr, nullptr, [&](const auto&) {
        ++selfRemoving;
        token.invalidate();
    });
    auto keeps = center->addObserverForName("Tick", nullptr, nullptr, [&](const auto&) { ++other; });
    center->postNotificationName("Tick");
    center->postNotificationName("Tick");
    // The second post must skip the invalidated observer while still reaching the other one.
    EXPECT_EQ(selfRemoving, 1);
    EXPECT_EQ(other, 2);
    EXPECT_FALSE(token.isValid());
}

// The token is destroyed at the closing brace, so only the first of the two posts is counted.
TEST(NSNotificationCenter, DestroyingTheTokenRemovesTheObserver) {
    auto center = std::make_shared<NSNotificationCenter>();
    int calls = 0;
    {
        auto token = center->addObserverForName("Tick", nullptr, nullptr, [&](const auto&) { ++calls; });
        center->postNotificationName("Tick");
    }
    center->postNotificationName("Tick");
    EXPECT_EQ(calls, 1);
}

// postNotificationName must not return until the observer has run, and currentQueue inside the
// block must be the observer's queue.
TEST(NSNotificationCenter, QueueObserverRunsOnItsQueueWhileThePosterWaits) {
    auto center = std::make_shared<NSNotificationCenter>();
    auto queue = std::make_shared<NSOperationQueue>();
    std::shared_ptr<NSOperationQueue> ranOn;
    bool ran = false;
    auto token = center->addObserverForName("Work", nullptr, queue, [&](const auto&) {
        ranOn = NSOperationQueue::currentQueue();
        ran = true;
    });
    center->postNotificationName("Work");
    EXPECT_TRUE(ran) << "posting returns after the observer has run";
    EXPECT_EQ(ranOn, queue);
}

TEST(NSNotificationCenter, MainQueueObserverRunsAtOnceWhenPostedOnTheMainThread) {
    auto center = std::make_shared<NSNotificationCenter>();
    bool ran = false;
    auto token = center->addObserverForName("AuthenticationChanged", nullptr, NSOperationQueue::mainQueue(),
                                            [&](const auto&) { ran = NSThread::isMainThread(); });
    center->postNotificationName("AuthenticationChanged");
    EXPECT_TRUE(ran);

    // From another thread the poster waits for the main thread to run it.
    ran = false;
    std::atomic<bool> posted{false};
    // A post from the worker returns only after the main thread has run the observer, so the test
    // spins the main run loop until the worker reports that its post has returned.
    std::thread poster([&] {
        center->postNotificationName("AuthenticationChanged");
        posted = true;
    });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return posted.load(); }));
    poster.join();
    EXPECT_TRUE(ran);
}

// The exception's reason must reach standard error, and the observer registered after the failing
// one must still be called once.
TEST(NSNotificationCenter, FailingObserverIsReportedAndOthersStillHear) {
    auto center = std::make_shared<NSNotificationCenter>();
    int later = 0;
    auto failing = center->addObserverForName("Tick", nullptr, nullptr,
                                              [](const auto&) { throw NSException(NSGenericException, "observer failed"); });
    auto fine = center->addObserverForName("Tick", nullptr, nullptr, [&](const auto&) { ++later; });
    testing::internal::CaptureStderr();
    center->postNotificationName("Tick");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("observer failed"), std::string::npos);
    EXPECT_EQ(later, 1);
}
