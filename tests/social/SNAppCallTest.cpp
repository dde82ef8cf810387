/*
 * Tests SNAppCall on the AppBridgeTest fixture. It covers identity by ID, validity of a call's
 * parts, the check that the login scheme is registered, and reading app links from three URL
 * forms. It also covers routing opened URLs to a handler or to the active session for native login
 * answers, cancelling bridge calls on activation, and fetching a deferred app link from the fake
 * graph server only once.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "social/SNAccessTokenData.h"
#include "social/SNAppBridge.h"
#include "social/SNAppCall.h"
#include "social/SNAppLinkData.h"
#include "social/SNDialogsData.h"
#include "social/SNErrors.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"
#include "tests/social/AppBridgeTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// URL-encodes JSON text so that it can be used as a single query value.
std::string encoded(const std::string& text) { return SNUtility::stringByURLEncodingString(text); }

}  // namespace

class SNAppCallTest : public AppBridgeTest {};

TEST_F(SNAppCallTest, CallsAreTheSameCallWhenTheirIDsAre) {
    auto first = SNAppCall::initWithID(std::string("A"), false, std::nullopt, std::nullopt);
    auto second = SNAppCall::initWithID(std::string("A"), false, std::nullopt, std::nullopt);
    second->setDialogData(SNDialogsData::create("share", Value()));
    second->setError(SNMakeError(SNErrorDialog));
    auto third = SNAppCall::initWithID(std::string("B"), false, std::nullopt, std::nullopt);
    // Equality and hash look only at the ID. The dialog data and error set on the second call do
    // not change the result.
    EXPECT_TRUE(first->isEqual(*second));
    EXPECT_EQ(first->hash(), second->hash());
    EXPECT_FALSE(first->isEqual(*third));
    // A call made without an ID gets a fresh one.
    EXPECT_EQ(SNAppCall::init()->ID().size(), 36u);
    EXPECT_NE(SNAppCall::init()->ID(), SNAppCall::init()->ID());
}

TEST_F(SNAppCallTest, ACallIsValidOnlyWithValidParts) {
    auto call = SNAppCall::initWithID(std::string("A"), false, std::nullopt, std::nullopt);
    EXPECT_TRUE(call->isValid());
    // Dialog data with no method makes the call invalid.
    call->setDialogData(SNDialogsData::create(std::nullopt, Value()));
    EXPECT_FALSE(call->isValid());
    call->setDialogData(SNDialogsData::create("share", Value()));
    EXPECT_TRUE(call->isValid());
    // A null arguments Value is stored as an empty dictionary.
    EXPECT_EQ(call->dialogData()->arguments(), Value::dictionary());
    call->setAppLinkData(std::make_shared<SNAppLinkData>());
    // An empty SNAppLinkData makes the call invalid, even though its dialog data is valid.
    EXPECT_FALSE(call->isValid());
}

TEST_F(SNAppCallTest, EnforcingTheSchemeNeedsTheLoginSchemeRegistered) {
    EXPECT_TRUE(SNAppCall::init());
    // With enforcement on, the scheme is built from the suffix ("999" gives "fb999"). That scheme
    // is not registered, so no call is made and the message below is logged.
    EXPECT_FALSE(SNAppCall::initWithID(std::nullopt, true, std::string("999"), std::nullopt));
    EXPECT_TRUE(log_->mentions("Invalid use of SNAppCall, fb999 is not registered as a URL Scheme. Did you set "
                               "'FacebookUrlSchemeSuffix' in your plist?"));
    // Without enforcement, the same unregistered suffix still gives a call.
    EXPECT_TRUE(SNAppCall::initWithID(std::nullopt, false, std::string("999"), std::nullopt));
}

TEST_F(SNAppCallTest, AppLinksAreReadFromTheirURL) {
    const std::string applinkData = encoded(
        R"({"target_url":"http://site.example/card/7","ref":"feed","user_agent":"agent","referer_data":{"x":"1"}})");
    const std::string v2 =
        encoded(R"({"version":2,"bridge_args":{"method":"applink"},"method_args":{"target_url":"http://site.example/t"}})");
    const std::string v1 =
        encoded(R"({"version":1,"bridge_args":{"method":"applink"},"method_args":{"target_url":"http://site.example/t"}})");
    const std::string otherMethod =
        encoded(R"({"version":2,"bridge_args":{"method":"share"},"method_args":{"target_url":"http://site.example/t"}})");
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> target;
    };
    // Only al_applink_data holding valid JSON, or version 2 fb_applink_args whose bridge method is
    // "applink", produce a call. A plain target_url parameter does not produce one through
    // appCallFromURL.
    const std::array<Case, 6> cases = {{
        {"applink data", "fb123://card?al_applink_data=" + applinkData, std::string("http://site.example/card/7")},
        {"applink data that is not JSON", "fb123://card?al_applink_data=%7Bnope", std::nullopt},
        {"applink arguments, version 2", "fb123://card?fb_click_time_utc=1386000000&fb_applink_args=" + v2,
         std::string("http://site.example/t")},
        {"applink arguments, version 1", "fb123://card?fb_applink_args=" + v1, std::nullopt},
        {"applink arguments of another method", "fb123://card?fb_applink_args=" + otherMethod, std::nullopt},
        {"nothing of an app link", "fb123://card?target_url=http%3A%2F%2Fx.example%2F", std::nullopt},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto call = SNAppCall::appCallFromURL(NSURL::URLWithString(row.url));
        if (!row.target) {
            EXPECT_FALSE(call);
            continue;
        }
        ASSERT_TRUE(call);
        ASSERT_TRUE(call->appLinkData());
        ASSERT_TRUE(call->appLinkData()->targetURL());
        EXPECT_EQ(call->appLinkData()->targetURL()->absoluteString(), *row.target);
        // originalURL keeps the whole incoming URL, query included.
        EXPECT_EQ(call->appLinkData()->originalURL()->absoluteString(), row.url);
    }
    auto data = SNAppCall::appCallFromURL(NSURL::URLWithString("fb123://card?al_applink_data=" + applinkData))->appLinkData();
    EXPECT_EQ(data->ref(), std::optional<std::string>("feed"));
    EXPECT_EQ(data->userAgent(), std::optional<std::string>("agent"));
    EXPECT_EQ(data->refererData()["x"], Value("1"));
    auto args = SNAppCall::appCallFromURL(
                    NSURL::URLWithString("fb123://card?fb_click_time_utc=1386000000&fb_applink_args=" + v2))
                    ->appLinkData()
                    ->arguments();
    // The fb_click_time_utc parameter shows up among the link arguments as tap_time_utc.
    EXPECT_EQ(args["tap_time_utc"], Value("1386000000"));
}

TEST_F(SNAppCallTest, AppLinkDataFromAPlainLink) {
    // Unlike appCallFromURL, createFromURL accepts a bare target_url and leaves the action lists
    // absent.
    auto targetOnly = SNAppLinkData::createFromURL(NSURL::URLWithString("fb123://x?target_url=http%3A%2F%2Fa.example%2Fp"));
    ASSERT_TRUE(targetOnly);
    EXPECT_EQ(targetOnly->targetURL()->absoluteString(), "http://a.example/p");
    EXPECT_FALSE(targetOnly->actionIDs());
    EXPECT_FALSE(targetOnly->actionTypes());

    auto actions = SNAppLinkData::createFromURL(
        NSURL::URLWithString("fb123://x?fb_action_ids=11%2C22&fb_action_types=og.likes#fb_ref=r"));
    ASSERT_TRUE(actions);
    // The encoded comma splits the IDs into two. Parameters from the fragment are also kept in
    // originalQueryParameters.
    EXPECT_EQ(actions->actionIDs(), (std::optional<std::vector<std::string>>{{"11", "22"}}));
    EXPECT_EQ(actions->actionTypes(), (std::optional<std::vector<std::string>>{{"og.likes"}}));
    EXPECT_EQ(actions->originalQueryParameters()["fb_ref"], Value("r"));

    // A URL with no app link parameter gives no data at all.
    EXPECT_FALSE(SNAppLinkData::createFromURL(NSURL::URLWithString("fb123://x?other=1")));
}

TEST_F(SNAppCallTest, AnOpenedAppLinkReachesTheHandler) {
    std::vector<std::shared_ptr<SNAppCall>> calls;
    auto handler = [&](const std::shared_ptr<SNAppCall>& call) { calls.push_back(call); };
    // A bare target_url link is handled and passed to the handler as an app link call. An
    // unrelated URL returns false and leaves the handler uncalled.
    EXPECT_TRUE(SNAppCall::handleOpenURL(NSURL::URLWithString("fb123://x?target_url=http%3A%2F%2Fa.example%2F"),
                                         std::nullopt, nullptr, handler));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->appLinkData()->targetURL()->absoluteString(), "http://a.example/");
    EXPECT_FALSE(SNAppCall::handleOpenURL(NSURL::URLWithString("fb123://x?other=1"), std::nullopt, nullptr, handler));
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(SNAppCallTest, ANativeLoginAnswerOpensTheActiveSession) {
    auto session = SNSession::activeSession();
    ASSERT_EQ(session->state(), SNSessionStateCreated);
    // "expires" is sent as text holding seconds since 1970, one hour from now.
    const long expires = static_cast<long>(NSDate::now().timeIntervalSince1970()) + 3600;
    auto url = sealedAnswer(
        "auth3", "20131219",
        answer(Value::dictionary({{"action_id", "LOGIN-1"}}),
               Value::dictionary({{"access_token", "NATIVE-TOKEN"},
                                  {"expires", std::to_string(expires)},
                                  {"permissions", Value::array({"email"})}})));
    // An auth3 answer from the native application opens the active session directly. The test
    // passes no handler.
    EXPECT_TRUE(SNAppCall::handleOpenURL(url, std::string("com.facebook.Facebook")));
    EXPECT_TRUE(session->isOpen());
    EXPECT_EQ(session->accessToken(), std::optional<std::string>("NATIVE-TOKEN"));
    EXPECT_EQ(session->loginType(), SNSessionLoginTypeFacebookApplication);
    // The expiration is parsed from that text and allowed to differ by one second.
    EXPECT_NEAR(session->expirationDate()->timeIntervalSince1970(), expires, 1);
}

TEST_F(SNAppCallTest, ANativeLoginAnswerWithoutATokenReportsTheLoginFailure) {
    openActiveSession();
    std::vector<std::shared_ptr<SNAppCall>> calls;
    Value error = Value::dictionary({{"domain", "com.facebook.Facebook.platform"}, {"code", 4}});
    // An error without an access token is reported through the handler rather than by opening the
    // session.
    auto url = sealedAnswer("auth3", "20131219",
                            answer(Value::dictionary({{"action_id", "LOGIN-2"}, {"error", error}}), Value::dictionary()));
    EXPECT_TRUE(SNAppCall::handleOpenURL(url, std::string("com.facebook.Facebook"), nullptr,
                                         [&](const std::shared_ptr<SNAppCall>& call) { calls.push_back(call); }));
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(calls[0]->error());
    EXPECT_EQ(calls[0]->error()->code(), SNErrorLoginFailedOrCancelled);
    auto inner = calls[0]->error()->userInfo()["inner_error_object"].objectAs<NSError>();
    ASSERT_TRUE(inner);
    // The inner error keeps the code, and ".login" is appended to the domain it arrived with.
    EXPECT_EQ(inner->domain(), "com.facebook.Facebook.platform.login");
    EXPECT_EQ(inner->code(), 4);
}

TEST_F(SNAppCallTest, BecomingActiveCancelsBridgeCallsAndEndsAPendingLogin) {
    installNativeApp({"20131219"});
    std::vector<std::shared_ptr<SNAppCall>> answered;
    auto call = SNAppCall::init();
    call->setDialogData(SNDialogsData::create("share", Value()));
    SNAppBridge::sharedInstance()->performDialogAppCall(
        call, "20131219", nullptr, [&](const std::shared_ptr<SNAppCall>& done) { answered.push_back(done); });
    // The SNAppCall entry point reaches the bridge's pending calls, so the share is completed with
    // the activation error.
    SNAppCall::handleDidBecomeActive();
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0]->error()->code(), SNErrorAppActivatedWhilePendingAppCall);
}

TEST_F(SNAppCallTest, ADeferredLinkIsFetchedOnceAndOpened) {
    server_.http().reply("/123/activities",
                         FakeGraphServer::json(R"({"applink_url":"http://site.example/card/9","click_time":"1386"})"));
    bool called = false;
    SNAppCall::openDeferredAppLink([&](const std::shared_ptr<NSError>&) { called = true; });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !opener_->urls().empty(); }));
    // The click time is appended to the opened link as fb_click_time_utc.
    EXPECT_EQ(opener_->urls()[0], "http://site.example/card/9?fb_click_time_utc=1386");
    // After a successful first open, the handler is not called.
    EXPECT_FALSE(called);
    auto posts = server_.requests();
    ASSERT_EQ(posts.back().path, "/123/activities");
    EXPECT_NE(posts.back().body.find("DEFERRED_APP_LINK"), std::string::npos);
    // A date is stored under a key ending in the app ID, and it marks the link as already fetched.
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("com.socialsdk.sdk:lastDeferredAppLink123").isDate());

    // Once fetched, it is not asked for again; the handler still hears back.
    const std::size_t requests = server_.requests().size();
    // Starting with a non-null error lets the check below prove that the handler actually cleared
    // it.
    std::shared_ptr<NSError> error = SNMakeError(SNErrorInvalid);
    SNAppCall::openDeferredAppLink([&](const std::shared_ptr<NSError>& e) {
        called = true;
        error = e;
    });
    EXPECT_FALSE(called);  // later, on the main queue
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return called; }));
    EXPECT_FALSE(error);
    // No new request was made, so the stored date stops a second fetch.
    EXPECT_EQ(server_.requests().size(), requests);
}
