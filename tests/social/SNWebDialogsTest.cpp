/*
 * Tests the web dialogs against pages served by a fake server. The checks cover the query each
 * dialog sends, the app ID and token it picks, the result reported to the handler, delegate
 * adjustments and the frictionless recipient cache. A second group covers how the login dialog
 * reads a token and its expiry, and the arguments built for a native login. The fixture records
 * each handler call as a result, a URL string and an error. It finds the dialog on screen by
 * searching the window's views two levels deep.
 */
#include "social/SNWebDialogs.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIWindow.h"
#include "social/SNFrictionlessRecipientCache.h"
#include "social/SNFrictionlessRequestSettings.h"
#include "social/SNLoginDialog.h"
#include "social/SNLoginDialogParams.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"
#include "tests/social/SNDialogTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// url holds the absolute string, or "nil" when the handler got no URL.
struct HandlerCall {
    SNWebDialogResult result;
    std::string url;
    std::shared_ptr<NSError> error;
};

class SNWebDialogsTest : public SNDialogTestBase {
protected:
    SNWebDialogHandler recordingHandler() {
        // Appends every call to calls_, so tests can check that exactly one outcome was reported.
        return [this](SNWebDialogResult result, const std::shared_ptr<NSURL>& url, const std::shared_ptr<NSError>& error) {
            calls_.push_back({result, url ? url->absoluteString() : "nil", error});
        };
    }
    // The query the page at `path` was last asked for with.
    Value lastQuery(const std::string& path) {
        // Scans all recorded requests so the last match wins. The result is an empty Value if the
        // path was never requested.
        Value query;
        for (const auto& request : server_.requests())
            if (request.path == path) query = FakeGraphServer::queryOf(request.target);
        return query;
    }
    // The dialog now on screen (the last subview of the window's background view).
    std::shared_ptr<SNDialog> shownDialog() {
        // Looks only at the window's subviews and their subviews, returning the first SNDialog
        // found, or null once the dialog has gone.
        for (const auto& view : window_->subviews())
            for (const auto& inner : view->subviews())
                if (auto dialog = std::dynamic_pointer_cast<SNDialog>(inner)) return dialog;
        return nullptr;
    }
    // Waits first for a dialog to appear, then for its page title. The result is false if either
    // wait runs out.
    bool waitForShownPage(const std::string& title) {
        std::shared_ptr<SNDialog> dialog;
        if (!spinMainRunLoopUntil([&] { return (dialog = shownDialog()) != nullptr; })) return false;
        return waitForPage(*dialog, title);
    }

    std::vector<HandlerCall> calls_;
};

// Claims to handle the will-present call. It records the dialog name and adds added=yes to the
// parameters. On dismissal it counts the call, keeps the parameters it saw and forces the result
// to not completed.
class AdjustingDelegate : public SNWebDialogsDelegate {
public:
    bool respondsToWebDialogsWillPresentDialog() const override { return true; }
    void webDialogsWillPresentDialog(const std::string& dialog, Value& parameters,
                                     const std::shared_ptr<SNSession>&) override {
        presented.push_back(dialog);
        parameters.set("added", "yes");
    }
    void webDialogsWillDismissDialog(const std::string&, const Value& parameters, const std::shared_ptr<SNSession>&,
                                     SNWebDialogResult& result, std::shared_ptr<NSURL>&,
                                     std::shared_ptr<NSError>&) override {
        ++dismissals;
        seenParameters = parameters;
        result = SNWebDialogResultDialogNotCompleted;
    }
    std::vector<std::string> presented;
    int dismissals = 0;
    Value seenParameters;
};

}  // namespace

// The session supplies app_id 123 and the TOKEN access token, replacing the caller's app_id 999.
// The link passes through, and display, sdk and redirect_uri are added.
TEST_F(SNWebDialogsTest, AFeedDialogCarriesTheSessionsIdentityOverTheCallersKeys) {
    servePage("/dialog/feed", page("Feed", ""));
    auto session = openSession(false);
    SNWebDialogs::presentFeedDialogModallyWithSession(
        session, Value::dictionary({{"link", "https://quindara.example/card/7"}, {"app_id", "999"}}), recordingHandler());
    ASSERT_TRUE(waitForShownPage("Feed"));
    const Value query = lastQuery("/dialog/feed");
    EXPECT_EQ(query, Value::dictionary({{"display", "touch"},
                                        {"sdk", "3.11.1"},
                                        {"redirect_uri", "fbconnect://success"},
                                        {"app_id", "123"},
                                        {"link", "https://quindara.example/card/7"},
                                        {"access_token", "TOKEN"}}));
}

