/*
 * Drives the session's real login strategies against a fake Graph server, an app bundle declaring
 * "fb123" and a URL opener that records what the desktop browser would be asked to open. The tests
 * cover which strategy families each login behaviour enables, when the browser is opened and what
 * its URL carries, how a reply URL opens the session and caches the token, the retry when the
 * service asks for the browser, abandonment on becoming active, opening the active session, and
 * the answers of the system account store. Reply URLs echo the state parameter of the URL that was
 * opened.
 */
#include "social/SNSessionLoginStrategies.h"

#include <array>
#include <set>

#include "platform/foundation/NSURL.h"
#include "social/SNAppEvents.h"
#include "social/SNErrors.h"
#include "social/SNSession.h"
#include "social/SNSessionAppEventsState.h"
#include "social/SNSessionAuthLogger.h"
#include "social/SNSessionTokenCachingStrategy.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"
#include "tests/social/SocialTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Declines every attempt, remembering the switches it was offered.
class DecliningStrategy final : public SNSessionLoginStrategy {
public:
    // Keeps a copy of the switches it was offered and returns false. With only this strategy
    // installed, the login fails.
    bool tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params, SNSession&, SNSessionAuthLogger&) override {
        offered.push_back(params);
        return false;
    }
    std::string methodName() const override { return "declining"; }
    std::vector<SNSessionLoginStrategyParams> offered;
};

}  // namespace

// The real strategies of application 123, whose bundle declares "fb123",
// against a fake Graph server, with the desktop's browser recorded.
class SNSessionLoginStrategiesTest : public SocialTest {
protected:
    // Canned answers for /123 and /123/activities, paths the code under test may ask about for
    // application 123.
    void SetUp() override {
        SocialTest::SetUp();
        server_.install();
        server_.http().reply("/123", FakeGraphServer::json("{\"supports_attribution\":false}"));
        server_.http().reply("/123/activities", FakeGraphServer::json("true"));
        // Declares "fb123" so the browser strategy can expect a reply.
        bundle_ = std::make_unique<InfoPlistBundle>(home_->path(), urlSchemeEntries("fb123"));
    }
    void TearDown() override {
        opener_.reset();
        bundle_.reset();
        SocialTest::TearDown();
    }

    std::shared_ptr<SNSession> open(int behavior, std::vector<std::string> permissions = {"email"}) {
        auto session = SNSession::create(std::string("123"), permissions);
        session->openWithBehavior(behavior, [this](const std::shared_ptr<SNSession>&, SNSessionState state,
                                                   const std::shared_ptr<NSError>& error) {
            states.push_back(state);
            errors.push_back(error);
        });
        return session;
    }

    // The browser's answer to the last authorize URL: the reply URL with the state it was sent.
    std::string replyTo(const std::string& authorizeURL, const std::string& fragment) {
        Value query = FakeGraphServer::queryOf(authorizeURL);
        // The state is JSON text, so it is URL-encoded again before being appended after the given
        // fragment.
        return "fb123://authorize#" + fragment + "&state=" + SNUtility::stringByURLEncodingString(*query["state"].ifText());
    }

    FakeGraphServer server_;
    std::unique_ptr<InfoPlistBundle> bundle_;
    // Made with the fixture, so browser URLs are recorded from the start of every test.
    std::unique_ptr<RecordingURLOpener> opener_ = std::make_unique<RecordingURLOpener>();
    std::vector<SNSessionState> states;
    std::vector<std::shared_ptr<NSError>> errors;
};

// Each behaviour's switches are read back. 0 allows app, browser and fallback; 1 drops the
// fallback; 2 allows only the fallback; 3 adds the system account and drops the fallback. No
// strategy accepts, so every session ends ClosedLoginFailed.
TEST_F(SNSessionLoginStrategiesTest, BehavioursSwitchTheStrategyFamilies) {
    struct Row {
        int behavior;
        bool system, app, browser, fallback;
    };
    const std::array<Row, 4> rows{{{0, false, true, true, true},
                                   {1, false, true, true, false},
                                   {2, false, false, false, true},
                                   {3, true, true, true, false}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.behavior);
        auto strategy = std::make_shared<DecliningStrategy>();
        // Replaces the static strategy list, so only the declining strategy is asked, and exactly
        // once.
        SNSession::setLoginStrategies({strategy});
        auto session = open(row.behavior);
        ASSERT_EQ(strategy->offered.size(), 1u);
        const auto& params = strategy->offered[0];
        EXPECT_EQ(params.tryIntegratedAuth, row.system);
        EXPECT_EQ(params.tryFBAppAuth, row.app);
        EXPECT_EQ(params.trySafariAuth, row.browser);
        EXPECT_EQ(params.tryFallback, row.fallback);
        EXPECT_EQ(session->state(), SNSessionStateClosedLoginFailed);
    }
}

