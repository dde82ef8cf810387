/*
 * Tests how an open session asks for more read permissions through the browser and when it accepts
 * the token that comes back. Each test opens a session from a cached "OLD" token using the
 * fixture. It starts a request, then hands the session a reply URL that carries the state
 * parameter of the last URL the recording opener saw. A fake HTTP server answers batched requests
 * through answerBatch, which maps tokens to user ids so the session can compare the owner of the
 * new token with the owner of the old one. Other tests cover cancelling, misuse, closing, the
 * hourly extension rule and repair.
 */
#include <array>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSURL.h"
#include "social/SNErrors.h"
#include "social/SNSession.h"
#include "social/SNSessionTokenCachingStrategy.h"
#include "social/SNUtility.h"
#include "tests/social/SocialTestSupport.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/VirtualClock.h"

namespace {

// The Graph server's view of users: each token belongs to the user it names.
ScriptedReply answerBatch(const RecordedRequest& request, const std::map<std::string, std::string>& userOfToken) {
    // Decodes the form field "batch" as a JSON array. A missing field falls back to "[]", which
    // yields an empty reply array. The field must decode, because the result is dereferenced
    // without a check.
    Value batch = *SNUtility::simpleJSONDecode(FakeGraphServer::formValue(request, "batch").value_or("[]"));
    // A request without a token of its own carries the batch's.
    const std::string batchToken = FakeGraphServer::formValue(request, "access_token").value_or("");
    // Builds the batch response by hand: a JSON array with one {code, body} entry per sub-request,
    // in request order.
    std::string replies = "[";
    for (std::size_t i = 0; i < batch.count(); ++i) {
        // Each sub-request must have a text relative_url. Its query string supplies any token of
        // its own.
        const std::string relative = *batch[i]["relative_url"].ifText();
        Value query = FakeGraphServer::queryOf(relative);
        std::string body;
        // rfind at position 0 is a prefix test. Any URL starting with me/permissions gets a fixed
        // grant of email and user_photos, whatever its token.
        if (relative.rfind("me/permissions", 0) == 0) {
            body = "{\"data\":[{\"email\":1,\"user_photos\":1}]}";
        } else {
            const auto* own = query["access_token"].ifText();
            // Looks up the sub-request's own token, or else the batch token. With users {OLD:1,
            // NEW:2}, a request carrying NEW answers {"id":"2"}. An unknown token answers {},
            // which has no id.
            auto user = userOfToken.find(own ? *own : batchToken);
            body = user == userOfToken.end() ? "{}" : "{\"id\":\"" + user->second + "\"}";
        }
        std::string quoted;
        // The body travels as a JSON string inside its entry, so each double quote is escaped. The
        // bodies built above contain no backslashes, so quotes are the only character escaped.
        for (char c : body) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
        // A comma goes before every entry except the first.
        replies += (i ? "," : "") + std::string("{\"code\":200,\"body\":\"") + quoted + "\"}";
    }
    return FakeGraphServer::json(replies + "]");
}

}  // namespace

// An open session of application 123 (a browser login of user 1 with token
// "OLD") whose bundle declares "fb123", with the browser recorded and a fake
// Graph server.
class SNSessionReauthorizeTest : public SocialTest {
protected:
    // install runs before the routes are added. /123 and /123/activities get fixed JSON replies.
    // The bundle declares the fb123 URL scheme, the scheme replyWith uses.
    void SetUp() override {
        SocialTest::SetUp();
        server_.install();
        server_.http().reply("/123", FakeGraphServer::json("{\"supports_attribution\":false}"));
        server_.http().reply("/123/activities", FakeGraphServer::json("true"));
        bundle_ = std::make_unique<InfoPlistBundle>(home_->path(), urlSchemeEntries("fb123"));
    }
    void TearDown() override {
        // Releases the bundle before the base teardown, the reverse of the SetUp order.
        bundle_.reset();
        SocialTest::TearDown();
    }

    // Clears the cached token first, so a token from a previous row cannot reach this session. It
    // then opens directly from token "OLD" with the email permission, the given login type and an
    // optional refresh date. The open must succeed.
    std::shared_ptr<SNSession> openSession(SNSessionLoginType type = SNSessionLoginTypeFacebookViaSafari,
                                           std::optional<NSDate> refreshed = std::nullopt) {
        SNSessionTokenCachingStrategy::defaultInstance()->clearToken();
        auto session = SNSession::create(std::string("123"), std::vector<std::string>{"email"});
        EXPECT_TRUE(session->openFromAccessTokenData(
            SNAccessTokenData::createTokenFromString("OLD", std::vector<std::string>{"email"}, std::nullopt, type,
                                                     refreshed),
            nullptr));
        return session;
    }