// With no session, the app ID comes from the settings, no access_token is sent, and no
// missing-app-ID message is logged.
TEST_F(SNWebDialogsTest, WithoutASessionTheSettingsAppIDIsUsedAndNoTokenIsSent) {
    servePage("/dialog/feed", page("Feed", ""));
    SNSettings::setDefaultAppID(std::string("456"));
    SNWebDialogs::presentFeedDialogModallyWithSession(nullptr, Value(), recordingHandler());
    ASSERT_TRUE(waitForShownPage("Feed"));
    const Value query = lastQuery("/dialog/feed");
    EXPECT_EQ(query["app_id"], Value("456"));
    EXPECT_FALSE(query.ifDictionary()->contains("access_token"));
    EXPECT_FALSE(log_->mentions("You must specify an app_id"));
}

// Developer error logging is enabled, so the missing app ID is logged. The dialog is still shown,
// with an empty app_id in its query.
TEST_F(SNWebDialogsTest, WithoutAnyAppIDTheDialogIsShownAndTheMistakeLogged) {
    servePage("/dialog/feed", page("Feed", ""));
    SNSettings::setDefaultAppID(std::nullopt);
    SNSettings::setLoggingBehavior({SNLoggingBehaviorDeveloperErrors});
    SNWebDialogs::presentFeedDialogModallyWithSession(nullptr, Value(), recordingHandler());
    ASSERT_TRUE(waitForShownPage("Feed"));
    EXPECT_EQ(lastQuery("/dialog/feed")["app_id"], Value(""));
    EXPECT_TRUE(log_->mentions("You must specify an app_id via an SNSession, the parameters, or the plist"));
}

TEST_F(SNWebDialogsTest, TheOpenActiveSessionIsUsedWhenNoneIsGiven) {
    servePage("/dialog/feed", page("Feed", ""));
    // openSession(true) makes this the open active session, which the dialog uses when given null.
    openSession(true);
    SNWebDialogs::presentFeedDialogModallyWithSession(nullptr, Value(), recordingHandler());
    ASSERT_TRUE(waitForShownPage("Feed"));
    EXPECT_EQ(lastQuery("/dialog/feed")["access_token"], Value("TOKEN"));
}

// Each row ends the feed dialog one way. A success link gives completed with its URL. A cancel
// link gives not completed with its URL. A cancel link carrying error_code gives not completed
// with no URL and an error. The close button, served with a "#" link, gives not completed with
// nothing else.
TEST_F(SNWebDialogsTest, TheHandlerHearsEachOutcomeExactlyOnce) {
    struct Row {
        const char* name;
        std::string href;  // empty: the close button
        SNWebDialogResult result;
        std::string url;
        bool error;
    };
    const std::array rows{
        Row{"success", "fbconnect://success?post_id=1_2", SNWebDialogResultDialogCompleted,
            "fbconnect://success?post_id=1_2", false},
        Row{"cancel", "fbconnect://cancel", SNWebDialogResultDialogNotCompleted, "fbconnect://cancel", false},
        Row{"error", "fbconnect://cancel?error_code=190&error_msg=x", SNWebDialogResultDialogNotCompleted, "nil", true},
        Row{"close button", "", SNWebDialogResultDialogNotCompleted, "nil", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        calls_.clear();
        servePage("/dialog/feed", page("Feed", link("end", row.href.empty() ? "#" : row.href)));
        SNWebDialogs::presentFeedDialogModallyWithSession(nullptr, Value(), recordingHandler());
        ASSERT_TRUE(waitForShownPage("Feed"));
        auto dialog = shownDialog();
        if (row.href.empty())
            dialog->closeButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        else
            click(*dialog, "end");
        dialog->cancel();  // too late: the dialog has ended
        // The dialog must leave the window, and the calls_ size check below shows that the late
        // cancel() did not report a second outcome.
        ASSERT_TRUE(advanceUntil([&] { return shownDialog() == nullptr; }));
        ASSERT_EQ(calls_.size(), 1u);
        EXPECT_EQ(calls_[0].result, row.result);
        EXPECT_EQ(calls_[0].url, row.url);
        EXPECT_EQ(calls_[0].error != nullptr, row.error);
    }
}

// The parameter added by the delegate reaches the page query and is seen again at dismissal. The
// delegate's result replaces completed, while the URL is kept.
TEST_F(SNWebDialogsTest, TheDelegateAdjustsTheParametersAndTheOutcome) {
    servePage("/dialog/feed", page("Feed", link("end", "fbconnect://success?post_id=3")));
    auto delegate = std::make_shared<AdjustingDelegate>();
    SNWebDialogs::presentDialogModallyWithSession(nullptr, "feed", Value(), recordingHandler(), delegate);
    ASSERT_TRUE(waitForShownPage("Feed"));
    EXPECT_EQ(delegate->presented, std::vector<std::string>{"feed"});
    EXPECT_EQ(lastQuery("/dialog/feed")["added"], Value("yes"));
    click(*shownDialog(), "end");
    EXPECT_EQ(delegate->dismissals, 1);
    EXPECT_EQ(delegate->seenParameters["added"], Value("yes"));
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].result, SNWebDialogResultDialogNotCompleted);
    EXPECT_EQ(calls_[0].url, "fbconnect://success?post_id=3");
}

