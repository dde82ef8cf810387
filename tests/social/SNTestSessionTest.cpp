/*
 * Checks SNTestSession against a fake Graph server, with test app 900 and its secret supplied
 * through environment variables. The server makes private users with ids counting up from 71, and
 * lists the existing accounts. It answers batch calls on the root path with batchReply_ and
 * accepts deletion of users 71, 72 and 5. Route handlers share the fixture's fields, guarded by
 * mutex_. Tests open sessions with openAndWait, then inspect the server's recorded requests to see
 * which users were made, looked up or deleted.
 */
#include "social/SNTestSession.h"

#include <array>

#include "platform/foundation/NSException.h"
#include "social/SNErrors.h"
#include "social/SNUtility.h"
#include "tests/social/SocialTestSupport.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/ScopedEnvironment.h"

// Test application 900 (secret "s3cret") on a fake Graph server that makes
// test users 71, 72, ... and keeps the ones it made.
class SNTestSessionTest : public SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        environment_.set("IOS_SDK_TEST_APP_ID", "900");
        environment_.set("IOS_SDK_TEST_APP_SECRET", "s3cret");
        // Passing nullptr removes the variable, so no value from the outer environment reaches the
        // session.
        environment_.set("IOS_SDK_MACHINE_UNIQUE_USER_KEY", nullptr);
        server_.install();
        server_.http().reply("/900", FakeGraphServer::json("{\"supports_attribution\":false}"));
        server_.http().reply("/900/activities", FakeGraphServer::json("true"));
        // A query whose method is post makes a user with the next id and the token USER followed
        // by that id. Any other method lists existingAccounts_.
        server_.http().route("/900/accounts/test-users", [this](const RecordedRequest& request) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (FakeGraphServer::queryOf(request.target)["method"] != Value("post"))
                return FakeGraphServer::json(existingAccounts_);
            int id = nextUser_++;
            return FakeGraphServer::json("{\"id\":\"" + std::to_string(id) + "\",\"access_token\":\"USER" +
                                         std::to_string(id) + "\"}");
        });
        // Batch calls to the root get batchReply_, so a test sets it before opening to decide what
        // the lookup finds.
        server_.http().route("/", [this](const RecordedRequest&) {
            std::lock_guard<std::mutex> lock(mutex_);
            return FakeGraphServer::json(batchReply_);
        });
        // Deletion of these users is answered with true.
        for (const char* user : {"/71", "/72", "/5"})
            server_.http().reply(user, FakeGraphServer::json("true"));
    }

    void TearDown() override {
        // The handlers use the members declared after the server.
        server_.http().stop();
        SocialTest::TearDown();
    }

    // Matches on the exact path; the query string lives in target, not in path.
    std::vector<RecordedRequest> requestsTo(const std::string& path) const {
        std::vector<RecordedRequest> found;
        for (const auto& request : server_.requests())
            if (request.path == path) found.push_back(request);
        return found;
    }

    // Opens `session` and waits until it is open or has failed.
    static void openAndWait(const std::shared_ptr<SNTestSession>& session) {
        // A null handler is accepted. The spin lets the asynchronous login run, and it stops at
        // any state other than opening.
        session->openWithCompletionHandler(nullptr);
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return session->state() != SNSessionStateCreatedOpening; }));
    }

    ScopedEnvironment environment_;
    FakeGraphServer server_;
    std::mutex mutex_;
    // This is the next id the creation route hands out; it is read and advanced only under mutex_.
    int nextUser_ = 71;
    std::string existingAccounts_ = "{\"data\":[]}";
    std::string batchReply_ = "[]";
};

TEST_F(SNTestSessionTest, APrivateUserIsMadeForTheSessionAndDeletedWhenItCloses) {
    // Even with an empty permission list, the session asks for email and publish_actions, as the
    // recorded query shows.
    auto session = SNTestSession::sessionWithPrivateUserWithPermissions(std::vector<std::string>{});
    openAndWait(session);
    ASSERT_EQ(session->state(), SNSessionStateOpen);
    EXPECT_EQ(session->accessToken(), std::optional<std::string>("USER71"));
    EXPECT_EQ(session->loginType(), SNSessionLoginTypeTestUser);
    EXPECT_EQ(session->testUserID(), std::optional<std::string>("71"));

    auto made = requestsTo("/900/accounts/test-users");
    ASSERT_EQ(made.size(), 1u);
    Value query = FakeGraphServer::queryOf(made[0].target);
    EXPECT_EQ(query["installed"], Value("true"));
    EXPECT_EQ(query["permissions"], Value("email,publish_actions"));
    EXPECT_EQ(query["method"], Value("post"));
    // The app access token joins the app ID and the secret with a bar, giving 900|s3cret.
    EXPECT_EQ(query["access_token"], Value("900|s3cret"));
    // A private user is made without a name.
    EXPECT_TRUE(query["name"].isNull());

    session->close();
    // Closing sends the delete asynchronously, so the test spins until a request to /71 arrives.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !requestsTo("/71").empty(); }));
    Value deletion = FakeGraphServer::queryOf(requestsTo("/71")[0].target);
    EXPECT_EQ(deletion["method"], Value("delete"));
    EXPECT_EQ(deletion["access_token"], Value("900|s3cret"));
}

