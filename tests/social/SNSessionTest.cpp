/*
 * Tests the session's state machine, cached-token loading, active-session notifications, key-value
 * observation order and the browser login round trip through handleOpenURL. sessionIn walks a
 * fresh session of application 123 along allowed transitions into any requested state, so
 * table-driven tests can start anywhere. openingSession installs BrowserLikeStrategy as the only
 * login strategy and opens a session, and the strategy records the login parameters and client
 * state. Tests then build reply URLs carrying that state and feed them back. The fixture's lists
 * collect each state and error that the open reports.
 */
#include "social/SNSession.h"

#include <array>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "social/SNErrors.h"
#include "social/SNSessionTokenCachingStrategy.h"
#include "social/SNSessionUtility.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"
#include "tests/social/SocialTestSupport.h"

namespace {

// Makes a token record with no refresh date. Permissions default to none, expiry to unset, and the
// login type to browser.
std::shared_ptr<SNAccessTokenData> tokenNamed(const std::string& text, SNSessionLoginType type = SNSessionLoginTypeFacebookViaSafari,
                                              SNPermissions permissions = std::nullopt,
                                              std::optional<NSDate> expiry = std::nullopt) {
    // The argument order differs from this helper's: text, permissions, expiry, type, then refresh
    // date.
    return SNAccessTokenData::createTokenFromString(text, std::move(permissions), expiry, type, std::nullopt);
}

// Starts a browser login: remembers the client state a real strategy would send.
class BrowserLikeStrategy final : public SNSessionLoginStrategy {
public:
    // Always claims the attempt. It saves the parameters, builds the client state the session
    // expects back, marks the pending reply as a browser login and counts the call.
    bool tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams& params, SNSession& session,
                                       SNSessionAuthLogger&) override {
        lastParams = params;
        // A reply's state must equal this JSON, URL-encoded, or handleOpenURL refuses the reply.
        // The method name is stored under 3_method.
        clientState = session.jsonClientStateWithDictionary(Value::dictionary({{"3_method", methodName()}}));
        session.setLoginTypeOfPendingOpenUrlCallback(SNSessionLoginTypeFacebookViaSafari);
        ++attempts;
        return true;
    }
    std::string methodName() const override { return "browser_auth"; }

    // Parameters of the latest attempt, overwritten by each call.
    SNSessionLoginStrategyParams lastParams;
    // JSON client state of the latest attempt.
    std::string clientState;
    // Number of calls so far. A browser retry after a service_disabled_use_browser reply makes it
    // 2.
    int attempts = 0;
};

}  // namespace

// Fixture for session tests. It provides sessions prepared in a chosen state, sessions waiting for
// a browser reply, and reply URL builders, and it collects the open handler's states and errors.
class SNSessionTest : public SocialTest {
protected:
    // A session of application 123 brought into `state` along the transition table.
    std::shared_ptr<SNSession> sessionIn(SNSessionState state) {
        auto session = SNSession::create(std::string("123"));
        // Each target is reached only through allowed steps. CreatedTokenLoaded is reached
        // directly with a token, and opening and login-failed directly with no token. The three
        // later states first go through opening to Open with token "t", then take one more step
        // for extended or closed.
        switch (state) {
            case SNSessionStateCreated: break;
            case SNSessionStateCreatedTokenLoaded: session->transitionToState(state, tokenNamed("t"), false); break;
            case SNSessionStateCreatedOpening:
            case SNSessionStateClosedLoginFailed: session->transitionToState(state, nullptr, false); break;
            case SNSessionStateOpen:
            case SNSessionStateOpenTokenExtended:
            case SNSessionStateClosed:
                session->transitionToState(SNSessionStateCreatedOpening, nullptr, false);
                session->transitionToState(SNSessionStateOpen, tokenNamed("t"), false);
                if (state != SNSessionStateOpen) session->transitionToState(state, nullptr, false);
                break;
        }
        // Fails the calling test if any step was refused.
        EXPECT_EQ(session->state(), state);
        return session;
    }

