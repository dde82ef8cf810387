// The session's login through the embedded login dialog: the login page the
// dialog loads, and how each of its endings opens or fails the session.

#include <gtest/gtest.h>

#include <array>

#include "platform/foundation/NSError.h"
#include "social/SNErrors.h"
#include "social/SNLoginDialog.h"
#include "social/SNSession.h"
#include "social/SNSessionAuthLogger.h"
#include "social/SNSessionTokenCachingStrategy.h"
#include "social/SNUtility.h"
#include "tests/social/SNDialogTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Adds to the dialog test base an optional app bundle and a record of every state and error the
// session's handler receives.
class SNSessionInlineLoginTest : public SNDialogTestBase {
protected:
    void TearDown() override {
        // The bundle is created under the base fixture's home path, so it is dropped before the
        // base fixture is torn down.
        bundle_.reset();
        SNDialogTestBase::TearDown();
    }

    // Opens a session of application 123 with `behavior`, recording every handler call.
    std::shared_ptr<SNSession> open(int behavior, std::vector<std::string> permissions = {"email", "user_likes"}) {
        // The default permissions reach the login page as scope "email,user_likes".
        auto session = SNSession::create(std::string("123"), permissions);
        // The handler can be called more than once, so every call is appended and tests compare
        // the whole sequence.
        session->openWithBehavior(behavior, [this](const std::shared_ptr<SNSession>&, SNSessionState state,
                                                   const std::shared_ptr<NSError>& error) {
            states_.push_back(state);
            errors_.push_back(error);
        });
        return session;
    }

    // The query the login page was last asked for with.
    Value loginPageQuery() {
        Value query;
        for (const auto& request : server_.requests())
            if (request.path == "/dialog/oauth") query = FakeGraphServer::queryOf(request.target);
        return query;
    }

    static std::string reason(const std::shared_ptr<NSError>& error) {
        // A null error or a missing reason yields "", so comparisons never dereference null.
        const auto* text = error ? error->userInfo()[SNErrorLoginFailedReason].ifText() : nullptr;
        return text ? *text : std::string();
    }

    std::unique_ptr<InfoPlistBundle> bundle_;
    std::vector<SNSessionState> states_;
    std::vector<std::shared_ptr<NSError>> errors_;
};

// Behaviour 0 without a registered scheme cannot use the browser, and behaviour 2 never tries it.
// Both fall through to the embedded dialog, and the logger records "fallback_auth".
TEST_F(SNSessionInlineLoginTest, StrategiesThatCannotStartFallThroughToTheLoginPage) {
    struct Row {
        const char* name;
        int behavior;
        bool schemeRegistered;
    };
    const std::array rows{
        Row{"no URL scheme for the browser's reply", 0, false},
        Row{"web view only", 2, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty scheme list leaves the app without "fb123", so no browser reply could ever
        // arrive.
        bundle_ = std::make_unique<InfoPlistBundle>(home_->path(), row.schemeRegistered ? urlSchemeEntries("fb123") : "");
        servePage("/dialog/oauth", page("Log In", ""));
        auto session = open(row.behavior);

        // No URL went to the browser. The session waits in CreatedOpening with the web view as its
        // pending login type.
        EXPECT_TRUE(browser_->urls().empty());
        EXPECT_EQ(session->state(), SNSessionStateCreatedOpening);
        EXPECT_EQ(session->loginTypeOfPendingOpenUrlCallback(), SNSessionLoginTypeWebView);
        ASSERT_TRUE(session->authLogger());
        EXPECT_EQ(session->authLogger()->authMethod(), std::optional<std::string>("fallback_auth"));
        auto dialog = session->loginDialog();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(waitForPage(*dialog, "Log In"));

        Value query = loginPageQuery();
        EXPECT_EQ(query["client_id"], Value("123"));
        EXPECT_EQ(query["response_type"], Value("token"));
        EXPECT_EQ(query["redirect_uri"], Value("fbconnect://success"));
        EXPECT_EQ(query["display"], Value("touch"));
        EXPECT_EQ(query["sdk"], Value("ios"));
        EXPECT_EQ(query["return_scopes"], Value("true"));
        EXPECT_EQ(query["scope"], Value("email,user_likes"));
        // e2e and state are JSON texts inside the query. e2e's "init" is the start time in
        // milliseconds, accepted within a minute of now.
        ASSERT_TRUE(query["e2e"].isText());
        auto e2e = SNUtility::simpleJSONDecode(*query["e2e"].ifText());
        ASSERT_TRUE(e2e);
        EXPECT_NEAR((*e2e)["init"].doubleValue(), static_cast<double>(SNUtility::currentTimeInMilliseconds()), 60'000);
        ASSERT_TRUE(query["state"].isText());
        auto state = SNUtility::simpleJSONDecode(*query["state"].ifText());
        ASSERT_TRUE(state);
        EXPECT_EQ((*state)["3_method"], Value("fallback_auth"));

        // Cancelling drops the session's hold on the dialog at once. settle() runs before the next
        // row reuses the fixture.
        dialog->cancel();
        EXPECT_FALSE(session->loginDialog());
        settle();
    }
}

// The fragment carries the token, its lifetime in seconds and the granted scopes. expires_in=3600
// gives an expiry about an hour ahead, and granted_scopes replaces the two requested permissions
// with three.
TEST_F(SNSessionInlineLoginTest, TheSuccessPageOpensTheSessionWithItsTokenAndExpiry) {
    servePage("/dialog/oauth",
              page("Log In", link("allow", "fbconnect://success#access_token=ABC&expires_in=3600"
                                           "&granted_scopes=email,user_likes,user_photos")));
    auto session = open(SNSessionLoginBehaviorForcingWebView);
    auto dialog = session->loginDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitForPage(*dialog, "Log In"));
    // Only a weak reference is kept, so the test itself does not keep the dialog alive.
    std::weak_ptr<SNLoginDialog> weakDialog = dialog;
    dialog = nullptr;

    // lock() succeeds here because the session still holds the dialog until the login ends.
    click(*weakDialog.lock(), "allow");

    // Exactly one handler call, Open, with a null error.
    EXPECT_EQ(states_, std::vector<SNSessionState>{SNSessionStateOpen});
    EXPECT_FALSE(errors_.back());
    EXPECT_EQ(session->accessToken(), std::optional<std::string>("ABC"));
    EXPECT_EQ(session->loginType(), SNSessionLoginTypeWebView);
    ASSERT_TRUE(session->expirationDate());
    EXPECT_NEAR(session->expirationDate()->timeIntervalSinceDate(NSDate::now()), 3600, 5);
    EXPECT_EQ(session->permissions(), (SNPermissions{{"email", "user_likes", "user_photos"}}));
    // The token is also written to the session's caching strategy.
    auto cached = session->tokenCachingStrategy()->fetchSNAccessTokenData();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->accessToken(), std::optional<std::string>("ABC"));

    // The session let the dialog go; once it has faded out nothing keeps it.
    EXPECT_FALSE(session->loginDialog());
    // advanceUntil moves time forward until the last strong reference is gone.
    EXPECT_TRUE(advanceUntil([&] { return weakDialog.expired(); }));
}

