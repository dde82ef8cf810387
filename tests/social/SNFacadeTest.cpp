/*
 * Tests the legacy facade that sits over the session. It covers token handling, the daily token
 * extension, the parameters added to dialogs, frictionless app requests, login through the browser
 * or the embedded dialog, and logout. The fixture routes a fake server: "/" answers batch calls,
 * and fixed routes answer the me, recipients and extension calls. Every route records the path and
 * query it received and replies from replies_ by path. A mutex guards those maps because server
 * threads write them while the test thread reads. Recording delegates turn callbacks into strings
 * and values so each test compares exact sequences.
 */
#include "social/SNFacade.h"

#include <gtest/gtest.h>

#include <array>
#include <mutex>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "social/SNDialog.h"
#include "social/SNErrors.h"
#include "social/SNFrictionlessRequestSettings.h"
#include "social/SNLoginDialog.h"
#include "social/SNSession.h"
#include "social/SNSessionTokenCachingStrategy.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"
#include "tests/social/SNDialogTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// One Graph or REST call as the fake server saw it, single or inside a batch.
struct GraphCall {
    std::string path;  // without the leading "/" and the query
    // Decoded query parameters, read by key as in query["access_token"].
    Value query;
};

// Each callback appends a label, so tests compare the whole sequence, e.g. {"login", "not login,
// cancelled"}.
class RecordingSessionDelegate : public SNSessionDelegate {
public:
    void fbDidLogin() override { calls.push_back("login"); }
    void fbDidNotLogin(bool cancelled) override { calls.push_back(cancelled ? "not login, cancelled" : "not login"); }
    void fbDidExtendToken(const std::string& token, const NSDate& expiresAt) override {
        calls.push_back("extended " + token);
        extendedTo = expiresAt;
    }
    void fbDidLogout() override { calls.push_back("logout"); }
    std::vector<std::string> calls;
    // Expiry from the latest fbDidExtendToken. It is compared with distantFuture when the reply
    // carried expires_at 0.
    NSDate extendedTo;
};

// Tests poll until results or errors is non-empty to know that a request has finished.
class RecordingRequestDelegate : public SNRequestDelegate {
public:
    void didLoad(SNRequest&, const Value& result) override { results.push_back(result); }
    void didFailWithError(SNRequest&, const std::shared_ptr<NSError>& error) override { errors.push_back(error); }
    std::vector<Value> results;
    std::vector<std::shared_ptr<NSError>> errors;
};

class SNFacadeTest : public SNDialogTestBase {
protected:
    void SetUp() override {
        SNDialogTestBase::SetUp();
        // Graph calls, single or batched, are answered from `replies_` by path.
        server_.http().route("/", [this](const RecordedRequest& request) {
            // A request without a batch form value is treated as "[]" and answered with an empty
            // array.
            Value batch = *SNUtility::simpleJSONDecode(FakeGraphServer::formValue(request, "batch").value_or("[]"));
            std::string body = "[";
            for (std::size_t i = 0; i < batch.count(); ++i) {
                const std::string relative = batch[i]["relative_url"].stringValue();
                // The query is cut off so replies are keyed by path alone: "me?fields=x" becomes
                // "me".
                const std::string path = relative.substr(0, relative.find('?'));
                // Permission lookups get a fixed list no matter what replies_ holds.
                std::string reply = path == "me/permissions" ? "{\"data\":[{\"email\":1}]}" : replyFor(path);
                record(path, FakeGraphServer::queryOf(relative));
                std::string quoted;
                // Each reply is embedded as a JSON string inside its batch entry, so quotes and
                // backslashes are escaped: {"a":1} becomes {\"a\":1}.
                for (char c : reply) quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
                // Entries take the form {"code":200,"body":"..."}, with a comma before every entry
                // but the first.
                body += (i ? "," : "") + std::string("{\"code\":200,\"body\":\"") + quoted + "\"}";
            }
            return FakeGraphServer::json(body + "]");
        });
        // path is a std::string copy of each literal, so every route's lambda captures its own
        // value.
        for (const std::string path : {"/me", "/me/apprequestformerrecipients", "/method/auth.extendSSOAccessToken"}) {
            server_.http().route(path, [this, path](const RecordedRequest& request) {
                // The leading "/" is dropped so single and batched calls record and look up the
                // same key, e.g. "/me" becomes "me".
                record(path.substr(1), FakeGraphServer::queryOf(request.target));
                return FakeGraphServer::json(replyFor(path.substr(1)));
            });
        }
        // App ID "123" later shows up as app_id in dialogs and in the fb123 URL scheme.
        facade_ = SNFacade::create("123", sessionDelegate_);
    }
    void TearDown() override {
        // A login starts a reload of the frictionless recipients; it is let
        // finish, as a started request keeps itself alive until answered.
        spinMainRunLoopUntil([&] { return !facade_->frictionlessRequestSettings()->activeRequest(); });
        // The server's threads record into this fixture's members, which go
        // before the base's server would stop.
        server_.http().stop();
        // Runs after the server has stopped, so no server thread touches members during teardown.
        SNDialogTestBase::TearDown();
    }

