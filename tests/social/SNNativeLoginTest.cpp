/*
 * Checks how a login picks its route: through the native application's login dialog over the app
 * bridge when a bridge version with that dialog is registered, otherwise on the web OAuth dialog.
 * SetUp sets a display name, scripts the fake Graph server's answers and waits for application
 * 123's settings to arrive, so each login starts with them known. Tests register a fake
 * application with installNativeApp, start a login from a facade and read the first URL the opener
 * receives. In the native case the test then answers the pending bridge call by its action_id
 * through handleOpenURL; in the unanswered case it ends the call by reactivating the session.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NSURL.h"
#include "platform/ui/UIApplication.h"
#include "social/SNAppBridge.h"
#include "social/SNAppCall.h"
#include "social/SNDialogs.h"
#include "social/SNFacade.h"
#include "social/SNFrictionlessRequestSettings.h"
#include "social/SNLoginDialogParams.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"
#include "tests/social/AppBridgeTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Counts each successful login and keeps each failed login's cancelled flag in arrival order; the
// tests wait on these fields.
class RecordingSessionDelegate : public SNSessionDelegate {
public:
    void fbDidLogin() override { ++logins; }
    void fbDidNotLogin(bool cancelled) override { notLogins.push_back(cancelled); }
    int logins = 0;
    std::vector<bool> notLogins;
};

}  // namespace

// The network's own login dialog, reached through the app bridge, and what
// happens without the network's application: the login goes on the web.
class SNNativeLoginTest : public AppBridgeTest {
protected:
    void SetUp() override {
        AppBridgeTest::SetUp();
        SNSettings::setDefaultDisplayName(std::string("Quindara"));
        // Scripted answers for application 123's object, which carries the implicit-logging flag,
        // and for its activities path.
        server_.http().reply("/123", FakeGraphServer::json(R"({"name":"Quindara","supports_implicit_sdk_logging":true})"));
        server_.http().reply("/123/activities", FakeGraphServer::json("true"));
        // The application's settings are known before the login starts.
        bool fetched = false;
        // The lambda holds `fetched` by reference, so the wait below must finish before SetUp
        // returns and the local goes away.
        SNUtility::fetchAppSettings("123", [&](const auto&, const auto&) { fetched = true; });
        spinMainRunLoopUntil([&] { return fetched; });
    }

    // Builds new params on each call, asking for email on the given session, so each call reads
    // the schemes registered at that moment.
    std::shared_ptr<SNLoginDialogParams> loginParams(const std::shared_ptr<SNSession>& session) {
        auto params = std::make_shared<SNLoginDialogParams>();
        params->setPermissions({"email"});
        params->setSession(session);
        return params;
    }

    std::shared_ptr<RecordingSessionDelegate> delegate_ = std::make_shared<RecordingSessionDelegate>();
};

TEST_F(SNNativeLoginTest, TheLoginDialogAsksTheBridgeForTheApplication) {
    auto session = SNSession::create(std::string("123"));
    // With nothing installed no bridge version resolves, and both the check and the attempt to
    // present report false.
    EXPECT_FALSE(loginParams(session)->appBridgeVersion());
    EXPECT_FALSE(SNDialogs::canPresentLoginDialogWithParams(loginParams(session)));
    EXPECT_FALSE(SNDialogs::presentLoginDialogWithParams(loginParams(session), Value(), nullptr));

    installNativeApp({"20131219"});
    EXPECT_EQ(loginParams(session)->appBridgeVersion(), std::optional<std::string>("20131219"));
    EXPECT_TRUE(SNDialogs::canPresentLoginDialogWithParams(loginParams(session)));
    // Only the newest version has the login dialog.
    for (const auto& scheme : registeredSchemes_) UIApplication::sharedApplication()->unregisterURLScheme(scheme);
    installNativeApp({"20131010"});
    // The older version has no login dialog, so no bridge version resolves even though an
    // application is registered.
    EXPECT_FALSE(loginParams(session)->appBridgeVersion());
}

TEST_F(SNNativeLoginTest, WithoutTheApplicationTheFacadesLoginFallsBackToTheWebDialog) {
    auto facade = SNFacade::create("123", delegate_);
    facade->authorize({"email"});
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !opener_->urls().empty(); }));
    const std::string url = opener_->urls()[0];
    // Neither the network's application nor its login dialog: the network's web login page.
    EXPECT_EQ(url.find("fbapi"), std::string::npos);
    // The opener got the web OAuth dialog, the session is still opening, and the bridge holds no
    // pending call.
    EXPECT_NE(url.find("/dialog/oauth?"), std::string::npos) << url;
    EXPECT_EQ(facade->session()->state(), SNSessionStateCreatedOpening);
    EXPECT_EQ(SNAppBridge::sharedInstance()->pendingAppCallCount(), 0u);
}

TEST_F(SNNativeLoginTest, WithTheApplicationTheFacadesLoginGoesThroughItsNativeDialog) {
    installNativeApp({"20131219"});
    auto facade = SNFacade::create("123", delegate_);
    facade->authorize({"email"});
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !opener_->urls().empty(); }));
    const std::string url = opener_->urls()[0];
    // rfind at position 0 is a starts-with test: the URL must open the auth3 dialog on the
    // versioned scheme.
    ASSERT_EQ(url.rfind("fbapi20131219://dialog/auth3?", 0), 0u) << url;
    // Both query values are JSON text; method_args carries the requested permission and
    // bridge_args carries the action_id that names the pending call.
    Value args = *SNUtility::simpleJSONDecode(queryOf(url)["method_args"].stringValue());
    EXPECT_EQ(args["permissions"], Value("email"));
    Value bridgeArgs = *SNUtility::simpleJSONDecode(queryOf(url)["bridge_args"].stringValue());
    const std::string callID = bridgeArgs["action_id"].stringValue();
    ASSERT_TRUE(SNAppBridge::sharedInstance()->hasPendingAppCall(callID));

    // The application answers with a token, sealed; the facade's session opens with it.
    const long expires = static_cast<long>(NSDate::now().timeIntervalSince1970()) + 7200;
    // The answer carries the call's action_id so the bridge can match it, and an expiry two hours
    // (7200 s) after now, written as decimal text.
    auto answerURL = sealedAnswer(
        "auth3", "20131219",
        answer(Value::dictionary({{"action_id", callID}}),
               Value::dictionary({{"access_token", "NATIVE"}, {"expires", std::to_string(expires)},
                                  {"permissions", Value::array({"email"})}})));
    // True means the facade took the URL as its own; the login itself is reported later on the run
    // loop, not inside this call.
    EXPECT_TRUE(facade->handleOpenURL(answerURL));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->logins == 1; }));
    EXPECT_EQ(facade->accessToken(), std::optional<std::string>("NATIVE"));
    EXPECT_EQ(facade->session()->loginType(), SNSessionLoginTypeFacebookApplication);
    // The login's reload of the frictionless recipients ends before the test does.
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return !facade->frictionlessRequestSettings()->activeRequest(); }));
}

TEST_F(SNNativeLoginTest, LeavingTheNativeDialogUnansweredEndsTheLogin) {
    installNativeApp({"20131219"});
    auto facade = SNFacade::create("123", delegate_);
    facade->authorize({"email"});
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !opener_->urls().empty(); }));
    // Becoming active again with no answer delivered ends the pending call: the delegate hears of
    // a failed login and the bridge drops the call.
    SNAppCall::handleDidBecomeActiveWithSession(facade->session());
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !delegate_->notLogins.empty(); }));
    EXPECT_EQ(facade->session()->state(), SNSessionStateClosedLoginFailed);
    EXPECT_EQ(SNAppBridge::sharedInstance()->pendingAppCallCount(), 0u);
}
