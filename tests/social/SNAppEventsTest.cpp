/*
 * Exercises the app-events logger against a fake Graph server. Each test logs events through
 * SNAppEvents, or through SNInsights, for a session of application 123. It then spins the main run
 * loop until the server has recorded an activities POST and inspects the events file that POST
 * carried. The fixture routes the settings and activities paths of applications 123 and 456, and
 * keeps the activities reply behind a mutex so a test can change it while server threads read it.
 * Every logging-result notification adds one reason string to reports_, so a test can count
 * reported failures.
 */
#include "social/SNAppEvents.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/UIApplication.h"
#include "social/SNErrors.h"
#include "social/SNInsights.h"
#include "social/SNSession.h"
#include "social/SNSessionAppEventsState.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"
#include "tests/social/SocialTestSupport.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/VirtualClock.h"

// App events of application 123 (and 456) against a fake Graph server that
// answers the application settings and the activities POST.
class SNAppEventsTest : public SocialTest {
protected:
    // Creates the session for application 123 and installs the fake server. The settings lookups
    // of both applications are answered with attribution and implicit SDK logging both set to
    // false.
    void SetUp() override {
        SocialTest::SetUp();
        session_ = SNSession::create(std::string("123"));
        server_.install();
        for (const char* app : {"/123", "/456"})
            server_.http().reply(app, FakeGraphServer::json("{\"supports_attribution\":false,"
                                                            "\"supports_implicit_sdk_logging\":false}"));
        // Activities are routed through a lambda rather than a fixed reply, so each POST is
        // answered with whatever answerActivitiesWith set last.
        for (const char* activities : {"/123/activities", "/456/activities"})
            server_.http().route(activities, [this](const RecordedRequest&) { return activitiesReply(); });
        // Each logging-result notification appends exactly one entry to reports_: the reason text
        // from the error's userInfo when the object is an NSError, otherwise an empty string. So
        // reports_.size() counts notifications, not only failures.
        results_ = NSNotificationCenter::defaultCenter()->addObserverForName(
            SNAppEventsLoggingResultNotification, nullptr, nullptr, [this](const NSNotification& notification) {
                auto error = std::dynamic_pointer_cast<NSError>(notification.object());
                reports_.push_back(error ? *error->userInfo()[SNErrorAppEventsReasonKey].ifText() : "");
            });
    }

    // Keeps the recorded requests whose path is this application's activities path, in the order
    // the server recorded them. The default application is 123.
    std::vector<RecordedRequest> posts(const std::string& app = "123") const {
        std::vector<RecordedRequest> found;
        for (const auto& request : server_.requests())
            if (request.path == "/" + app + "/activities") found.push_back(request);
        return found;
    }

    // The events a POST carried in its events file.
    static Value sentEvents(const RecordedRequest& post) {
        // A missing form field falls back to an empty string, and a failed decode to a default
        // Value, so this never throws on a malformed POST.
        return SNUtility::simpleJSONDecode(FakeGraphServer::formValue(post, "custom_events_file").value_or("")).value_or(Value());
    }

    // Asks the singleton which session it would send requests to for this session, and returns
    // that session's app-events state.
    static std::shared_ptr<SNSessionAppEventsState> stateOf(const std::shared_ptr<SNSession>& session) {
        return SNAppEvents::singleton()->sessionToSendRequestTo(session)->appEventsState();
    }

    // The lookup happens before the state's recursive lock is taken, keeping the lock order
    // explained in TheLoggerSetsItsOwnKeys.
    static std::size_t inFlight(const std::shared_ptr<SNSession>& session) {
        auto state = stateOf(session);
        std::lock_guard<std::recursive_mutex> lock(state->lock());
        return state->inFlightEvents().count();
    }

    // The server's threads read the activities reply while a test may change it.
    void answerActivitiesWith(const ScriptedReply& reply) {
        std::lock_guard<std::mutex> lock(activitiesLock_);
        activitiesReply_ = reply;
    }
    ScriptedReply activitiesReply() {
        std::lock_guard<std::mutex> lock(activitiesLock_);
        return activitiesReply_;
    }

    // Declared before the server, so the server (and its threads) go first.
    std::mutex activitiesLock_;
    // Until a test calls answerActivitiesWith, every activities POST is answered with the JSON
    // literal true.
    ScriptedReply activitiesReply_ = FakeGraphServer::json("true");
    FakeGraphServer server_;
    // Token of the results observer registered in SetUp.
    NSNotificationToken results_;
    // Reason texts in arrival order; an empty string marks a notification whose object was no
    // NSError.
    std::vector<std::string> reports_;
    std::shared_ptr<SNSession> session_;
};