    // An unknown path is answered with "{}".
    std::string replyFor(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = replies_.find(path);
        return found == replies_.end() ? "{}" : found->second;
    }
    // Replaces any earlier reply for the path, and later calls see the new body.
    void setReply(const std::string& path, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_[path] = body;
    }
    void record(const std::string& path, const Value& query) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({path, query});
    }
    // Keeps recording order, so [0] is the first call to the path and back() is the latest.
    std::vector<GraphCall> calls(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<GraphCall> found;
        for (const auto& call : calls_)
            if (call.path == path) found.push_back(call);
        return found;
    }
    // Expiry one hour ahead makes the token valid. The last update time is left as it is, so each
    // test sets it to control whether an extension is due.
    void giveValidToken(const std::string& token = "LEGACY") {
        facade_->setAccessToken(token);
        facade_->setExpirationDate(NSDate::dateWithTimeIntervalSinceNow(3600));
    }
    // Sends a Graph request for "me" and waits for its answer.
    void requestMe() {
        auto delegate = std::make_shared<RecordingRequestDelegate>();
        facade_->requestWithGraphPath("me", delegate);
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return !delegate->results.empty() || !delegate->errors.empty(); }));
        // The streamed message is evaluated only when the assertion fails, so errors[0] is read
        // only when there is an error.
        ASSERT_TRUE(delegate->errors.empty()) << delegate->errors[0]->description();
    }

    // Guards replies_ and calls_, which server threads write while the test thread reads.
    std::mutex mutex_;
    std::map<std::string, std::string> replies_;
    std::vector<GraphCall> calls_;
    // Created with the fixture so that SetUp can hand it to the facade.
    std::shared_ptr<RecordingSessionDelegate> sessionDelegate_ = std::make_shared<RecordingSessionDelegate>();
    std::shared_ptr<SNFacade> facade_;
};

}  // namespace

TEST_F(SNFacadeTest, AGivenTokenReopensThePrivateSessionOnceAndIsSent) {
    // Everything the client may log, short of the tokens themselves.
    SNSettings::setLoggingBehavior({SNLoggingBehaviorFBRequests, SNLoggingBehaviorFBURLConnections,
                                    SNLoggingBehaviorSessionStateTransitions, SNLoggingBehaviorInformational,
                                    SNLoggingBehaviorDeveloperErrors});
    giveValidToken();
    // A fresh last-update time keeps an extension from being due, so only "me" calls reach the
    // server.
    facade_->setLastAccessTokenUpdate(NSDate::now());  // no extension due
    // No session exists until the first request needs one.
    EXPECT_EQ(facade_->session(), nullptr);
    requestMe();
    auto first = facade_->session();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isOpen());
    EXPECT_EQ(first->accessToken(), std::optional<std::string>("LEGACY"));
    ASSERT_EQ(calls("me").size(), 1u);
    EXPECT_EQ(calls("me")[0].query["access_token"], Value("LEGACY"));

    // Without a token change the session stays.
    requestMe();
    EXPECT_EQ(facade_->session(), first);

    // A new token makes a new session at the next request.
    giveValidToken("RENEWED");
    requestMe();
    EXPECT_NE(facade_->session(), first);
    // The new token's session replaces the old one, and the old one is left closed.
    EXPECT_FALSE(first->isOpen());
    EXPECT_EQ(calls("me").back().query["access_token"], Value("RENEWED"));
    // No extension was asked for: the token was fresh.
    EXPECT_TRUE(calls("method/auth.extendSSOAccessToken").empty());

    // The token stays in memory: neither logged (the requests were) nor written anywhere.
    EXPECT_FALSE(log_->lines().empty());
    // The log is known to be non-empty, so the absence of both tokens is meaningful.
    EXPECT_FALSE(log_->mentions("LEGACY"));
    EXPECT_FALSE(log_->mentions("RENEWED"));
    // Neither the user defaults key nor the default cache strategy holds a token afterwards.
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey(SNTokenCachingDefaultKeyName).isNull());
    EXPECT_EQ(SNSessionTokenCachingStrategy::defaultInstance()->fetchSNAccessTokenData(), nullptr);
}