    // A session waiting for a browser login reply.
    std::shared_ptr<SNSession> openingSession(std::shared_ptr<BrowserLikeStrategy>& strategy,
                                              std::vector<std::string> permissions = {"email"}) {
        // Replaces the global strategy list, so this strategy is the only one the session tries.
        strategy = std::make_shared<BrowserLikeStrategy>();
        SNSession::setLoginStrategies({strategy});
        auto session = SNSession::create(std::string("123"), permissions);
        // Opening calls the strategy before it returns, so the session is already waiting for a
        // reply here.
        session->openWithBehavior(SNSessionLoginBehaviorWithNoFallbackToWebView,
                                  [this](const std::shared_ptr<SNSession>&, SNSessionState state,
                                         const std::shared_ptr<NSError>& error) {
                                      handlerStates.push_back(state);
                                      handlerErrors.push_back(error);
                                  });
        EXPECT_EQ(session->state(), SNSessionStateCreatedOpening);
        return session;
    }

    // fb123 is the scheme tied to application 123 and authorize is the host. Changing either makes
    // handleOpenURL refuse the URL, as the foreign-URL test shows.
    static std::string replyURL(const std::string& fragment) { return "fb123://authorize#" + fragment; }
    static std::string stateParameter(const std::string& clientState) {
        return "state=" + SNUtility::stringByURLEncodingString(clientState);
    }

    std::vector<SNSessionState> handlerStates;
    std::vector<std::shared_ptr<NSError>> handlerErrors;
};

// Tries every ordered pair of the seven states, 49 in all, each from a freshly prepared session.
// The move must succeed exactly when the rule allows it, and a refused move leaves the state
// unchanged.
TEST_F(SNSessionTest, TransitionTable) {
    const std::array<SNSessionState, 7> states{SNSessionStateCreated,         SNSessionStateCreatedTokenLoaded,
                                               SNSessionStateCreatedOpening,  SNSessionStateClosedLoginFailed,
                                               SNSessionStateClosed,          SNSessionStateOpen,
                                               SNSessionStateOpenTokenExtended};
    // The rule is written with the states' raw enum values. A target value not listed here is
    // refused from every state.
    auto valid = [](SNSessionState from, SNSessionState to) {
        if (to == 1 || to == 2) return from == 0;
        if (to == 257) return from == 0 || from == 1 || from == 2;
        if (to == 513) return from == 1 || from == 2;
        // 514 and 258 share one rule, and 514 may also be entered from itself.
        if (to == 514 || to == 258) return from == 513 || from == 514;
        return false;
    };
    for (auto from : states) {
        for (auto to : states) {
            SCOPED_TRACE(SNSessionUtility::sessionStateDescription(from) + " -> " + SNSessionUtility::sessionStateDescription(to));
            auto session = sessionIn(from);
            // A token "new" is offered for every move, including moves that do not need one.
            bool made = session->transitionToState(to, tokenNamed("new"), false);
            EXPECT_EQ(made, valid(from, to));
            EXPECT_EQ(session->state(), made ? to : from);
        }
    }
    // A value outside the enum is described as [Unknown].
    EXPECT_EQ(SNSessionUtility::sessionStateDescription(99), "[Unknown]");
}

// Closing while opening counts as a failed login. Closing an open session drops its token data.
// Closing a session that has only loaded a token changes nothing.
TEST_F(SNSessionTest, CloseDependsOnTheState) {
    auto opening = sessionIn(SNSessionStateCreatedOpening);
    opening->close();
    EXPECT_EQ(opening->state(), SNSessionStateClosedLoginFailed);

    auto open = sessionIn(SNSessionStateOpen);
    open->close();
    EXPECT_EQ(open->state(), SNSessionStateClosed);
    EXPECT_FALSE(open->accessTokenData());

    auto loaded = sessionIn(SNSessionStateCreatedTokenLoaded);
    loaded->close();
    EXPECT_EQ(loaded->state(), SNSessionStateCreatedTokenLoaded);
}