// Every behaviour that allows the browser opens it once when "fb123" is registered. Behaviour 1
// without the scheme has neither browser nor fallback, so it fails with reason
// inline-not-cancelled.
TEST_F(SNSessionLoginStrategiesTest, TheBrowserIsTheLoginThatStartsHere) {
    struct Row {
        const char* name;
        int behavior;
        bool schemeRegistered;
        bool browserOpened;
    };
    // Behaviour 2 goes to the embedded dialog (SNSessionInlineLoginTest).
    const std::array<Row, 4> rows{{
        {"web view fallback allowed", 0, true, true},
        {"no web view", 1, true, true},
        {"system account first", 3, true, true},
        {"scheme not registered", 1, false, false},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture's bundle is dropped, so only this row's local bundle is in effect.
        bundle_.reset();
        InfoPlistBundle bundle(home_->path(), row.schemeRegistered ? urlSchemeEntries("fb123") : "");
        // A fresh opener for each row, so URL counts do not carry over between rows.
        RecordingURLOpener opener;
        auto session = open(row.behavior);
        EXPECT_EQ(opener.urls().size(), row.browserOpened ? 1u : 0u);
        if (row.browserOpened) {
            EXPECT_EQ(session->state(), SNSessionStateCreatedOpening);
            EXPECT_EQ(session->loginTypeOfPendingOpenUrlCallback(), SNSessionLoginTypeFacebookViaSafari);
            ASSERT_TRUE(session->authLogger());
            EXPECT_EQ(session->authLogger()->authMethod(), std::optional<std::string>("browser_auth"));
        } else {
            EXPECT_EQ(session->state(), SNSessionStateClosedLoginFailed);
            ASSERT_TRUE(errors.back());
            EXPECT_EQ(errors.back()->userInfo()[SNErrorLoginFailedReason],
                      Value(SNErrorLoginFailedReasonInlineNotCancelledValue));
        }
    }
}

TEST_F(SNSessionLoginStrategiesTest, TheBrowserURLCarriesTheLoginRequest) {
    // Behaviour 1 opens the browser on the login page at the fake server's "m." host.
    auto session = open(SNSessionLoginBehaviorWithNoFallbackToWebView, {"email", "user_likes"});
    ASSERT_EQ(opener_->urls().size(), 1u);
    const std::string url = opener_->urls()[0];
    const std::string dialog = "http://m.localhost:" + std::to_string(server_.http().port()) + "/dialog/oauth?";
    // rfind(prefix, 0) returns 0 only when the URL starts with the prefix.
    EXPECT_EQ(url.rfind(dialog, 0), 0u) << url;
    Value query = FakeGraphServer::queryOf(url);
    EXPECT_EQ(query["client_id"], Value("123"));
    EXPECT_EQ(query["redirect_uri"], Value("fb123://authorize"));
    EXPECT_EQ(query["response_type"], Value("token"));
    EXPECT_EQ(query["scope"], Value("email,user_likes"));
    EXPECT_EQ(query["return_scopes"], Value("true"));
    // The state marks the request as the SDK's own and as an open-session login. It also carries
    // the logger's ID and method, which ties the reply to this attempt's events.
    Value state = *SNUtility::simpleJSONDecode(*query["state"].ifText());
    EXPECT_EQ(state["com.socialsdk.sdk_client_state"], Value(true));
    EXPECT_EQ(state["is_open_session"], Value(true));
    EXPECT_EQ(state["3_method"], Value("browser_auth"));
    EXPECT_EQ(state["0_auth_logger_id"], Value(session->authLogger()->ID()));
    Value e2e = *SNUtility::simpleJSONDecode(*query["e2e"].ifText());
    // init is in milliseconds; divided by 1000 it is checked to within five seconds of now.
    EXPECT_NEAR(e2e["init"].doubleValue() / 1000.0, NSDate::now().timeIntervalSince1970(), 5);
}

TEST_F(SNSessionLoginStrategiesTest, TheBrowserReplyOpensTheSessionAndCachesTheToken) {
    auto session = open(SNSessionLoginBehaviorWithNoFallbackToWebView);
    ASSERT_EQ(opener_->urls().size(), 1u);
    auto reply = NSURL::URLWithString(replyTo(opener_->urls()[0], "access_token=BROWSERTOKEN&expires_in=3600"));
    ASSERT_TRUE(reply);
    // true means the session handled the reply.
    EXPECT_TRUE(session->handleOpenURL(*reply));
    EXPECT_EQ(session->state(), SNSessionStateOpen);
    EXPECT_EQ(states, std::vector<SNSessionState>{SNSessionStateOpen});
    EXPECT_EQ(session->loginType(), SNSessionLoginTypeFacebookViaSafari);
    auto cached = SNSessionTokenCachingStrategy::defaultInstance()->fetchSNAccessTokenData();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->accessToken(), "BROWSERTOKEN");
    EXPECT_FALSE(session->authLogger());  // the attempt has ended

    // The attempt's telemetry: start, method start and end, end, all of one attempt.
    std::vector<std::string> names;
    std::set<std::string> attempts;
    auto collect = [&](const std::shared_ptr<SNSession>& target) {
        std::lock_guard<std::recursive_mutex> lock(target->appEventsState()->lock());
        for (const auto& entry : *target->appEventsState()->accumulatedEvents().ifArray()) {
            names.push_back(*entry["event"]["_eventName"].ifText());
            attempts.insert(*entry["event"]["0_auth_logger_id"].ifText());
        }
    };
    // A token-less session of application 123 with a null cache serves only to find the anonymous
    // session that token-less events go to. Events from before the token and from after it live in
    // different buffers, so both are collected, anonymous first.
    auto anonymous = SNAppEvents::singleton()->sessionToSendRequestTo(SNSession::create(
        std::string("123"), std::nullopt, 0, std::nullopt, SNSessionTokenCachingStrategy::nullCacheInstance()));
    collect(anonymous);
    collect(session);
    EXPECT_EQ(names, (std::vector<std::string>{"fb_mobile_login_start", "fb_mobile_login_method_start",
                                               "fb_mobile_login_method_complete", "fb_mobile_login_complete"}));
    // All four events share one attempt ID.
    EXPECT_EQ(attempts.size(), 1u);
}

