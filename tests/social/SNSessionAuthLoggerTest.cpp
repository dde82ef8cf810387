/*
 * Checks the app events the login logger records. Every event carries seven numbered keys and the
 * logger's ID. Extras attach to the next event only, errors are reported by code and message,
 * nothing is logged without a session, and the system account dialog yields a launch and a dismiss
 * event. Events are read back from the accumulated buffer of whichever session SNAppEvents sends
 * to.
 */
#include "social/SNSessionAuthLogger.h"

#include <array>

#include "social/SNAppEvents.h"
#include "social/SNErrors.h"
#include "social/SNSession.h"
#include "social/SNSessionAppEventsState.h"
#include "social/SNUtility.h"
#include "tests/social/SocialTestSupport.h"

class SNSessionAuthLoggerTest : public SocialTest {
protected:
    // The events logged for `session` so far (a session without a token logs to its application's anonymous one).
    static std::vector<Value> loggedEvents(const std::shared_ptr<SNSession>& session) {
        auto target = SNAppEvents::singleton()->sessionToSendRequestTo(session);
        std::vector<Value> events;
        // The buffer is read under its recursive lock, and only each entry's "event" value is
        // copied; the implicit flag stored beside it is dropped.
        std::lock_guard<std::recursive_mutex> lock(target->appEventsState()->lock());
        for (const auto& entry : *target->appEventsState()->accumulatedEvents().ifArray()) events.push_back(entry["event"]);
        return events;
    }

    void SetUp() override {
        SocialTest::SetUp();
        session_ = SNSession::create(std::string("123"));
    }

    std::shared_ptr<SNSession> session_;
};

// The three calls log start, method start and method complete, in that order. "_implicitlyLogged"
// is the text "1", and the timestamp is in milliseconds since the epoch, checked to within five
// seconds of now.
TEST_F(SNSessionAuthLoggerTest, EveryEventCarriesTheSevenKeysAndTheExtrasOnce) {
    SNSessionAuthLogger logger(session_);
    logger.addExtrasForNextEvent(Value::dictionary({{"tryFBAppAuth", true}}));
    logger.logStartAuth();
    logger.logStartAuthMethod("browser_auth");
    logger.logEndAuthMethodWithResult(SNSessionAuthLoggerResultSuccess, nullptr);

    auto events = loggedEvents(session_);
    ASSERT_EQ(events.size(), 3u);
    const std::array<const char*, 3> names{"fb_mobile_login_start", "fb_mobile_login_method_start",
                                           "fb_mobile_login_method_complete"};
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const Value& event = events[i];
        EXPECT_EQ(event["_eventName"], Value(names[i]));
        EXPECT_EQ(event["_implicitlyLogged"], Value("1"));
        for (const char* key : {"0_auth_logger_id", "1_timestamp_ms", "2_result", "3_method", "4_error_code",
                                "5_error_message", "6_extras"})
            EXPECT_TRUE(event.ifDictionary()->contains(key)) << key;
        // Every event of one logger carries that logger's ID.
        EXPECT_EQ(event["0_auth_logger_id"], Value(logger.ID()));
        EXPECT_NEAR(event["1_timestamp_ms"].doubleValue() / 1000.0, NSDate::now().timeIntervalSince1970(), 5);
    }
    // The extras went with the first event only.
    EXPECT_EQ(*SNUtility::simpleJSONDecode(*events[0]["6_extras"].ifText()), Value::dictionary({{"tryFBAppAuth", true}}));
    // Once sent, the extras are cleared, so later events carry the JSON text of an empty
    // dictionary.
    EXPECT_EQ(events[1]["6_extras"], Value("{}"));
    // Before logStartAuthMethod the method is empty text. After the method completes, the logger
    // holds no current method.
    EXPECT_EQ(events[0]["3_method"], Value(""));
    EXPECT_EQ(events[1]["3_method"], Value("browser_auth"));
    // The result is written as its lowercase name.
    EXPECT_EQ(events[2]["2_result"], Value("success"));
    EXPECT_FALSE(logger.authMethod());
}