// A cached token is loaded at creation only if it covers the requested permissions and has not
// expired. A refused token is also removed from the cache.
TEST_F(SNSessionTest, CachedTokensAreLoadedOnlyWhenUsable) {
    auto cache = SNSessionTokenCachingStrategy::defaultInstance();
    cache->cacheSNAccessTokenData(*tokenNamed("fresh", SNSessionLoginTypeFacebookViaSafari, std::vector<std::string>{"email"}));
    auto loaded = SNSession::create(std::string("123"), std::vector<std::string>{"email"});
    EXPECT_EQ(loaded->state(), SNSessionStateCreatedTokenLoaded);
    EXPECT_EQ(loaded->accessToken(), std::optional<std::string>("fresh"));

    // email and user_likes go beyond the cached grant of email alone.
    auto lacking = SNSession::create(std::string("123"), std::vector<std::string>{"email", "user_likes"});
    EXPECT_EQ(lacking->state(), SNSessionStateCreated);
    EXPECT_FALSE(cache->fetchSNAccessTokenData());  // refused tokens leave the cache

    // Expired a day ago (-86400 seconds). With no permissions requested, only the expiry can
    // refuse it.
    cache->cacheSNAccessTokenData(*tokenNamed("stale", SNSessionLoginTypeFacebookViaSafari, std::nullopt,
                                              NSDate::dateWithTimeIntervalSinceNow(-86400)));
    auto expired = SNSession::create(std::string("123"));
    EXPECT_EQ(expired->state(), SNSessionStateCreated);
    EXPECT_FALSE(cache->fetchSNAccessTokenData());
}

TEST_F(SNSessionTest, CreationWithoutAnApplicationIDRaises) {
    // FAIL catches the case where creation returns without throwing. The exception's name must
    // also match.
    try {
        SNSession::create();
        FAIL() << "no exception";
    } catch (const NSException& exception) {
        EXPECT_EQ(exception.name(), SNInvalidOperationException);
    }
}

// An open session's close-and-clear moves it to Closed and empties the cache.
TEST_F(SNSessionTest, CloseAndClearTokenInformation) {
    auto cache = SNSessionTokenCachingStrategy::defaultInstance();
    auto session = SNSession::create(std::string("123"));
    ASSERT_TRUE(session->openFromAccessTokenData(tokenNamed("t"), nullptr));
    EXPECT_TRUE(cache->fetchSNAccessTokenData());
    session->closeAndClearTokenInformation();
    EXPECT_EQ(session->state(), SNSessionStateClosed);
    EXPECT_FALSE(cache->fetchSNAccessTokenData());

    // The session asks for y, which the cached grant lacks, so it stays Created. A second token is
    // cached after creation, and the clear still removes it even though the session never loaded
    // it.
    cache->cacheSNAccessTokenData(*tokenNamed("other", SNSessionLoginTypeFacebookViaSafari, std::vector<std::string>{"x"}));
    auto fresh = SNSession::create(std::string("123"), std::vector<std::string>{"y"});
    cache->cacheSNAccessTokenData(*tokenNamed("other"));
    fresh->closeAndClearTokenInformation();
    EXPECT_EQ(fresh->state(), SNSessionStateCreated);
    EXPECT_FALSE(cache->fetchSNAccessTokenData());
}

TEST_F(SNSessionTest, ActiveSessionNotificationsComeInOrder) {
    std::vector<std::string> seen;
    auto center = NSNotificationCenter::defaultCenter();
    std::vector<NSNotificationToken> tokens;
    // Four observers keep the part of each notification name after the first colon. If a name has
    // no colon, npos + 1 wraps to 0 and the whole name is kept.
    for (const char* name : {SNSessionDidSetActiveSessionNotification, SNSessionDidUnsetActiveSessionNotification,
                             SNSessionDidBecomeOpenActiveSessionNotification,
                             SNSessionDidBecomeClosedActiveSessionNotification})
        tokens.push_back(center->addObserverForName(name, nullptr, nullptr, [&seen](const NSNotification& n) {
            seen.push_back(n.name().substr(n.name().find(':') + 1));
        }));

    auto first = sessionIn(SNSessionStateOpen);
    // Setting an already open session active posts set, then became-open.
    SNSession::setActiveSession(first);
    auto second = SNSession::create(std::string("123"));
    // Replacing the active session closes the old one and posts unset, then set for the new one.
    SNSession::setActiveSession(second);
    EXPECT_EQ(first->state(), SNSessionStateClosed);
    EXPECT_EQ(seen, (std::vector<std::string>{"SNSessionDidSetActiveSessionNotification",
                                              "SNSessionDidBecomeOpenActiveSessionNotification",
                                              "SNSessionDidUnsetActiveSessionNotification",
                                              "SNSessionDidSetActiveSessionNotification"}));
    // The old one was closed before it was unset, while no longer active: no "closed" notification for it.
    EXPECT_EQ(SNSession::activeSessionIfOpen(), nullptr);
    // The new session is only Created, so it exists but is not returned as open.
    EXPECT_EQ(SNSession::activeSessionIfExists(), second);
}