// Each row logs one event and expects one report per bad part. A row with no report adds exactly
// one accumulated event, and a row with any report adds none.
TEST_F(SNAppEventsTest, NamesAndParametersAreValidated) {
    struct Row {
        const char* name;
        std::string eventName;
        Value parameters;
        std::size_t reports;
    };
    // The first two rows mark the length boundary: 40 characters pass and 41 fail. The last row
    // shows each bad parameter is reported on its own, so two bad parameters give two reports and
    // still no event.
    const std::array<Row, 8> rows{{
        {"40 characters", std::string(40, 'a'), Value(), 0},
        {"41 characters", std::string(41, 'a'), Value(), 1},
        {"empty", "", Value(), 1},
        {"starts with a hyphen", "-event", Value(), 1},
        {"starts with a space", " event", Value(), 1},
        {"spaces and hyphens inside", "_my event-2", Value::dictionary({{"level", 3}, {"kind", "gold"}}), 0},
        {"a list as a value", "event", Value::dictionary({{"items", Value::array({1, 2})}}), 1},
        {"two bad parameters, one report each", "event",
         Value::dictionary({{"bad key!", 1}, {"items", Value::dictionary()}}), 2},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reports_.clear();
        // Measured against the count before this row, because the valid events of earlier rows
        // stay accumulated.
        std::size_t before = stateOf(session_)->getAccumulatedEventCount();
        SNAppEvents::logEvent(row.eventName, std::nullopt, row.parameters, session_);
        EXPECT_EQ(reports_.size(), row.reports);
        EXPECT_EQ(stateOf(session_)->getAccumulatedEventCount(), before + (row.reports == 0 ? 1 : 0));
    }
    // reports_ is cleared per row, so only the last row's two reports remain here: first the key
    // containing '!', then the dictionary value.
    ASSERT_EQ(reports_.size(), 2u);
    EXPECT_NE(reports_[0].find("Invalid identifier: 'bad key!'"), std::string::npos);
    EXPECT_NE(reports_[1].find("must be NSStrings or NSNumbers"), std::string::npos);
}

// Caller-supplied reserved keys are overwritten: the _logTime of 1 is replaced with the current
// time. _eventName and _valueToSum come from the call, _appVersion comes from the settings, and
// the ordinary parameter stars passes through unchanged.
TEST_F(SNAppEventsTest, TheLoggerSetsItsOwnKeys) {
    SNSettings::setAppVersion(std::string("2.1"));
    SNAppEvents::logEvent("level_done", 4.5, Value::dictionary({{"_logTime", 1}, {"stars", 3}}), session_);
    // The state is looked up before its lock is taken: the lookup takes the
    // events' own lock, which the logger takes before the state's.
    auto state = stateOf(session_);
    std::lock_guard<std::recursive_mutex> lock(state->lock());
    const Value& event = state->accumulatedEvents()[0]["event"];
    EXPECT_EQ(event["_eventName"], Value("level_done"));
    EXPECT_NEAR(event["_logTime"].doubleValue(), NSDate::now().timeIntervalSince1970(), 5);
    EXPECT_EQ(event["_valueToSum"], Value(4.5));
    EXPECT_EQ(event["_appVersion"], Value("2.1"));
    EXPECT_EQ(event["stars"], Value(3));
    // An explicitly logged event carries no _implicitlyLogged key.
    EXPECT_TRUE(event["_implicitlyLogged"].isNull());
}

// With no session and no application ID, logEvent must not throw. The problem arrives as a single
// result notification instead.
TEST_F(SNAppEventsTest, WithoutAnApplicationIDEventsAreReportedNotRaised) {
    EXPECT_NO_THROW(SNAppEvents::logEvent("orphan"));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find("No AppID provided"), std::string::npos);
}