    // The browser's answer to the last authorize URL.
    std::shared_ptr<NSURL> replyWith(const std::string& fragment) {
        Value query = FakeGraphServer::queryOf(opener_.urls().back());
        return NSURL::URLWithString("fb123://authorize#" + fragment + "&state=" +
                                    SNUtility::stringByURLEncodingString(*query["state"].ifText()));
    }

    // Fake HTTP server. Each test sets its own routes.
    FakeGraphServer server_;
    std::unique_ptr<InfoPlistBundle> bundle_;
    // Records each URL the session asks to open. replyWith reads the last one.
    RecordingURLOpener opener_;
};

// Three rows, each against a server that maps OLD to user 1. NEW belongs to user 1, to user 2, or
// to nobody. Only the first row keeps the new token.
TEST_F(SNSessionReauthorizeTest, TheNewTokenMustBelongToTheSameUser) {
    struct Row {
        const char* name;
        const char* userOfNewToken;
        bool accepted;
    };
    const std::array<Row, 3> rows{{{"same user", "1", true}, {"another user", "2", false}, {"no user", nullptr, false}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::map<std::string, std::string> users{{"OLD", "1"}};
        if (row.userOfNewToken) users["NEW"] = row.userOfNewToken;
        // Captures users by value, so the route keeps its own copy after this row's map goes out
        // of scope.
        server_.http().route("/", [users](const RecordedRequest& request) { return answerBatch(request, users); });
        auto session = openSession();
        std::vector<SNSessionState> transitions;
        session->setStateChangeHandler([&](const std::shared_ptr<SNSession>&, SNSessionState state,
                                           const std::shared_ptr<NSError>&) { transitions.push_back(state); });
        bool finished = false;
        std::shared_ptr<NSError> outcome;
        session->requestNewReadPermissions(std::vector<std::string>{"user_photos"},
                                           [&](const std::shared_ptr<SNSession>&, const std::shared_ptr<NSError>& error) {
                                               finished = true;
                                               outcome = error;
                                           });
        // The request must have opened an authorize URL, or replyWith has no state to copy.
        ASSERT_FALSE(opener_.urls().empty());
        EXPECT_TRUE(session->handleOpenURL(*replyWith("access_token=NEW&expires_in=3600")));
        // The owner check finishes only after the main run loop is spun, so the test waits there
        // until the completion handler runs.
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return finished; }));
        auto cached = SNSessionTokenCachingStrategy::defaultInstance()->fetchSNAccessTokenData();
        if (row.accepted) {
            // On acceptance the handler gets no error and exactly one transition, to
            // OpenTokenExtended, is reported. The login type is kept, user_photos joins email, and
            // NEW replaces OLD in the cache.
            EXPECT_FALSE(outcome) << outcome->description();
            EXPECT_EQ(session->state(), SNSessionStateOpenTokenExtended);
            EXPECT_EQ(transitions, std::vector<SNSessionState>{SNSessionStateOpenTokenExtended});
            EXPECT_EQ(session->accessToken(), std::optional<std::string>("NEW"));
            EXPECT_EQ(session->loginType(), SNSessionLoginTypeFacebookViaSafari);
            EXPECT_EQ(session->permissions(), (SNPermissions{{"email", "user_photos"}}));
            ASSERT_TRUE(cached);
            EXPECT_EQ(cached->accessToken(), "NEW");
        } else {
            // With a wrong or missing owner, the error gives the wrong-user reason. The session
            // stays Open on OLD, both in memory and in the cache.
            ASSERT_TRUE(outcome);
            EXPECT_EQ(outcome->userInfo()[SNErrorLoginFailedReason], Value(SNErrorReauthorizeFailedReasonWrongUser));
            EXPECT_EQ(session->state(), SNSessionStateOpen);
            EXPECT_EQ(session->accessToken(), std::optional<std::string>("OLD"));
            ASSERT_TRUE(cached);
            EXPECT_EQ(cached->accessToken(), "OLD");
        }
    }
}

TEST_F(SNSessionReauthorizeTest, AReplyWithoutATokenEndsTheReauthorization) {
    auto session = openSession();
    std::shared_ptr<NSError> outcome;
    session->requestNewReadPermissions(std::vector<std::string>{"user_photos"},
                                       [&](const std::shared_ptr<SNSession>&, const std::shared_ptr<NSError>& error) {
                                           outcome = error;
                                       });
    // The reply is still claimed (true) because its state matches the pending request. An error
    // reply carries no token, so the request ends with the user-cancelled reason.
    EXPECT_TRUE(session->handleOpenURL(*replyWith("error=access_denied")));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->userInfo()[SNErrorLoginFailedReason], Value(SNErrorReauthorizeFailedReasonUserCancelled));
    EXPECT_EQ(session->state(), SNSessionStateOpen);
    // Another may start now.
    EXPECT_NO_THROW(session->requestNewReadPermissions(std::vector<std::string>{"user_photos"}, nullptr));
}