TEST_F(SNSessionTest, ObserversSeeTheTransitionInOrderAndCannotReenterIt) {
    auto session = sessionIn(SNSessionStateOpen);
    std::vector<std::string> changes;
    bool raised = false;
    // Asks for both the prior and the post call on state. Inside the prior call, close must throw
    // SNInvalidOperationException because the transition is under way.
    auto stateToken = session->addObserver("state", static_cast<NSKeyValueObservingOptions>(
                                                        NSKeyValueObservingOptionPrior | NSKeyValueObservingOptionNew),
                                           [&](const KVOChange& change) {
                                               changes.push_back(std::string(change.isPrior ? "will " : "did ") + "state");
                                               if (change.isPrior) {
                                                   try {
                                                       session->close();
                                                   } catch (const NSException& exception) {
                                                       raised = exception.name() == SNInvalidOperationException;
                                                   }
                                               }
                                           });
    auto openToken = session->addObserver("isOpen", NSKeyValueObservingOptionNew,
                                          [&](const KVOChange&) { changes.push_back("did isOpen"); });
    auto tokenToken = session->addObserver("accessToken", NSKeyValueObservingOptionNew,
                                           [&](const KVOChange&) { changes.push_back("did accessToken"); });
    EXPECT_TRUE(session->transitionToState(SNSessionStateClosed, nullptr, false));
    EXPECT_TRUE(raised);
    // accessToken and isOpen are reported after the prior state call and before the post call.
    EXPECT_EQ(changes, (std::vector<std::string>{"will state", "did accessToken", "did isOpen", "did state"}));
    EXPECT_EQ(session->state(), SNSessionStateClosed);
}

TEST_F(SNSessionTest, ExtendingKeepsTheLoginTypeWhenTheNewRecordHasNone) {
    auto session = sessionIn(SNSessionStateOpen);
    ASSERT_EQ(session->loginType(), SNSessionLoginTypeFacebookViaSafari);
    // A new record whose login type is None keeps the old login type, while its token replaces the
    // old token.
    EXPECT_TRUE(session->transitionToState(SNSessionStateOpenTokenExtended, tokenNamed("t2", SNSessionLoginTypeNone), false));
    EXPECT_EQ(session->accessToken(), std::optional<std::string>("t2"));
    EXPECT_EQ(session->loginType(), SNSessionLoginTypeFacebookViaSafari);
}

TEST_F(SNSessionTest, RefusedTransitionsStillCallTheHandlerWithoutError) {
    auto session = sessionIn(SNSessionStateCreatedTokenLoaded);
    std::vector<SNSessionState> states;
    session->setStateChangeHandler([&](const std::shared_ptr<SNSession>&, SNSessionState state,
                                       const std::shared_ptr<NSError>& error) {
        states.push_back(state);
        EXPECT_FALSE(error);
    });
    // Moving from CreatedTokenLoaded to Closed is refused. The handler still runs once with the
    // unchanged state, and the given error is not passed on.
    session->transitionAndCallHandler(SNSessionStateClosed, SNMakeError(1), nullptr, false);
    EXPECT_EQ(states, std::vector<SNSessionState>{SNSessionStateCreatedTokenLoaded});
}

TEST_F(SNSessionTest, OpeningWithoutAnyLoginStrategyFails) {
    auto session = SNSession::create(std::string("123"));
    std::shared_ptr<NSError> error;
    // With no strategy to try, the open fails at once into ClosedLoginFailed with the
    // inline-not-cancelled reason.
    session->openWithBehavior(SNSessionLoginBehaviorWithNoFallbackToWebView,
                              [&](const std::shared_ptr<SNSession>&, SNSessionState, const std::shared_ptr<NSError>& e) { error = e; });
    EXPECT_EQ(session->state(), SNSessionStateClosedLoginFailed);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->userInfo()[SNErrorLoginFailedReason], Value(SNErrorLoginFailedReasonInlineNotCancelledValue));
    // Opening again from the failed state throws, even with behavior 0 and no handler.
    EXPECT_THROW(session->openWithBehavior(0, nullptr), NSException);
}