TEST_F(SNFacadeTest, TheTokenIsExtendedAtMostOnceADay) {
    // expires_at 0 is turned into distantFuture, as the expiry checks below show.
    setReply("method/auth.extendSSOAccessToken", "{\"access_token\":\"EXTENDED\",\"expires_at\":0}");
    giveValidToken();
    // Updated 24 hours minus 60 seconds ago is not yet due, while exactly 24 hours ago (below) is
    // due.
    facade_->setLastAccessTokenUpdate(NSDate::dateWithTimeIntervalSinceNow(-(24 * 3600 - 60)));
    EXPECT_FALSE(facade_->shouldExtendAccessToken());
    requestMe();
    EXPECT_TRUE(calls("method/auth.extendSSOAccessToken").empty());

    facade_->setLastAccessTokenUpdate(NSDate::dateWithTimeIntervalSinceNow(-24 * 3600));
    EXPECT_TRUE(facade_->shouldExtendAccessToken());
    // Two requests while the extension runs send one extension.
    facade_->requestWithGraphPath("me", nullptr);
    facade_->requestWithGraphPath("me", nullptr);
    EXPECT_TRUE(facade_->isExtendingAccessToken());
    // Waits for fbDidExtendToken, which is recorded as "extended EXTENDED".
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !sessionDelegate_->calls.empty(); }));
    EXPECT_EQ(calls("method/auth.extendSSOAccessToken").size(), 1u);
    EXPECT_EQ(sessionDelegate_->calls, std::vector<std::string>{"extended EXTENDED"});
    EXPECT_EQ(sessionDelegate_->extendedTo, NSDate::distantFuture());
    EXPECT_EQ(facade_->accessToken(), std::optional<std::string>("EXTENDED"));
    EXPECT_EQ(facade_->expirationDate(), NSDate::distantFuture());
    // The extended token reaches the session as well as the facade.
    EXPECT_EQ(facade_->session()->accessToken(), std::optional<std::string>("EXTENDED"));

    // Extended just now: not again today.
    requestMe();
    // Still one extension call: the extension counted as a fresh update.
    EXPECT_EQ(calls("method/auth.extendSSOAccessToken").size(), 1u);
}

// No last-update time is set, so on a fresh facade an extension is due. It is sent with the
// current token.
TEST_F(SNFacadeTest, AFreshFacadeExtendsAValidTokenWithItsFirstDialog) {
    servePage("/dialog/feed", page("Feed", ""));
    giveValidToken();
    auto delegate = std::make_shared<RecordingDialogDelegate>();
    facade_->dialog("feed", delegate);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !calls("method/auth.extendSSOAccessToken").empty(); }));
    EXPECT_EQ(calls("method/auth.extendSSOAccessToken")[0].query["access_token"], Value("LEGACY"));
}