// Asking for permissions on a session that was never opened throws. So does a second request while
// the first is still waiting for its reply.
TEST_F(SNSessionReauthorizeTest, MisuseRaises) {
    auto unopened = SNSession::create(std::string("123"));
    EXPECT_THROW(unopened->requestNewReadPermissions(std::vector<std::string>{"user_photos"}, nullptr), NSException);
    auto session = openSession();
    session->requestNewReadPermissions(std::vector<std::string>{"user_photos"},
                                       [](const std::shared_ptr<SNSession>&, const std::shared_ptr<NSError>&) {});
    EXPECT_THROW(session->requestNewReadPermissions(std::vector<std::string>{"user_likes"}, nullptr), NSException);
}

TEST_F(SNSessionReauthorizeTest, ClosingOrWalkingAwayEndsAPendingReauthorization) {
    struct Row {
        const char* name;
        bool close;
        const char* reason;
    };
    const std::array<Row, 2> rows{{{"session closed", true, SNErrorReauthorizeFailedReasonSessionClosed},
                                   {"user came back without a reply", false, SNErrorReauthorizeFailedReasonUserCancelled}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto session = openSession();
        std::shared_ptr<NSError> outcome;
        session->requestNewReadPermissions(std::vector<std::string>{"user_photos"},
                                           [&](const std::shared_ptr<SNSession>&, const std::shared_ptr<NSError>& error) {
                                               outcome = error;
                                           });
        // Closing ends the pending request with the session-closed reason. Becoming active again
        // with no reply counts as the user cancelling.
        if (row.close)
            session->close();
        else
            session->handleDidBecomeActive();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->userInfo()[SNErrorLoginFailedReason], Value(row.reason));
    }
}

TEST_F(SNSessionReauthorizeTest, TokensOlderThanADayAreExtendedOnceAnHour) {
    // Advancing this clock by 3601 seconds moves the session past the one-hour limit without real
    // waiting.
    VirtualClock clock;
    struct Row {
        const char* name;
        SNSessionLoginType type;
        double ageHours;
        bool extended;
    };
    // A browser token refreshed 23 hours ago is not yet due, and one refreshed 25 hours ago is. A
    // system-account token follows the same rule. A web-view login is never extended, even at 750
    // hours.
    const std::array<Row, 4> rows{{
        {"refreshed 23 hours ago", SNSessionLoginTypeFacebookViaSafari, 23, false},
        {"refreshed 25 hours ago", SNSessionLoginTypeFacebookViaSafari, 25, true},
        {"system account, 25 hours", SNSessionLoginTypeSystemAccount, 25, true},
        {"embedded dialog: never", SNSessionLoginTypeWebView, 25 * 30, false},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Sets the refresh date ageHours in the past. For example, 25 hours gives -90000 seconds.
        auto session = openSession(row.type, NSDate::dateWithTimeIntervalSinceNow(-row.ageHours * 3600));
        EXPECT_EQ(session->shouldExtendAccessToken(), row.extended);
        if (!row.extended) continue;
        EXPECT_FALSE(session->shouldExtendAccessToken());  // at most once an hour
        // 3601 seconds is one second past the hour, so the next check is true again.
        clock.advance(3601);
        EXPECT_TRUE(session->shouldExtendAccessToken());
    }
}

// A second repair while the first is pending is refused at once through its own handler with
// SNErrorSessionReconnectInProgress. The first repair keeps waiting.
TEST_F(SNSessionReauthorizeTest, RepairWhileRepairingIsRefusedWithCode14) {
    auto session = openSession();
    // With a null handler, the first repair's outcome is not observed. Its reply is checked
    // through the session's state below.
    session->repairWithHandler(nullptr);
    std::shared_ptr<NSError> second;
    session->repairWithHandler(
        [&](const std::shared_ptr<SNSession>&, const std::shared_ptr<NSError>& error) { second = error; });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->code(), SNErrorSessionReconnectInProgress);
    // The repair's reply installs the new token at once, without asking who it belongs to.
    EXPECT_TRUE(session->handleOpenURL(*replyWith("access_token=REPAIRED&expires_in=3600")));
    EXPECT_EQ(session->accessToken(), std::optional<std::string>("REPAIRED"));
    EXPECT_EQ(session->state(), SNSessionStateOpenTokenExtended);
}