TEST_F(SNTestSessionTest, SharedUsersAreFoundByNameAndNeverDeleted) {
    auto first = SNTestSession::sessionWithSharedUserWithPermissions(std::vector<std::string>{"email"});
    const std::string name = "Shared " + first->sharedTestUserIdentifier() + " Testuser";
    // In the batch reply, the first part lists user 5 with token SHARED5 and the second gives user
    // 5 the expected shared name. The lookup therefore matches and no user is made.
    batchReply_ = "[{\"code\":200,\"body\":\"{\\\"data\\\":[{\\\"id\\\":\\\"5\\\",\\\"access_token\\\":\\\"SHARED5\\\"}]}\"},"
                  "{\"code\":200,\"body\":\"{\\\"5\\\":{\\\"name\\\":\\\"" + name + "\\\"}}\"}]";
    openAndWait(first);
    ASSERT_EQ(first->state(), SNSessionStateOpen);
    EXPECT_EQ(first->accessToken(), std::optional<std::string>("SHARED5"));
    EXPECT_TRUE(requestsTo("/900/accounts/test-users").empty());  // found in the batch, none made

    // The same permissions and tags find the same user in the table, without asking again.
    auto second = SNTestSession::sessionWithSharedUserWithPermissions(std::vector<std::string>{"email"});
    openAndWait(second);
    EXPECT_EQ(second->accessToken(), std::optional<std::string>("SHARED5"));
    // The second session is served from the in-memory table, so only one batch call ever reaches
    // the root.
    EXPECT_EQ(requestsTo("/").size(), 1u);

    // Another tag names another user, which is made.
    auto tagged = SNTestSession::sessionWithSharedUserWithPermissions(std::vector<std::string>{"email"},
                                                                       std::string("other"));
    const std::string taggedName = "Shared " + tagged->sharedTestUserIdentifier() + " Testuser";
    EXPECT_NE(taggedName, name);
    openAndWait(tagged);
    EXPECT_EQ(tagged->accessToken(), std::optional<std::string>("USER71"));
    auto made = requestsTo("/900/accounts/test-users");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(FakeGraphServer::queryOf(made[0].target)["name"], Value(taggedName));

    first->close();
    tagged->close();
    // Shared users are never deleted: no delete reaches /5 or /71 within 0.3 seconds of closing.
    EXPECT_FALSE(spinMainRunLoopUntil([&] { return !requestsTo("/5").empty() || !requestsTo("/71").empty(); }, 0.3));
}

TEST_F(SNTestSessionTest, AnUnreadableReplyFailsTheLogin) {
    // Creation now returns JSON with no id or token. The session rejects it and ends in the
    // login-failed state with the unrecognized-response reason.
    server_.http().route("/900/accounts/test-users",
                         [](const RecordedRequest&) { return FakeGraphServer::json("{\"unexpected\":true}"); });
    auto session = SNTestSession::sessionWithPrivateUserWithPermissions(std::vector<std::string>{"email"});
    std::shared_ptr<NSError> error;
    session->openWithCompletionHandler(
        [&](const std::shared_ptr<SNSession>&, SNSessionState, const std::shared_ptr<NSError>& e) { error = e; });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return session->state() == SNSessionStateClosedLoginFailed; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->userInfo()[SNErrorLoginFailedReason], Value("com.socialsdk.sdk:UnitTestResponseUnrecognized"));
}

TEST_F(SNTestSessionTest, NamesAndSettings) {
    // The expected strings pin the mapping from integers to names, including the case of zero.
    EXPECT_EQ(SNTestSession::validNameStringFromInteger(1203), "Permbcad");
    EXPECT_EQ(SNTestSession::validNameStringFromInteger(0), "Perma");

    auto session = SNTestSession::sessionWithPrivateUserWithPermissions(std::vector<std::string>{"email"});
    EXPECT_EQ(session->appAccessToken(), "900|s3cret");
    // Forcing a refresh makes shouldExtendAccessToken true once. That call consumes the flag, so
    // the next call answers false.
    session->setForceAccessTokenRefresh(true);
    EXPECT_TRUE(session->shouldExtendAccessToken());
    EXPECT_FALSE(session->shouldExtendAccessToken());

    // Without the secret, making a session throws SNInvalidOperationException. rfind at position 0
    // checks that its reason starts with the missing-ID text.
    environment_.set("IOS_SDK_TEST_APP_SECRET", nullptr);
    try {
        SNTestSession::sessionWithPrivateUserWithPermissions(std::nullopt);
        ADD_FAILURE() << "no exception";
    } catch (const NSException& exception) {
        EXPECT_EQ(exception.name(), SNInvalidOperationException);
        EXPECT_EQ(exception.reason().rfind("SNTestSession: Missing App ID or Secret", 0), 0u);
    }
}