// A cancel link, the close button, a success link without access_token and a page that never loads
// all fail the session with the same outer error: login failed or cancelled, reason
// user-cancelled. Only the inner error differs: inline-cancelled for the first three,
// inline-not-cancelled for the failed load.
TEST_F(SNSessionInlineLoginTest, EveryOtherEndingFailsTheLogin) {
    enum class Ending { link, closeButton, loadFailure };
    struct Row {
        const char* name;
        Ending ending;
        const char* href;
        const char* innerReason;
    };
    const std::array rows{
        Row{"cancel page", Ending::link, "fbconnect://cancel", SNErrorLoginFailedReasonInlineCancelledValue},
        Row{"close button", Ending::closeButton, "", SNErrorLoginFailedReasonInlineCancelledValue},
        Row{"success without a token", Ending::link, "fbconnect://success#expires_in=3600",
            SNErrorLoginFailedReasonInlineCancelledValue},
        Row{"page load failure", Ending::loadFailure, "", SNErrorLoginFailedReasonInlineNotCancelledValue},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        states_.clear();
        errors_.clear();
        if (row.ending == Ending::loadFailure)
            server_.http().reply("/dialog/oauth", {.status = 200, .closeWithoutReply = ScriptedReply::Drop::always});
        else
            servePage("/dialog/oauth", page("Log In", link("end", row.href)));
        auto session = open(SNSessionLoginBehaviorForcingWebView);
        auto dialog = session->loginDialog();
        ASSERT_TRUE(dialog);
        // A failed load never shows the page, so there is nothing to wait for.
        if (row.ending != Ending::loadFailure) {
            ASSERT_TRUE(waitForPage(*dialog, "Log In"));
        }
        if (row.ending == Ending::link) click(*dialog, "end");
        if (row.ending == Ending::closeButton) dialog->cancel();
        // The ending arrives asynchronously, so the main run loop spins until the handler has
        // recorded a state.
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return !states_.empty(); }));

        EXPECT_EQ(states_, std::vector<SNSessionState>{SNSessionStateClosedLoginFailed});
        EXPECT_EQ(session->state(), SNSessionStateClosedLoginFailed);
        EXPECT_FALSE(session->accessToken());
        EXPECT_FALSE(session->loginDialog());
        const auto& error = errors_.back();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), SNErrorDomain);
        EXPECT_EQ(error->code(), SNErrorLoginFailedOrCancelled);
        EXPECT_EQ(reason(error), SNErrorLoginFailedReasonUserCancelledValue);
        auto inner = error->userInfo()[SNErrorInnerErrorKey].objectAs<NSError>();
        EXPECT_EQ(reason(inner), row.innerReason);
        settle();
    }
}

}  // namespace