TEST_F(SNSessionLoginStrategiesTest, ServiceDisabledForTheAppRetriesThroughTheBrowser) {
    // Behaviour 3 opens the browser here as well.
    auto session = open(SNSessionLoginBehaviorUseSystemAccountIfPresent);
    ASSERT_EQ(opener_->urls().size(), 1u);
    // This reply error makes the session open the browser a second time, on the same "m." host,
    // while staying CreatedOpening.
    auto reply = NSURL::URLWithString(replyTo(opener_->urls()[0], "error=service_disabled_use_browser"));
    EXPECT_TRUE(session->handleOpenURL(*reply));
    ASSERT_EQ(opener_->urls().size(), 2u);
    EXPECT_EQ(opener_->urls()[1].rfind("http://m.localhost:", 0), 0u);
    EXPECT_EQ(session->state(), SNSessionStateCreatedOpening);
    // The retry belongs to the same attempt: its reply opens the session.
    auto second = NSURL::URLWithString(replyTo(opener_->urls()[1], "access_token=RETRIED&expires_in=60"));
    EXPECT_TRUE(session->handleOpenURL(*second));
    EXPECT_EQ(session->accessToken(), std::optional<std::string>("RETRIED"));
}

// Becoming active fails a pending browser or app login, with a null error. A pending embedded
// dialog, or nothing pending, leaves the session opening.
TEST_F(SNSessionLoginStrategiesTest, BecomingActiveEndsALoginTheUserWalkedAwayFrom) {
    struct Row {
        const char* name;
        SNSessionLoginType pending;
        SNSessionState after;
    };
    const std::array<Row, 4> rows{{
        {"browser login pending", SNSessionLoginTypeFacebookViaSafari, SNSessionStateClosedLoginFailed},
        {"application login pending", SNSessionLoginTypeFacebookApplication, SNSessionStateClosedLoginFailed},
        {"embedded dialog: still on screen", SNSessionLoginTypeWebView, SNSessionStateCreatedOpening},
        {"nothing pending", SNSessionLoginTypeNone, SNSessionStateCreatedOpening},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        states.clear();
        errors.clear();
        auto session = open(SNSessionLoginBehaviorWithNoFallbackToWebView);
        // The pending type is forced rather than reached through a real login, so each row tests
        // only the becoming-active rule.
        session->setLoginTypeOfPendingOpenUrlCallback(row.pending);
        session->handleDidBecomeActive();
        EXPECT_EQ(session->state(), row.after);
        if (row.after == SNSessionStateClosedLoginFailed) {
            EXPECT_EQ(states, std::vector<SNSessionState>{SNSessionStateClosedLoginFailed});
            EXPECT_FALSE(errors.back());
        }
    }
}

// No default app ID is set here, so the open fails through the handler with a null session and an
// SNErrorDomain error, returns false, and leaves no active session.
TEST_F(SNSessionLoginStrategiesTest, OpeningTheActiveSessionWithoutAnApplicationIDFailsInsteadOfRaising) {
    bool called = false;
    std::shared_ptr<NSError> error;
    bool opened = SNSession::openActiveSessionWithReadPermissions(
        std::nullopt, true,
        [&](const std::shared_ptr<SNSession>& session, SNSessionState state, const std::shared_ptr<NSError>& e) {
            called = true;
            EXPECT_FALSE(session);
            EXPECT_EQ(state, SNSessionStateClosedLoginFailed);
            error = e;
        });
    EXPECT_FALSE(opened);
    EXPECT_TRUE(called);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), SNErrorDomain);
    EXPECT_NE(error->localizedDescription().find("No AppID provided"), std::string::npos);
    EXPECT_FALSE(SNSession::activeSessionIfExists());
}