TEST_F(SNFacadeTest, AnExtensionReplyWithoutATokenChangesNothingAndAFailureAllowsARetry) {
    // The reply has no access_token, so the token stays and no delegate callback is made.
    setReply("method/auth.extendSSOAccessToken", "{\"expires_at\":100}");
    giveValidToken();
    facade_->extendAccessToken();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !facade_->isExtendingAccessToken(); }));
    EXPECT_EQ(facade_->accessToken(), std::optional<std::string>("LEGACY"));
    EXPECT_TRUE(sessionDelegate_->calls.empty());
    facade_->extendAccessToken();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !facade_->isExtendingAccessToken(); }));
    // The second extendAccessToken sent a second request, so the in-progress state ended with the
    // failed reply.
    EXPECT_EQ(calls("method/auth.extendSSOAccessToken").size(), 2u);
}

TEST_F(SNFacadeTest, DialogParametersOfTheLegacyFacade) {
    servePage("/dialog/feed", page("Feed", ""));
    servePage("/dialog/oauth", page("Log In", ""));
    auto delegate = std::make_shared<RecordingDialogDelegate>();

    // With a valid token.
    giveValidToken("A%2FB");
    facade_->setLastAccessTokenUpdate(NSDate::now());
    Value params = Value::dictionary({{"link", "https://quindara.example/card/7"}});
    // dialog fills in the caller's dictionary in place, which is why params is compared
    // afterwards.
    facade_->dialog("feed", params, delegate);
    // The caller's link is kept, and display, sdk, redirect_uri, app_id and the token are added.
    // The token "A%2FB" arrives percent-decoded as "A/B".
    EXPECT_EQ(params, Value::dictionary({{"link", "https://quindara.example/card/7"},
                                         {"display", "touch"},
                                         {"sdk", "2"},
                                         {"redirect_uri", "fbconnect://success"},
                                         {"app_id", "123"},
                                         {"access_token", "A/B"}}));
    ASSERT_TRUE(waitForPage(*facade_->fbDialog(), "Feed"));

    // With an expired token: no token and no extension.
    facade_->setExpirationDate(NSDate::dateWithTimeIntervalSinceNow(-1));
    // An expired token with a long-past update adds no access_token and starts no extension.
    facade_->setLastAccessTokenUpdate(NSDate::distantPast());
    Value expired = Value::dictionary();
    facade_->dialog("feed", expired, delegate);
    EXPECT_FALSE(expired.ifDictionary()->contains("access_token"));
    EXPECT_FALSE(facade_->isExtendingAccessToken());

    // The login page.
    Value login = Value::dictionary();
    facade_->dialog("oauth", login, delegate);
    // The login page gets response_type "token" and no app_id or access_token.
    EXPECT_EQ(login, Value::dictionary({{"display", "touch"},
                                        {"sdk", "2"},
                                        {"redirect_uri", "fbconnect://success"},
                                        {"response_type", "token"}}));
    auto loginDialog = std::dynamic_pointer_cast<SNLoginDialog>(facade_->fbDialog());
    ASSERT_NE(loginDialog, nullptr);
    // The facade itself receives the login dialog's results.
    EXPECT_EQ(loginDialog->loginDelegate(), facade_);
}

