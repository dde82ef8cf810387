/*
 * Exercises the tracker end to end. Each call builds a hit, and the dispatcher stores it and sends
 * it to a local collection server, whose received bodies the tests read back as parameter maps.
 * The fixture points the collection base URL at that server before making the dispatcher and
 * tracker. received() waits on the main run loop until the server has the wanted number of hits
 * and the store has drained. Most tests wait after each send so the server sees hits in call
 * order; transaction hits are checked without order, and a VirtualClock drives the throttle and
 * session tests.
 */
#include "analytics/MTTrackerImpl.h"

#include <gtest/gtest.h>

#include <array>

#include "analytics/MTCollectionEndpoint.h"
#include "analytics/MTMetrics.h"
#include "platform/foundation/NSString.h"
#include "platform/runtime/RuntimeClassRegistry.h"
#include "tests/analytics/CollectionServer.h"
#include "tests/analytics/LogCapture.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/VirtualClock.h"

namespace {

class MTTrackerImplTest : public ::testing::Test {
protected:
    TemporaryHome home;
    LogCapture log;
    CollectionServer server;
    std::shared_ptr<MTDispatcher> dispatcher;
    std::shared_ptr<MTTrackerImpl> tracker;

    void SetUp() override {
        MTSetCollectionBaseUrl(server.baseUrl());
        dispatcher = MTDispatcher::dispatcherWithDatastorePath(home.path() + "/appmetrics-v2.sql", 0);
        ASSERT_TRUE(dispatcher);
        tracker = MTTrackerImpl::trackerWithDispatcher(dispatcher, "UA-TEST-1", "Quindara", std::string("2.1"));
        ASSERT_TRUE(tracker);
    }
    void TearDown() override { MTSetCollectionBaseUrl(""); }

    // Waits for the server to reach count requests, then for the store to empty, so the next step
    // starts with nothing pending; a timeout fails the test but still returns whatever has
    // arrived.
    std::vector<CollectedHit> received(std::size_t count) {
        EXPECT_TRUE(spinMainRunLoopUntil([&] { return server.requestCount() >= count; }));
        EXPECT_TRUE(spinMainRunLoopUntil([&] { return dispatcher->dataStore()->hitCount() == 0; }));
        return server.hits();
    }
};

}  // namespace