// The explicit message and title replace the same keys in the dictionary, while "data" passes
// through. Without a recipient cache, no frictionless flag is sent.
TEST_F(SNWebDialogsTest, RequestsDialogArgumentsWinOverTheParameters) {
    servePage("/dialog/apprequests", page("Requests", ""));
    SNWebDialogs::presentRequestsDialogModallyWithSession(
        nullptr, std::string("Come and see"), std::string("Cards"),
        Value::dictionary({{"message", "old"}, {"title", "old"}, {"data", "x"}}), recordingHandler());
    ASSERT_TRUE(waitForShownPage("Requests"));
    const Value query = lastQuery("/dialog/apprequests");
    EXPECT_EQ(query["message"], Value("Come and see"));
    EXPECT_EQ(query["title"], Value("Cards"));
    EXPECT_EQ(query["data"], Value("x"));
    EXPECT_FALSE(query.ifDictionary()->contains("frictionless"));
}

// The cache knows recipients 100 and 200. "to" is given either as a JSON array string or as a
// comma list. The dialog loads invisibly only when every recipient is known, so 300 makes it
// visible. Each row starts from the same cache, because clicking "sent" replaces the cache with
// the page's reported list, the encoded JSON array ["300"].
TEST_F(SNWebDialogsTest, AppRequestsToKnownFrictionlessRecipientsLoadInvisiblyAndRefreshTheCache) {
    auto cache = SNFrictionlessRecipientCache::create();
    cache->setRecipientIDs({"100", "200"});
    servePage("/dialog/apprequests",
              page("Requests", link("sent", "fbconnect://success?request=77&frictionless_recipients=%5B%22300%22%5D")));

    struct Row {
        const char* name;
        Value to;
        bool invisible;
    };
    const std::array rows{
        Row{"JSON array of known recipients", Value("[\"100\",\"200\"]"), true},
        Row{"plain list with a stranger", Value("100,300"), false},
        Row{"plain list of known recipients", Value("100,200"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        cache->setRecipientIDs({"100", "200"});
        SNWebDialogs::presentRequestsDialogModallyWithSession(nullptr, std::nullopt, std::nullopt,
                                                              Value::dictionary({{"to", row.to}}), recordingHandler(),
                                                              cache);
        // Checked right after the present call, before any page has loaded.
        EXPECT_EQ(cache->frictionlessShouldMakeViewInvisible(), row.invisible);
        const Value query = lastQuery("/dialog/apprequests");
        if (row.invisible) {
            // Off screen until its page has loaded.
            EXPECT_EQ(shownDialog(), nullptr);
        }
        ASSERT_TRUE(advanceUntil([&] { return shownDialog() != nullptr; }));
        ASSERT_TRUE(waitForPage(*shownDialog(), "Requests"));
        // Both frictionless flags are sent in every row, whether or not the dialog loaded
        // invisibly.
        EXPECT_EQ(lastQuery("/dialog/apprequests")["frictionless"], Value("1"));
        EXPECT_EQ(lastQuery("/dialog/apprequests")["get_frictionless_recipients"], Value("1"));
        click(*shownDialog(), "sent");
        // The recipients the page reported replace the cache.
        EXPECT_EQ(cache->recipientIDs(), std::vector<std::string>{"300"});
        ASSERT_TRUE(advanceUntil([&] { return shownDialog() == nullptr; }));
    }

    // A feed dialog is left as it is.
    Value params = Value::dictionary({{"to", "100"}});
    // The flag is set first so the check below shows that a feed dialog leaves both the parameters
    // and the flag unchanged.
    cache->setFrictionlessShouldMakeViewInvisible(true);
    cache->webDialogsWillPresentDialog("feed", params, nullptr);
    EXPECT_EQ(params, Value::dictionary({{"to", "100"}}));
    EXPECT_TRUE(cache->frictionlessShouldMakeViewInvisible());
}

// ---- The login dialog ----

namespace {

// Records each login with its token, expiry and parameters, and each non-login with its cancelled
// flag.
class RecordingLoginDelegate : public SNLoginDialogDelegate {
public:
    void fbDialogLogin(const std::string& token, const std::optional<NSDate>& expiration, const Value& params) override {
        logins.push_back({token, expiration, params});
    }
    void fbDialogNotLogin(bool cancelled) override { notLogins.push_back(cancelled); }

    struct Login {
        std::string token;
        std::optional<NSDate> expiration;
        Value params;
    };
    std::vector<Login> logins;
    std::vector<bool> notLogins;
};

}  // namespace

// An expires_in of 3600 gives a date about an hour from now. An expires_in of 0 gives the distant
// future. No expires_in gives no date. A missing or empty access_token counts as a cancel, whether
// it is read from the fragment or from the query, and so does the cancel link.
TEST_F(SNWebDialogsTest, TheLoginDialogReadsTheTokenAndItsExpiry) {
    struct Row {
        const char* name;
        std::string href;
        bool login;
        std::optional<double> expiresIn;  // seconds from now; nullopt: no date; < 0: distant future
    };
    const std::array rows{
        Row{"expires in an hour", "fbconnect://success#access_token=ABC&expires_in=3600", true, 3600},
        Row{"never expires", "fbconnect://success#access_token=ABC&expires_in=0", true, -1},
        Row{"no lifetime", "fbconnect://success#access_token=ABC", true, std::nullopt},
        Row{"no token is a cancel", "fbconnect://success#expires_in=3600", false, std::nullopt},
        Row{"empty token is a cancel", "fbconnect://success?access_token=&expires_in=1", false, std::nullopt},
        Row{"cancel", "fbconnect://cancel", false, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        servePage("/dialog/oauth", page("Log In", link("end", row.href)));
        auto delegate = std::make_shared<RecordingLoginDelegate>();
        auto dialog = SNLoginDialog::create(SNUtility::dialogBaseURL() + "oauth",
                                            Value::dictionary({{"client_id", "123"}}), delegate);
        dialog->show();
        ASSERT_TRUE(waitForPage(*dialog, "Log In"));
        click(*dialog, "end");
        if (!row.login) {
            EXPECT_TRUE(delegate->logins.empty());
            EXPECT_EQ(delegate->notLogins, std::vector<bool>{true});
            continue;
        }
        ASSERT_EQ(delegate->logins.size(), 1u);
        EXPECT_TRUE(delegate->notLogins.empty());
        const auto& login = delegate->logins[0];
        EXPECT_EQ(login.token, "ABC");
        EXPECT_EQ(login.params["access_token"], Value("ABC"));
        if (!row.expiresIn) {
            EXPECT_FALSE(login.expiration);
        } else if (*row.expiresIn < 0) {
            EXPECT_EQ(login.expiration, NSDate::distantFuture());
        } else {
            ASSERT_TRUE(login.expiration);
            EXPECT_NEAR(login.expiration->timeIntervalSinceDate(NSDate::now()), *row.expiresIn, 1);
        }
    }
}

TEST_F(SNWebDialogsTest, AFailedLoginPageIsALoginThatWasNotCancelled) {
    // The server closes the connection without replying, so the page never loads. The delegate
    // then hears one non-login with cancelled false.
    server_.http().reply("/dialog/oauth", {.status = 200, .closeWithoutReply = ScriptedReply::Drop::always});
    auto delegate = std::make_shared<RecordingLoginDelegate>();
    auto dialog = SNLoginDialog::create(SNUtility::dialogBaseURL() + "oauth", Value::dictionary(), delegate);
    dialog->show();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !delegate->notLogins.empty(); }));
    EXPECT_EQ(delegate->notLogins, std::vector<bool>{false});
}