TEST_F(SNSessionLoginStrategiesTest, OpeningTheActiveSessionWithALoginMakesItActive) {
    // Gives the active session an application ID to open with.
    SNSettings::setDefaultAppID(std::string("123"));
    std::vector<SNSessionState> seen;
    // With login UI disallowed and no cached token, the call returns false and starts nothing.
    EXPECT_FALSE(SNSession::openActiveSessionWithReadPermissions(
        std::vector<std::string>{"email"}, false,
        [&](const std::shared_ptr<SNSession>&, SNSessionState state, const std::shared_ptr<NSError>&) {
            seen.push_back(state);
        }));
    // Without login UI and without a cached token nothing starts.
    EXPECT_FALSE(SNSession::activeSessionIfExists());
    EXPECT_TRUE(opener_->urls().empty());

    // With UI allowed the session becomes active and opens the browser, yet the call returns false
    // while the session is only opening.
    EXPECT_FALSE(SNSession::openActiveSessionWithReadPermissions(std::vector<std::string>{"email"}, true, nullptr));
    auto active = SNSession::activeSessionIfExists();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->state(), SNSessionStateCreatedOpening);
    EXPECT_EQ(opener_->urls().size(), 1u);
}

// A token opens the session as a system-account login whose expiry is the distant future. The
// no-account answer falls back to the browser. The user's refusal fails with the
// user-cancelled-system reason, or with system-error when the description names an invalid
// application. An error already in the SDK's domain keeps its own reason.
TEST_F(SNSessionLoginStrategiesTest, TheSystemAccountsAnswerOpensRetriesOrFails) {
    struct Row {
        const char* name;
        std::optional<std::string> token;
        std::shared_ptr<NSError> error;
        SNSessionState after;
        const char* reason;
    };
    // Builds an account store error with the given code and, only when one is given, a localized
    // description.
    auto accounts = [](long code, std::optional<std::string> description) {
        Value userInfo = Value::dictionary();
        if (description) userInfo.set(NSLocalizedDescriptionKey, *description);
        return NSError::errorWithDomain(SNAccountStoreErrorDomain, code, userInfo);
    };
    const std::array<Row, 5> rows{{
        {"granted", std::string("SYSTEMTOKEN"), nullptr, SNSessionStateOpen, nullptr},
        {"no account on the device: the browser instead", std::nullopt, accounts(6, std::nullopt),
         SNSessionStateCreatedOpening, nullptr},
        {"the user said no", std::nullopt, accounts(7, std::nullopt), SNSessionStateClosedLoginFailed,
         SNErrorLoginFailedReasonUserCancelledSystemValue},
        {"the application is not known", std::nullopt, accounts(7, std::string("Invalid application 123")),
         SNSessionStateClosedLoginFailed, SNErrorLoginFailedReasonSystemError},
        {"the client's own error passes", std::nullopt,
         SNMakeError(SNErrorLoginFailedOrCancelled, Value::dictionary({{SNErrorLoginFailedReason, "mine"}})),
         SNSessionStateClosedLoginFailed, "mine"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The cached token is cleared so each row starts a fresh login instead of reusing one.
        SNSessionTokenCachingStrategy::defaultInstance()->clearToken();
        errors.clear();
        auto session = open(SNSessionLoginBehaviorWithNoFallbackToWebView);
        // The URL count before the answer, so the fallback row can check for exactly one more.
        std::size_t opened = opener_->urls().size();
        session->handleSystemAccountAnswer(row.token, row.error, std::vector<std::string>{"email"}, false, 500);
        EXPECT_EQ(session->state(), row.after);
        if (row.after == SNSessionStateOpen) {
            EXPECT_EQ(session->loginType(), SNSessionLoginTypeSystemAccount);
            EXPECT_EQ(*session->expirationDate(), NSDate::distantFuture());
        } else if (row.after == SNSessionStateCreatedOpening) {
            EXPECT_EQ(opener_->urls().size(), opened + 1);
        } else {
            ASSERT_TRUE(errors.back());
            EXPECT_EQ(errors.back()->userInfo()[SNErrorLoginFailedReason], Value(row.reason));
        }
    }
}