// Events pile up across rows on the same session, so each row checks only the last event.
TEST_F(SNSessionAuthLoggerTest, ErrorsAreReportedByCodeAndMessage) {
    // An inner error whose code "9" must come back as inner_error_code in the extras of the outer
    // error.
    auto inner = session_->errorLoginFailedWithReason(std::string("access_denied"), std::string("9"), nullptr);
    struct Row {
        const char* name;
        std::shared_ptr<NSError> error;
        Value code;
        Value message;
        Value innerCode;
    };
    // A cancelled login reports the code given to it ("200") and inner code "0". A failure with no
    // code but an inner error reports "2" and the inner "9". An error from another domain reports
    // its numeric code 7, an empty message and no inner_error_code.
    const std::array<Row, 3> rows{{
        {"a cancelled login with the server's code",
         session_->errorLoginFailedWithReason(std::string(SNErrorLoginFailedReasonUserCancelledValue), std::string("200"),
                                              nullptr),
         Value("200"), Value(SNErrorLoginFailedReasonUserCancelledValue), Value("0")},
        {"a failure with an inner error",
         session_->errorLoginFailedWithReason(std::string(SNErrorLoginFailedReasonOtherError), std::nullopt, inner),
         Value("2"), Value(SNErrorLoginFailedReasonOtherError), Value("9")},
        {"another domain", NSError::errorWithDomain("elsewhere", 7, Value()), Value(7), Value(""), Value()},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SNSessionAuthLogger logger(session_);
        logger.logEndAuthWithResult(SNSessionAuthLoggerResultError, row.error);
        auto events = loggedEvents(session_);
        ASSERT_FALSE(events.empty());
        const Value& event = events.back();
        EXPECT_EQ(event["_eventName"], Value("fb_mobile_login_complete"));
        EXPECT_EQ(event["2_result"], Value("error"));
        EXPECT_EQ(event["4_error_code"], row.code);
        EXPECT_EQ(event["5_error_message"], row.message);
        // value_or lets a missing or unparsable extras text compare as an empty Value.
        auto extras = SNUtility::simpleJSONDecode(*event["6_extras"].ifText()).value_or(Value());
        EXPECT_EQ(extras["inner_error_code"], row.innerCode);
    }
}

TEST_F(SNSessionAuthLoggerTest, WithoutASessionNothingIsLoggedAndTheExtrasStay) {
    // The logger is given no session at all.
    SNSessionAuthLogger logger(nullptr);
    logger.addExtrasForNextEvent(Value::dictionary({{"kept", 1}}));
    // With nothing to log to, the extras are not consumed and stay for a later event.
    logger.logStartAuth();
    // Nothing reached the buffer that application 123's events use.
    EXPECT_TRUE(loggedEvents(session_).empty());
    EXPECT_EQ(logger.extras()["kept"], Value(1));
}

TEST_F(SNSessionAuthLoggerTest, TheSystemAccountDialogIsReportedAsLaunchAndDismiss) {
    // Each call logs two events, launch then dismiss, so two calls give four. Permissions are
    // sorted by byte before joining: "Email" (E is 69) comes before "user_likes" (u is 117).
    session_->logIntegratedAuthAppEvent("Authorization cancelled", std::vector<std::string>{"user_likes", "Email"});
    session_->logIntegratedAuthAppEvent("Authorization succeeded", std::nullopt);
    auto events = loggedEvents(session_);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]["_eventName"], Value("fb_permissions_ui_launch"));
    EXPECT_EQ(events[0]["permissions_requested"], Value("Email,user_likes"));
    EXPECT_EQ(events[1]["_eventName"], Value("fb_permissions_ui_dismiss"));
    EXPECT_EQ(events[1]["fb_dialog_outcome"], Value("Authorization cancelled"));
    EXPECT_EQ(events[1]["ui_dialog_type"], Value("iOS integrated auth"));
    // With no permissions given, a placeholder text is logged instead of an empty string.
    EXPECT_EQ(events[3]["permissions_requested"], Value("<NoPermissionsSpecified>"));
}