TEST_F(SNSessionTest, RestrictedTreatmentFailsTheOpenWithCode15) {
    // With restricted treatment set to 1, the open ends in ClosedLoginFailed. The original error
    // code is reported as the text "15".
    SNSettings::setrestrictedTreatment(1);
    auto session = SNSession::create(std::string("123"));
    std::shared_ptr<NSError> error;
    session->openWithCompletionHandler(
        [&](const std::shared_ptr<SNSession>&, SNSessionState, const std::shared_ptr<NSError>& e) { error = e; });
    EXPECT_EQ(session->state(), SNSessionStateClosedLoginFailed);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->userInfo()[SNErrorLoginFailedOriginalErrorCode], Value("15"));
}

TEST_F(SNSessionTest, LoginParametersOfAnAttempt) {
    std::shared_ptr<BrowserLikeStrategy> strategy;
    // Checks what a browser attempt receives. The web parameters ask for a token response for
    // client 123, with scope as the comma-joined permissions and no local_client_id. The app route
    // is on and fallback is off.
    auto session = openingSession(strategy, {"email", "user_likes"});
    const Value& params = strategy->lastParams.webParams;
    EXPECT_EQ(params["client_id"], Value("123"));
    EXPECT_EQ(params["response_type"], Value("token"));
    EXPECT_EQ(params["redirect_uri"], Value("fbconnect://success"));
    EXPECT_EQ(params["scope"], Value("email,user_likes"));
    EXPECT_FALSE(params.ifDictionary()->contains("local_client_id"));
    EXPECT_TRUE(strategy->lastParams.tryFBAppAuth);
    EXPECT_FALSE(strategy->lastParams.tryFallback);
    // The client state carries the SDK marker set to true and the strategy's method name.
    Value clientState = *SNUtility::simpleJSONDecode(strategy->clientState);
    EXPECT_EQ(clientState["com.socialsdk.sdk_client_state"], Value(true));
    EXPECT_EQ(clientState["3_method"], Value("browser_auth"));
}

TEST_F(SNSessionTest, HandleOpenURLOpensTheWaitingSessionWithTheReply) {
    std::shared_ptr<BrowserLikeStrategy> strategy;
    auto session = openingSession(strategy);
    // A reply whose state equals the strategy's client state opens the session. It takes the
    // token, the expiry, the granted scopes as permissions and the browser login type.
    auto url = NSURL::URLWithString(replyURL("access_token=NEWTOKEN&expires_in=3600&granted_scopes=email,user_likes&" +
                                             stateParameter(strategy->clientState)));
    ASSERT_TRUE(url);
    EXPECT_TRUE(session->handleOpenURL(*url));
    EXPECT_EQ(session->state(), SNSessionStateOpen);
    EXPECT_EQ(session->accessToken(), std::optional<std::string>("NEWTOKEN"));
    // expires_in=3600 gives about an hour from now, with 5 seconds of slack for the time the test
    // takes.
    EXPECT_NEAR(session->expirationDate()->timeIntervalSinceNow(), 3600, 5);
    EXPECT_EQ(session->permissions(), (SNPermissions{{"email", "user_likes"}}));
    EXPECT_EQ(session->loginType(), SNSessionLoginTypeFacebookViaSafari);
    // The open handler sees exactly one state, Open.
    EXPECT_EQ(handlerStates, std::vector<SNSessionState>{SNSessionStateOpen});
    // Cached for the next run.
    EXPECT_EQ(SNSessionTokenCachingStrategy::defaultInstance()->fetchSNAccessTokenData()->accessToken(), "NEWTOKEN");
    // The same reply again finds nothing waiting.
    EXPECT_FALSE(session->handleOpenURL(*url));
}