// Permissions are joined with commas, and an empty list becomes "basic_info". writePrivacy 20, 10
// and 30 map to ALL_FRIENDS, SELF and EVERYONE, any other nonzero value maps to NONE, and 0 leaves
// write_privacy out.
TEST(SNLoginDialogParams, NativeLoginArguments) {
    struct Row {
        const char* name;
        std::vector<std::string> permissions;
        int writePrivacy;
        Value args;
    };
    const std::array rows{
        Row{"read and publish to friends",
            {"read", "publish_actions"},
            20,
            Value::dictionary(
                {{"permissions", "read,publish_actions"}, {"write_privacy", "ALL_FRIENDS"}, {"is_refresh_only", "1"}})},
        Row{"no permissions", {}, 0, Value::dictionary({{"permissions", "basic_info"}, {"is_refresh_only", "1"}})},
        Row{"only me", {"email"}, 10,
            Value::dictionary({{"permissions", "email"}, {"write_privacy", "SELF"}, {"is_refresh_only", "1"}})},
        Row{"everyone", {"email"}, 30,
            Value::dictionary({{"permissions", "email"}, {"write_privacy", "EVERYONE"}, {"is_refresh_only", "1"}})},
        Row{"unknown audience", {"email"}, 7,
            Value::dictionary({{"permissions", "email"}, {"write_privacy", "NONE"}, {"is_refresh_only", "1"}})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SNLoginDialogParams params;
        params.setPermissions(row.permissions);
        params.setWritePrivacy(row.writePrivacy);
        params.setIsRefreshOnly(false);
        EXPECT_EQ(params.dictionaryMethodArgs(), row.args);
    }
}