TEST_F(SNFacadeTest, AppRequestsToFrictionlessRecipientsAreInvisible) {
    // One ID is a string and one a number; both come back as the strings "1" and "2".
    setReply("me/apprequestformerrecipients", "{\"data\":[{\"recipient_id\":\"1\"},{\"recipient_id\":2}]}");
    servePage("/dialog/apprequests", page("Requests", ""));
    giveValidToken();
    facade_->setLastAccessTokenUpdate(NSDate::now());
    facade_->enableFrictionlessRequests();
    facade_->enableFrictionlessRequests();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return facade_->frictionlessRequestSettings()->recipientIDs().size() == 2; }));
    // Enabling twice fetched the recipients once.
    EXPECT_EQ(calls("me/apprequestformerrecipients").size(), 1u);
    EXPECT_EQ(facade_->frictionlessRequestSettings()->recipientIDs(), (std::vector<std::string>{"1", "2"}));

    struct Row {
        const char* name;
        std::string to;
        bool invisible;
    };
    // "to" may be a JSON array or comma-separated text. The dialog is invisible only when every
    // recipient is already known, and "1,3" includes the unknown 3.
    const std::array rows{
        Row{"JSON array", "[\"1\",2]", true},
        Row{"plain text split at the comma", "1,2", true},
        Row{"a stranger", "1,3", false},
    };
    auto delegate = std::make_shared<RecordingDialogDelegate>();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Value params = Value::dictionary({{"to", row.to}});
        facade_->dialog("apprequests", params, delegate);
        // Every apprequests dialog gets both frictionless flags, whether it ends up invisible or
        // not.
        EXPECT_EQ(params["frictionless"], Value("1"));
        EXPECT_EQ(params["get_frictionless_recipients"], Value("1"));
        EXPECT_EQ(facade_->fbDialog()->isViewInvisible(), row.invisible);
    }

    // Logging out forgets the recipients and the token.
    facade_->logout();
    EXPECT_TRUE(facade_->frictionlessRequestSettings()->recipientIDs().empty());
    EXPECT_EQ(facade_->accessToken(), std::nullopt);
    EXPECT_EQ(sessionDelegate_->calls, std::vector<std::string>{"logout"});
}

TEST_F(SNFacadeTest, ObserversOfTheFacadeSeeTokenChangesMadeThroughTheCache) {
    std::vector<std::string> seen;
    KVOToken token = facade_->addObserver("accessToken", NSKeyValueObservingOptionNew,
                                          [&](const KVOChange& change) {
                                              // A null new value is recorded as "nil", which is
                                              // what clearing through the cache produces.
                                              seen.push_back(change.newValue.isNull() ? "nil" : change.newValue.stringValue());
                                          });
    facade_->setAccessToken(std::string("ONE"));
    // Clearing through the facade's cache strategy is still seen by observers of the facade's
    // accessToken.
    facade_->tokenCaching()->clearToken();
    EXPECT_EQ(seen, (std::vector<std::string>{"ONE", "nil"}));
}

TEST_F(SNFacadeTest, LoginResultsReachTheSessionDelegate) {
    // Gives the recipient reload that a login starts an empty answer; TearDown waits for it to
    // finish.
    setReply("me/apprequestformerrecipients", "{\"data\":[]}");
    facade_->fbDialogLogin("T", std::nullopt, Value());
    facade_->fbDialogNotLogin(true);
    EXPECT_EQ(sessionDelegate_->calls, (std::vector<std::string>{"login", "not login, cancelled"}));
    // A login counts as a fresh token for the daily extension.
    EXPECT_LT(NSDate::now().timeIntervalSinceDate(facade_->lastAccessTokenUpdate()), 1);

    // Logging out to the session delegate itself tells it once; another delegate is told too.
    sessionDelegate_->calls.clear();
    // Passing the session delegate itself yields one "logout", not two.
    facade_->logout(sessionDelegate_);
    auto other = std::make_shared<RecordingSessionDelegate>();
    facade_->logout(other);
    EXPECT_EQ(sessionDelegate_->calls, (std::vector<std::string>{"logout", "logout"}));
    EXPECT_EQ(other->calls, std::vector<std::string>{"logout"});
}

TEST_F(SNFacadeTest, ARequestWithoutAMethodIsRefused) {
    Value params = Value::dictionary({{"x", "1"}});
    // Without a "method" key no request is made; nullptr is returned and a message is logged.
    EXPECT_EQ(facade_->requestWithParams(params, nullptr), nullptr);
    EXPECT_TRUE(log_->mentions("API Method must be specified"));

    // The method is taken out of the caller's dictionary.
    Value withMethod = Value::dictionary({{"method", "auth.extendSSOAccessToken"}, {"x", "1"}});
    auto delegate = std::make_shared<RecordingRequestDelegate>();
    EXPECT_NE(facade_->requestWithParams(withMethod, delegate), nullptr);
    // The method is taken out of the caller's dictionary and the other keys stay.
    EXPECT_EQ(withMethod, Value::dictionary({{"x", "1"}}));
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return !delegate->results.empty() || !delegate->errors.empty(); }));
}