// A hundred events stay queued, with no POST within 0.3 seconds. The 101st starts the send, and
// all 101 travel in one batch.
TEST_F(SNAppEventsTest, TheHundredAndFirstEventSendsTheBatch) {
    for (int i = 0; i < 100; ++i) SNAppEvents::logEvent("tap", std::nullopt, Value(), session_);
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return !posts().empty(); }, 0.3));
    SNAppEvents::logEvent("tap", std::nullopt, Value(), session_);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !posts().empty(); }));
    auto post = posts()[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(FakeGraphServer::formValue(post, "event"), std::optional<std::string>("CUSTOM_APP_EVENTS"));
    // The events travel as a file attachment.
    bool asFile = false;
    // asFile ends true only if the part named custom_events_file carries a filename, meaning it
    // was sent as a file upload rather than a plain field.
    for (const auto& part : FakeGraphServer::formParts(post))
        if (part.name == "custom_events_file") asFile = part.filename.has_value();
    EXPECT_TRUE(asFile);
    EXPECT_EQ(sentEvents(post).count(), 101u);
    EXPECT_EQ(sentEvents(post)[0]["_eventName"], Value("tap"));
    // Waits until the request has finished; after the true reply the in-flight list must be empty.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !stateOf(session_)->requestInFlight(); }));
    EXPECT_EQ(inFlight(session_), 0u);
}

// In explicit-only mode even 150 events, past the 101-event threshold, produce no POST. Only
// flush() sends them, all 150 in one batch.
TEST_F(SNAppEventsTest, ExplicitOnlySendsNothingUntilFlushed) {
    SNAppEvents::setFlushBehavior(SNAppEventsFlushBehaviorExplicitOnly);
    EXPECT_EQ(SNInsights::flushBehavior(), SNAppEventsFlushBehaviorExplicitOnly);  // one setting, two faces
    for (int i = 0; i < 150; ++i) SNAppEvents::logEvent("tap", std::nullopt, Value(), session_);
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return !posts().empty(); }, 0.3));
    SNAppEvents::flush();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !posts().empty(); }));
    EXPECT_EQ(sentEvents(posts()[0]).count(), 150u);
}

// In explicit-only mode, logging for application 456 while 123's event waits still sends 123's
// event. The event for 456 is not sent.
TEST_F(SNAppEventsTest, EventsForAnotherSessionSendThePreviousSessionsEvents) {
    SNAppEvents::setFlushBehavior(SNAppEventsFlushBehaviorExplicitOnly);
    SNAppEvents::logEvent("first", std::nullopt, Value(), session_);
    SNAppEvents::logEvent("second", std::nullopt, Value(), SNSession::create(std::string("456")));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !posts("123").empty(); }));
    EXPECT_EQ(sentEvents(posts("123")[0])[0]["_eventName"], Value("first"));
    EXPECT_TRUE(posts("456").empty());
}

// The virtual clock must exist before resetForTesting so the new timers run on it. Advancing it 60
// seconds fires the timer, which sends the one waiting event.
TEST_F(SNAppEventsTest, TheMinuteTimerSendsWhatWaits) {
    VirtualClock clock;
    SNAppEvents::resetForTesting();  // its timers count on the virtual clock
    SNAppEvents::logEvent("tap", std::nullopt, Value(), session_);
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return !posts().empty(); }, 0.2));
    clock.advance(60);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !posts().empty(); }));
    EXPECT_EQ(sentEvents(posts()[0]).count(), 1u);
}

// An HTTP 400 drops the batch and reports one failure. A connection closed without reply keeps the
// event in flight and reports nothing. The kept event then goes out alone with the next flush.
TEST_F(SNAppEventsTest, AServerErrorDropsTheBatchAndNoConnectionKeepsIt) {
    struct Row {
        const char* name;
        ScriptedReply reply;
        bool kept;
    };
    // closeWithoutReply set to always makes the server close every activities connection without
    // sending any response; the empty JSON body is never delivered.
    ScriptedReply dropped = FakeGraphServer::json("");
    dropped.closeWithoutReply = ScriptedReply::Drop::always;
    const std::array<Row, 2> rows{{
        {"HTTP 400", FakeGraphServer::json("{\"error\":{\"message\":\"bad\",\"code\":100}}", 400), false},
        {"no reply at all", dropped, true},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reports_.clear();
        answerActivitiesWith(row.reply);
        // Counting posts before logging lets the wait below recognise this row's POST rather than
        // one from an earlier row.
        std::size_t sent = posts().size();
        SNAppEvents::logEvent("tap", std::nullopt, Value(), session_);
        SNAppEvents::flush();
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return posts().size() > sent; }));
        // The in-flight count is read only after the request has finished, so it shows what the
        // outcome did to the batch.
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return !stateOf(session_)->requestInFlight(); }));
        EXPECT_EQ(inFlight(session_), row.kept ? 1u : 0u);
        EXPECT_EQ(reports_.size(), row.kept ? 0u : 1u);
    }
    // What was kept goes out with the next flush.
    answerActivitiesWith(FakeGraphServer::json("true"));
    std::size_t sent = posts().size();
    SNAppEvents::flush();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return posts().size() > sent; }));
    EXPECT_EQ(sentEvents(posts().back()).count(), 1u);
}