TEST_F(MTTrackerImplTest, ViewsAndEventsArriveWithTheirParameters) {
    ASSERT_TRUE(tracker->sendView(std::string("Home")));
    ASSERT_TRUE(received(1).size() == 1);  // sent one by one, so the order below is fixed
    ASSERT_TRUE(tracker->sendEventWithCategory(std::string("events"), std::string("Login"), std::nullopt, Value()));
    auto hits = received(2);
    ASSERT_EQ(hits.size(), 2u);
    const auto& view = hits[0].parameters;
    EXPECT_EQ(view.at("t"), "appview");
    EXPECT_EQ(view.at("cd"), "Home");
    // sc=start marks the first hit of a session; the following event lacks it.
    EXPECT_EQ(view.at("sc"), "start");
    EXPECT_EQ(view.at("tid"), "UA-TEST-1");
    EXPECT_EQ(view.at("cid"), dispatcher->clientId());
    EXPECT_EQ(view.at("an"), "Quindara");
    EXPECT_EQ(view.at("av"), "2.1");
    EXPECT_EQ(view.at("v"), "1");
    // Fixed fields the tracker adds to every hit: protocol version, library version tag, screen
    // depth and anonymize flag off.
    EXPECT_EQ(view.at("_v"), "mi1b4");
    EXPECT_EQ(view.at("sd"), "24-bit");
    EXPECT_EQ(view.at("aip"), "0");
    // These depend on the device or the clock, so only their presence is checked.
    for (const char* name : {"ul", "sr", "ht", "z"}) EXPECT_TRUE(view.count(name)) << name;
    EXPECT_EQ(hits[0].headers.at("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(hits[0].headers.at("User-Agent").rfind("AppMetrics/2.0b4 (", 0), 0u);

    const auto& event = hits[1].parameters;
    EXPECT_EQ(event.at("t"), "event");
    EXPECT_EQ(event.at("ec"), "events");
    EXPECT_EQ(event.at("ea"), "Login");
    EXPECT_EQ(event.at("cd"), "Home");  // the screen name lasts
    // No label or value was given, so el and ev are left out rather than sent empty, while cd
    // carries over from the earlier view.
    EXPECT_FALSE(event.count("sc"));
    EXPECT_FALSE(event.count("el"));
    EXPECT_FALSE(event.count("ev"));
}

TEST_F(MTTrackerImplTest, ExceptionsTimingsSocialAndTransactions) {
    // The exception description is built as domain, code, then the localized description.
    auto error = NSError::errorWithDomain("QDError", 7, Value::dictionary({{NSLocalizedDescriptionKey, "no cards"}}));
    ASSERT_TRUE(tracker->sendExceptionWithNSError(false, error));
    ASSERT_EQ(received(1).size(), 1u);
    // The description is sent as text, so %d stays as written; fatal exceptions omit exf, while
    // non-fatal ones send exf=0.
    ASSERT_TRUE(tracker->sendExceptionWithDescription(true, "fatal %d text"));
    ASSERT_EQ(received(2).size(), 2u);
    // Timing is given in seconds and sent in milliseconds: 1.5 gives utt=1500.
    ASSERT_TRUE(tracker->sendTimingWithCategory(std::string("net"), 1.5, std::string("load"), std::nullopt));
    ASSERT_EQ(received(3).size(), 3u);
    ASSERT_TRUE(tracker->sendSocial(std::string("chatter"), std::string("like"), std::string("card 1")));
    ASSERT_EQ(received(4).size(), 4u);
    // One transaction becomes a tran hit plus one item hit per item, three here, in no fixed
    // order, so their types are compared as a multiset. Money is in micros printed as decimals:
    // 2500000 gives tr=2.5, and 1000000 gives ip=1.
    MTTransaction transaction("T-1", "store");
    transaction.setRevenueMicros(2500000);
    transaction.addItemWithCode("A", "Apple", std::nullopt, 1500000, 1);
    transaction.addItemWithCode("B", "Berry", std::string("fruit"), 1000000, 2);
    ASSERT_TRUE(tracker->sendTransaction(transaction));
    auto hits = received(7);
    ASSERT_EQ(hits.size(), 7u);
    EXPECT_EQ(hits[0].parameters.at("exd"), "QDError 7: no cards");
    EXPECT_EQ(hits[0].parameters.at("exf"), "0");
    EXPECT_EQ(hits[1].parameters.at("exd"), "fatal %d text");
    EXPECT_FALSE(hits[1].parameters.count("exf"));
    EXPECT_EQ(hits[2].parameters.at("utt"), "1500");
    EXPECT_EQ(hits[2].parameters.at("utv"), "load");
    EXPECT_EQ(hits[3].parameters.at("sn"), "chatter");
    EXPECT_EQ(hits[3].parameters.at("st"), "card 1");
    std::multiset<std::string> types;
    for (std::size_t i = 4; i < 7; ++i) types.insert(hits[i].parameters.at("t"));
    EXPECT_EQ(types, (std::multiset<std::string>{"item", "item", "tran"}));
    for (std::size_t i = 4; i < 7; ++i) {
        const auto& parameters = hits[i].parameters;
        EXPECT_EQ(parameters.at("ti"), "T-1");
        if (parameters.at("t") == "tran") EXPECT_EQ(parameters.at("tr"), "2.5");
        else EXPECT_EQ(parameters.at("ip"), parameters.at("ic") == "A" ? "1.5" : "1");
    }
}

TEST_F(MTTrackerImplTest, CustomValuesGoWithTheNextHitOnly) {
    // Dimension indexes start at 1 and metric values must be numbers; each refusal logs and
    // returns false.
    EXPECT_FALSE(tracker->setCustomDimension(0, Value("x")));
    EXPECT_TRUE(log.contains("ERROR: bad dimension index given: 0. Index must be positive."));
    EXPECT_FALSE(tracker->setCustomMetric(1, Value("text")));
    EXPECT_TRUE(log.contains("ERROR: bad metric value given (must be NSNumber)."));
    EXPECT_TRUE(tracker->setCustomDimension(2, Value("x")));
    // The metric 7.9 is later sent as cm3=7, with the fraction dropped.
    EXPECT_TRUE(tracker->setCustomMetric(3, Value(7.9)));
    ASSERT_TRUE(tracker->sendEventWithCategory(std::string("c"), std::string("a"), std::nullopt, Value(5)));
    ASSERT_EQ(received(1).size(), 1u);
    // Keys with an & prefix, like &ec, are written as the raw parameter ec; the custom dimension
    // set before the previous hit does not come back.
    ASSERT_TRUE(tracker->send("event", ValueDictionary{{"&ec", "free"}, {"eventAction", "form"}}));
    auto hits = received(2);
    EXPECT_EQ(hits[0].parameters.at("cd2"), "x");
    EXPECT_EQ(hits[0].parameters.at("cm3"), "7");
    EXPECT_EQ(hits[0].parameters.at("ev"), "5");
    EXPECT_FALSE(hits[1].parameters.count("cd2"));
    EXPECT_EQ(hits[1].parameters.at("ec"), "free");
    // An empty hit type is refused and logged.
    EXPECT_FALSE(tracker->send("", {}));
    EXPECT_TRUE(log.contains("ERROR: Bad or missing track type."));
}

TEST_F(MTTrackerImplTest, ThrottleAllowsSixtyAtOnceThenOneEveryTwoSeconds) {
    VirtualClock clock;
    // Sample rate 0 means hits are built and counted but never stored or sent, so the throttle can
    // be tested without traffic.
    tracker->setSampleRate(0);  // built, not sent
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(tracker->sendEventWithCategory(std::string("c"), std::string("a"), std::nullopt, Value())) << i;
    // The 61st call at the same instant is refused; one second later it is still refused, and at
    // three seconds one more passes, matching one new send every two seconds.
    EXPECT_FALSE(tracker->sendEventWithCategory(std::string("c"), std::string("a"), std::nullopt, Value()));
    clock.advance(1);
    EXPECT_FALSE(tracker->sendEventWithCategory(std::string("c"), std::string("a"), std::nullopt, Value()));
    clock.advance(2);
    EXPECT_TRUE(tracker->sendEventWithCategory(std::string("c"), std::string("a"), std::nullopt, Value()));
    // trackCount counts all 63 calls, refused ones included, while the tracker's hitCount stays 0.
    EXPECT_EQ(tracker->hitCount(), 0u);
    EXPECT_EQ(tracker->trackCount(), 63u);
}

TEST_F(MTTrackerImplTest, ANewSessionStartsAfterTheTimeoutInTheBackground) {
    VirtualClock clock;
    auto center = NSNotificationCenter::defaultCenter();
    // Sends one event, waits for it, and reports whether that hit carries sc=start.
    auto sendAndRead = [&](std::size_t index) {
        EXPECT_TRUE(tracker->sendEventWithCategory(std::string("c"), std::string("a"), std::nullopt, Value()));
        return received(index + 1).at(index).parameters.count("sc") == 1;
    };
    EXPECT_TRUE(sendAndRead(0));
    EXPECT_FALSE(sendAndRead(1));
    center->postNotificationName(kMTApplicationWillResignActiveNotification);
    clock.advance(10);
    center->postNotificationName(kMTApplicationDidBecomeActiveNotification);
    EXPECT_FALSE(sendAndRead(2));
    center->postNotificationName(kMTApplicationWillResignActiveNotification);
    clock.advance(30);
    center->postNotificationName(kMTApplicationDidBecomeActiveNotification);
    EXPECT_TRUE(sendAndRead(3));
}

// Each refusal logs an ERROR line and returns false; sendView with no argument and with nullopt
// log different messages.
TEST_F(MTTrackerImplTest, RefusalsLogAndAnswerNo) {
    EXPECT_FALSE(tracker->sendView());
    EXPECT_TRUE(log.contains("ERROR: appScreen must not be nil."));
    EXPECT_FALSE(tracker->sendView(std::nullopt));
    EXPECT_TRUE(log.contains("ERROR: screen parameter must not be nil."));
    EXPECT_FALSE(tracker->sendSocial(std::nullopt, std::nullopt, std::nullopt));
    EXPECT_TRUE(log.contains("ERROR: Social network and action are both required."));
    // The tracking id cannot be changed through set.
    EXPECT_FALSE(tracker->set("trackingId", Value("other")));
    ASSERT_TRUE(tracker->sendView(std::string("Grid")));
    received(1);
    // Once a hit has been tracked, the app name is fixed: the setter logs and leaves the old name.
    tracker->setAppName(std::string("Other"));
    EXPECT_TRUE(log.contains("ERROR: Cannot set application name after tracking calls."));
    EXPECT_EQ(tracker->appName(), "Quindara");

    // After close, sends and gets fail, and only the one earlier hit ever reached the server.
    tracker->close();
    EXPECT_FALSE(tracker->sendView(std::string("Grid")));
    EXPECT_TRUE(log.contains("ERROR: tracker is closed."));
    EXPECT_FALSE(tracker->get("appName"));
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(MTTrackerImplTest, ErrorDescriptionsAreCutLikeExceptionDescriptions) {
    // A refusal's text comes from a server: whatever its size, the hit carries
    // at most 150 UTF-16 units of "<domain> <code>: <description>", cut
    // between characters.
    struct Case {
        const char* name;
        std::string unit;
        std::size_t repeats;
        std::string expectedTail;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    const std::string euro = "\xE2\x82\xAC";        // one unit, three bytes
    auto repeated = [](const std::string& unit, std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += unit;
        return text;
    };
    // The prefix QDError 7: plus a space takes 11 units, leaving 139: 139 ASCII or three-byte
    // characters fit, while emoji take two units each, so 69 fit in 138 and the 70th is dropped
    // rather than split.
    const std::array<Case, 4> cases{{
        {"ten megabytes of ASCII", "x", 10u << 20, repeated("x", 139)},
        {"emoji: the last one would be split", emoji, 100000, repeated(emoji, 69)},
        {"three-byte characters", euro, 100000, repeated(euro, 139)},
        {"short text is kept whole", "no cards", 1, "no cards"},
    }};
    std::size_t sent = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto error = NSError::errorWithDomain(
            "QDError", 7, Value::dictionary({{NSLocalizedDescriptionKey, repeated(row.unit, row.repeats)}}));
        ASSERT_TRUE(tracker->sendExceptionWithNSError(false, error));
        auto hits = received(++sent);
        ASSERT_EQ(hits.size(), sent);
        const auto& hit = hits.back();
        EXPECT_EQ(hit.parameters.at("exd"), "QDError 7: " + row.expectedTail);
        EXPECT_LE(NSString::length(hit.parameters.at("exd")), 150u);
        // The body stays small even when the error text was ten megabytes.
        EXPECT_LT(hit.body.size(), 4096u);
    }
}

TEST_F(MTTrackerImplTest, WithTheAdComponentPresentTheNextHitCarriesAnAdHitId) {
    // The shared facade is global state, so it is reset before the test and again when the test
    // leaves scope.
    auto metrics = MTMetrics::sharedInstance();
    metrics->reset();
    struct FacadeReset {
        ~FacadeReset() { MTMetrics::sharedInstance()->reset(); }  // its dispatcher's store is in this test's home
    } resetWhenDone;
    // Only a class present when the tracker is made counts.
    RuntimeClassRegistration adComponent("ADSRequest");
    EXPECT_FALSE(tracker->adSdkPresent());
    auto adTracker = MTTrackerImpl::trackerWithDispatcher(dispatcher, "UA-TEST-2", "Quindara", std::nullopt);
    ASSERT_TRUE(adTracker);
    EXPECT_TRUE(adTracker->adSdkPresent());

    // The id is set after the event's hit is built, so it goes with the hit after it.
    ASSERT_TRUE(adTracker->sendEventWithCategory(std::string("c"), std::string("a"), std::nullopt, Value()));
    ASSERT_EQ(received(1).size(), 1u);
    EXPECT_NE(metrics->dispatcher(), nullptr);  // the facade was told, and made its dispatcher
    ASSERT_TRUE(adTracker->sendTimingWithCategory(std::string("net"), 1.0, std::string("load"), std::nullopt));
    ASSERT_EQ(received(2).size(), 2u);
    ASSERT_TRUE(adTracker->sendTimingWithCategory(std::string("net"), 1.0, std::string("load"), std::nullopt));
    ASSERT_EQ(received(3).size(), 3u);
    // Without the class at creation there is no ad step.
    ASSERT_TRUE(tracker->sendEventWithCategory(std::string("c"), std::string("a"), std::nullopt, Value()));
    ASSERT_EQ(received(4).size(), 4u);
    ASSERT_TRUE(tracker->sendTimingWithCategory(std::string("net"), 1.0, std::string("load"), std::nullopt));
    auto hits = received(5);
    ASSERT_EQ(hits.size(), 5u);

    EXPECT_FALSE(hits[0].parameters.count("a"));
    ASSERT_TRUE(hits[1].parameters.count("a"));
    // The ad hit id is a decimal number of at most 10 digits that fits in an unsigned 32-bit
    // value.
    const std::string& id = hits[1].parameters.at("a");
    ASSERT_FALSE(id.empty());
    EXPECT_LE(id.size(), 10u);
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
    EXPECT_LE(std::stoull(id), 4294967295ull);
    EXPECT_FALSE(hits[2].parameters.count("a"));  // temporary: one hit only
    EXPECT_FALSE(hits[3].parameters.count("a"));
    EXPECT_FALSE(hits[4].parameters.count("a"));
}