TEST(SNFacadeHelpers, URLParametersAndOwnURL) {
    // A repeated key keeps its last value (a=3), %20 is decoded, and a key without "=" maps to "".
    EXPECT_EQ(SNFacade::parseURLParams("a=1&b=two%20words&a=3&flag"),
              Value::dictionary({{"a", "3"}, {"b", "two words"}, {"flag", ""}}));
    auto facade = SNFacade::create("123", std::string("lite"), nullptr);
    // The URL scheme suffix follows the app ID, giving fb123lite.
    EXPECT_EQ(facade->getOwnBaseUrl(), "fb123lite://authorize");
    EXPECT_EQ(SNFacade::create("123", nullptr)->getOwnBaseUrl(), "fb123://authorize");
}

TEST_F(SNFacadeTest, AuthorizeLogsInThroughTheBrowserAndHearsTheReply) {
    // Registering the fb123 scheme lets authorize go through the browser. "/123" answers the
    // app-settings lookup.
    InfoPlistBundle bundle(home_->path(), urlSchemeEntries("fb123"));
    server_.http().reply("/123", FakeGraphServer::json("{\"supports_attribution\":false}"));
    setReply("me/apprequestformerrecipients", "{\"data\":[{\"recipient_id\":\"5\"}]}");
    facade_->setAccessToken(std::string("OLD"));
    facade_->authorize({"email"});
    // authorize drops the old token before the login starts.
    EXPECT_EQ(facade_->accessToken(), std::nullopt);  // a login starts afresh
    ASSERT_EQ(browser_->urls().size(), 1u);
    const Value query = FakeGraphServer::queryOf(browser_->urls()[0]);
    EXPECT_EQ(query["scope"], Value("email"));

    // The browser's reply, handed to the facade by the application.
    auto reply = NSURL::URLWithString("fb123://authorize#access_token=BROWSER&expires_in=3600&state=" +
                                      SNUtility::stringByURLEncodingString(query["state"].stringValue()));
    EXPECT_TRUE(facade_->handleOpenURL(reply));
    EXPECT_EQ(sessionDelegate_->calls, std::vector<std::string>{"login"});
    EXPECT_EQ(facade_->accessToken(), std::optional<std::string>("BROWSER"));
    EXPECT_TRUE(facade_->isSessionValid());
    // The frictionless recipients are fetched for the new login.
    facade_->enableFrictionlessRequests();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return facade_->frictionlessRequestSettings()->recipientIDs().size() == 1; }));
}

// No URL scheme is registered here, so each row logs in through the session's embedded login
// dialog.
TEST_F(SNFacadeTest, AuthorizeWithoutTheBrowserLogsInThroughTheEmbeddedDialog) {
    // No URL scheme is registered, so the browser's reply could not come back.
    struct Row {
        const char* name;
        bool pageLoads;
        std::vector<std::string> calls;
        std::optional<std::string> token;
    };
    const std::array rows{
        Row{"the login page logs in", true, {"login"}, std::string("INLINE")},
        Row{"a login page that fails to load is a login that was not cancelled", false, {"not login"}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sessionDelegate_->calls.clear();
        if (row.pageLoads)
            servePage("/dialog/oauth", page("Log In", link("allow", "fbconnect://success#access_token=INLINE&expires_in=3600")));
        else
            server_.http().reply("/dialog/oauth", {.status = 200, .closeWithoutReply = ScriptedReply::Drop::always});
        facade_->authorize({"email"});
        // The browser is never opened.
        EXPECT_TRUE(browser_->urls().empty());
        ASSERT_TRUE(facade_->session());
        auto dialog = facade_->session()->loginDialog();
        ASSERT_TRUE(dialog);
        if (row.pageLoads) {
            ASSERT_TRUE(waitForPage(*dialog, "Log In"));
            click(*dialog, "allow");
        }
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return !sessionDelegate_->calls.empty(); }));
        EXPECT_EQ(sessionDelegate_->calls, row.calls);
        EXPECT_EQ(facade_->accessToken(), row.token);
        // Runs between rows so that each row starts from the same state.
        settle();
    }
}