// Resigning active writes the waiting event to the persistence file, in a folder named Documents,
// and empties the accumulated events. Becoming active again reads and deletes the file and sends
// the event, with its non-ASCII parameter value unchanged.
TEST_F(SNAppEventsTest, EventsWaitInAFileWhileTheApplicationIsInactive) {
    SNAppEvents::setFlushBehavior(SNAppEventsFlushBehaviorExplicitOnly);
    SNAppEvents::logEvent("kept", std::nullopt, Value::dictionary({{"note", "caf\xc3\xa9"}}), session_);
    auto center = NSNotificationCenter::defaultCenter();
    center->postNotificationName(UIApplicationWillResignActiveNotification, nullptr);
    const std::string path = SNAppEvents::persistenceFilePath();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::path(path).parent_path().filename(), "Documents");
    EXPECT_EQ(stateOf(session_)->getAccumulatedEventCount(), 0u);

    // Auto flushing is switched back on before the activation notice, so the restored event is
    // sent without an explicit flush.
    SNAppEvents::setFlushBehavior(SNAppEventsFlushBehaviorAuto);
    center->postNotificationName(UIApplicationDidBecomeActiveNotification, nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !posts().empty(); }));
    Value events = sentEvents(posts()[0]);
    ASSERT_EQ(events.count(), 1u);
    EXPECT_EQ(events[0]["note"], Value("caf\xc3\xa9"));  // nothing lost to the file's encoding
}

// The held reply keeps the POST open, so when the application resigns active the event is in
// flight and no file is written. The server is stopped at the end while that request is still
// held.
TEST_F(SNAppEventsTest, NothingIsWrittenWhileABatchIsOnItsWay) {
    ScriptedReply held;
    held.hold = true;
    answerActivitiesWith(held);
    SNAppEvents::logEvent("tap", std::nullopt, Value(), session_);
    SNAppEvents::flush();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !posts().empty(); }));
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationWillResignActiveNotification, nullptr);
    EXPECT_FALSE(std::filesystem::exists(SNAppEvents::persistenceFilePath()));
    server_.http().stop();
}

// A file holding truncated JSON reads as null, is deleted, and produces exactly one log line.
// Logging afterwards accumulates events as usual.
TEST_F(SNAppEventsTest, ADamagedFileIsDroppedWithOneLogLine) {
    const std::string path = SNAppEvents::persistenceFilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The JSON is cut off in the middle of an object, so parsing it must fail.
    std::ofstream(path) << "{\"events\": [ {\"event\"";
    EXPECT_TRUE(SNAppEvents::retrievePersistedAppEventData().isNull());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(log_->count("SNAppEvents Persist: dropping the unreadable file"), 1);
    // The next event is logged as usual.
    SNAppEvents::logEvent("after", std::nullopt, Value(), session_);
    EXPECT_EQ(stateOf(session_)->getAccumulatedEventCount(), 1u);
}

// A purchase made through either facade becomes the same purchase event, with the given currency.
// Each is sent at once, without a flush and far below 101 events. The flush-behavior setting is
// shared by both facades.
TEST_F(SNAppEventsTest, PurchasesThroughEitherFaceAreTheSameEventAndFlushAtOnce) {
    SNInsights::logPurchase(9.99, std::string("EUR"), Value(), session_);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !posts().empty(); }));
    // Waits for the first purchase's request to finish before logging the second, which then
    // produces a second POST.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !stateOf(session_)->requestInFlight(); }));
    SNAppEvents::logPurchase(1.5, std::string("USD"), Value(), session_);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return posts().size() == 2; }));
    for (std::size_t i = 0; i < 2; ++i) {
        Value event = sentEvents(posts()[i])[0];
        EXPECT_EQ(event["_eventName"], Value("fb_mobile_purchase"));
        EXPECT_EQ(event["fb_currency"], Value(i == 0 ? "EUR" : "USD"));
    }
    SNInsights::setFlushBehavior(SNAppEventsFlushBehaviorExplicitOnly);
    EXPECT_EQ(SNAppEvents::flushBehavior(), SNAppEventsFlushBehaviorExplicitOnly);
}