TEST_F(SNSessionTest, HandleOpenURLRefusesForeignURLsAndWrongState) {
    std::shared_ptr<BrowserLikeStrategy> strategy;
    auto session = openingSession(strategy);
    const std::string good = "access_token=T&expires_in=3600&" + stateParameter(strategy->clientState);
    std::string otherState = strategy->clientState;
    // The logger id key with its quote, colon and quote is 19 characters long. The four characters
    // after it become 0000, which makes a state belonging to another attempt.
    otherState.replace(otherState.find("0_auth_logger_id\":\"") + 19, 4, "0000");
    struct Row {
        const char* name;
        std::string url;
    };
    // fb1234 shows the scheme is matched whole, not by prefix. %7B%7D is the URL encoding of {}, a
    // JSON object without the client state marker.
    const std::array<Row, 6> rows{{
        {"another application", "fb999://authorize#" + good},
        {"a longer application id", "fb1234://authorize#" + good},
        {"another host", "fb123://other#" + good},
        {"no state", replyURL("access_token=T&expires_in=3600")},
        {"another attempt's state", replyURL("access_token=T&" + stateParameter(otherState))},
        {"not a client state", replyURL("access_token=T&state=%7B%7D")},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto url = NSURL::URLWithString(row.url);
        ASSERT_TRUE(url);
        // Every row is refused and leaves the session waiting in CreatedOpening.
        EXPECT_FALSE(session->handleOpenURL(*url));
        EXPECT_EQ(session->state(), SNSessionStateCreatedOpening);
    }
    // A session that waits for nothing refuses even its own reply.
    auto idle = SNSession::create(std::string("123"));
    EXPECT_FALSE(idle->handleOpenURL(*NSURL::URLWithString(replyURL(good))));
}

TEST_F(SNSessionTest, ACancelledReplyFailsTheLogin) {
    std::shared_ptr<BrowserLikeStrategy> strategy;
    auto session = openingSession(strategy);
    // The reply has a matching state, so it is claimed even though it reports an error.
    auto url = NSURL::URLWithString(replyURL("error=access_denied&error_code=200&" + stateParameter(strategy->clientState)));
    EXPECT_TRUE(session->handleOpenURL(*url));
    EXPECT_EQ(session->state(), SNSessionStateClosedLoginFailed);
    ASSERT_EQ(handlerErrors.size(), 1u);
    auto error = handlerErrors[0];
    ASSERT_TRUE(error);
    // The outer error gives the user-cancelled reason. The server's error text access_denied is
    // kept as the reason of an inner error.
    EXPECT_EQ(error->userInfo()[SNErrorLoginFailedReason], Value(SNErrorLoginFailedReasonUserCancelledValue));
    auto inner = error->userInfo()[SNErrorInnerErrorKey].objectAs<NSError>();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->userInfo()[SNErrorLoginFailedReason], Value("access_denied"));
}

TEST_F(SNSessionTest, ServiceDisabledForTheAppRetriesInTheBrowser) {
    std::shared_ptr<BrowserLikeStrategy> strategy;
    auto session = openingSession(strategy);
    // service_disabled_use_browser makes the session retry the same strategy at once with browser
    // auth on and the app route off. The session keeps waiting.
    auto url = NSURL::URLWithString(replyURL("error=service_disabled_use_browser&" + stateParameter(strategy->clientState)));
    EXPECT_TRUE(session->handleOpenURL(*url));
    EXPECT_EQ(strategy->attempts, 2);
    EXPECT_TRUE(strategy->lastParams.trySafariAuth);
    EXPECT_FALSE(strategy->lastParams.tryFBAppAuth);
    EXPECT_EQ(session->state(), SNSessionStateCreatedOpening);
}

TEST_F(SNSessionTest, PermissionRequestsAreValidated) {
    // Plain read permissions pass. publish_actions throws with audience 0 whatever the last flag
    // is, and passes once the friends audience is given.
    EXPECT_NO_THROW(SNSessionUtility::validateRequestForPermissions(std::vector<std::string>{"email"}, 0, true, true));
    EXPECT_THROW(SNSessionUtility::validateRequestForPermissions(std::vector<std::string>{"publish_actions"}, 0, true, false),
                 NSException);
    EXPECT_THROW(SNSessionUtility::validateRequestForPermissions(std::vector<std::string>{"publish_actions"}, 0, true, true),
                 NSException);
    EXPECT_NO_THROW(SNSessionUtility::validateRequestForPermissions(std::vector<std::string>{"publish_actions"},
                                                                    SNSessionDefaultAudienceFriends, true, false));
}
