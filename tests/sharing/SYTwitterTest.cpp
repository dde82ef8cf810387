// The kit's own Twitter sharer against loopback fakes of the service: the
// three-legged OAuth flow through the authorize page, the signed status
// update, the picture upload with delegated credentials, sign-out, and
// failures shown to the user.
#include "sharing/SYTwitter.h"

#include <array>

#include <gtest/gtest.h>

#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/URLResponseLimit.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "sharing/SYGenericUtility.h"
#include "sharing/SYOAuthWebView.h"
#include "sharing/SharelySDK.h"
#include "tests/sharing/SharerFixture.h"

namespace {

// The link every card share carries; the expected tweets below spell it out in full, so changing
// it means changing those texts too.
constexpr const char* kCardURL = "http://site.test/card/7";

// Twitter tests on the sharer fixture: each one starts with the fakes' server, an in-memory
// keychain and the kit's Twitter hosts and keys pointed at the fakes.
class SYTwitterTest : public SharerFixture {
protected:
    // Shares the card through the public entry point and lets the run loop settle, so the sharer
    // screen is up when it returns; an empty title gives a tweet without the "title: " prefix.
    void shareCard(const std::string& title = "Pie") {
        SharelySDK::shareURL(kCardURL, "twitter", title, "Crust");
        settle();
    }

    // Null until a sharer screen is on top of the presented menu and its sharer is the Twitter
    // one, so callers fetch it again after each wait instead of keeping it across screen changes.
    std::shared_ptr<SYTwitter> twitter() const { return sharer<SYTwitter>(); }

    // Waits for the authorize page to show, then lets the user grant access.
    bool authorize() {
        // Both conditions matter: the allow request replaces the page in the same web view, so it
        // is sent only once the authorize page is showing and has finished loading.
        if (!waitFor([&] {
                auto sharer = twitter();
                return sharer && sharer->webView() && !sharer->webView()->isHidden() &&
                       !sharer->webView()->isLoading();
            }))
            return false;
        // Does what the user's tap on the authorize link does: the fake answers /oauth/allow with
        // a redirect to the callback carrying the request token and verifier, which the web view
        // turns into the access-token exchange.
        twitter()->webView()->loadRequest(NSURLRequest::requestWithURL(
            NSURL::URLWithString(services_.URL(std::string("/oauth/allow?oauth_token=") + fake::kRequestToken))));
        // True only once the exchange has succeeded and the composer has appeared; false if any
        // wait timed out.
        return waitForComposer();
    }

    bool waitForComposer() {
        return waitFor([&] {
            auto sharer = twitter();
            return sharer && sharer->twitterMessageView();
        });
    }

    // Puts the fake's access token and secret in the keychain before a share, so the sharer goes
    // straight to the composer without a request token or authorize page.
    void storeToken() {
        SYGenericUtility::setAuthValue(fake::kAccessToken, "accessKey", "twitter");
        SYGenericUtility::setAuthValue(fake::kAccessSecret, "accessSecret", "twitter");
    }

    // presented() becomes null once the kit's screen is dismissed, which is how a finished share
    // shows itself.
    bool waitForClosed() { return waitFor([&] { return presented() == nullptr; }); }
};

}  // namespace

TEST_F(SYTwitterTest, FirstShareAuthorizesThroughTheCallbackAndTweetsASignedStatus) {
    shareCard();
    ASSERT_TRUE(twitter());
    // Two waits in turn: first for the web view to exist and show, then for its load to end, so
    // the URL read next is the settled authorize page.
    ASSERT_TRUE(waitFor([&] { return twitter()->webView() && !twitter()->webView()->isHidden(); }));
    ASSERT_TRUE(waitFor([&] { return !twitter()->webView()->isLoading(); }));
    EXPECT_EQ(services_.count("/oauth/request_token"), 1u);
    const auto authorizePage = twitter()->webView()->request()->URL()->absoluteString();
    // The request token from the fake's first reply must be passed on to the authorize page, which
    // shows the sharer parsed and forwarded it.
    EXPECT_EQ(authorizePage, services_.URL(std::string("/oauth/authorize?oauth_token=") + fake::kRequestToken));
    EXPECT_TRUE(HeadlessHost::writeScreenshot(screenshotFolder() + "/oauth-authorize-page.png", 1));

    ASSERT_TRUE(authorize());
    EXPECT_EQ(services_.count("/oauth/access_token"), 1u) << "the callback page itself is never loaded";
    EXPECT_FALSE(twitter()->webView()) << "the authorize page goes once the callback came";
    // The token lives in the keychain only.
    EXPECT_EQ(stored("accessKey"), fake::kAccessToken);
    EXPECT_EQ(stored("accessSecret"), fake::kAccessSecret);
    EXPECT_EQ(stored("sessionHandle"), fake::kSessionHandle);
    // The whole defaults dictionary is turned into text and searched, so a token kept under any
    // key would be caught.
    const std::string defaults = NSUserDefaults::standardUserDefaults()->dictionaryRepresentation().description();
    EXPECT_EQ(defaults.find(fake::kAccessToken), std::string::npos);
    EXPECT_EQ(defaults.find("acc+secret"), std::string::npos);

    auto composer = twitter()->twitterMessageView();
    EXPECT_EQ(composer->messageTextView()->text(), "Pie: http://site.test/card/7 via @site");
    // The counter shows what is left of 140: the tweet above has 38 characters ("Pie: " 5, the
    // link 23, " via @site" 10), leaving 102.
    EXPECT_EQ(composer->counterLabel()->text(), std::to_string(140 - 38));
    settle();
    EXPECT_TRUE(HeadlessHost::writeScreenshot(screenshotFolder() + "/tweet-composer.png", 1));
    // The Logout button sits on the right of the screen's navigation item once the user is signed
    // in.
    auto logout = sharerScreen()->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->title(), "Logout");

    composer->sendClicked();
    ASSERT_TRUE(waitForClosed()) << "a finished share closes the kit's screen";
    // The fake records a status only after its OAuth signature checks out against the access token
    // and secret, so this also proves the update was signed correctly.
    EXPECT_EQ(services_.statuses(), std::vector<std::string>{"Pie: http://site.test/card/7 via @site"});
    EXPECT_TRUE(services_.problems().empty()) << services_.problems().front();
    EXPECT_TRUE(shownAlerts().empty());
}

TEST_F(SYTwitterTest, AStoredTokenSkipsTheFlowAndSignOutStartsItAgain) {
    storeToken();
    // An empty title leaves only the link and the via text.
    shareCard("");
    ASSERT_TRUE(waitForComposer());
    // No request-token call at all: the stored token skips the whole OAuth flow.
    EXPECT_EQ(services_.count("/oauth/request_token"), 0u);
    EXPECT_EQ(twitter()->twitterMessageView()->messageTextView()->text(), "http://site.test/card/7 via @site");
    twitter()->twitterMessageView()->sendClicked();
    ASSERT_TRUE(waitForClosed());
    EXPECT_EQ(services_.statuses(), std::vector<std::string>{"http://site.test/card/7 via @site"});

    // Signing out from the application forgets every stored value.
    SYGenericUtility::setAuthValue("stale", "sessionHandle", "twitter");
    // The stale session handle planted just before checks that sign-out removes it as well, not
    // only the two token values.
    SharelySDK::logout("twitter");
    for (const char* key : {"accessKey", "accessSecret", "sessionHandle"}) EXPECT_FALSE(stored(key)) << key;
    // With the keychain empty, the next share has to begin the flow again at the request-token
    // step.
    shareCard();
    ASSERT_TRUE(waitFor([&] { return services_.count("/oauth/request_token") == 1; }));
    ASSERT_TRUE(authorize());

    // The screen's Logout button does the same, and the flow starts over at once.
    auto logout = sharerScreen()->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(logout);
    // sendAction runs the button's target as a tap would.
    logout->sendAction();
    for (const char* key : {"accessKey", "accessSecret", "sessionHandle"}) EXPECT_FALSE(stored(key)) << key;
    // The composer and the Logout button go at once, and a second request token is fetched without
    // another share call.
    EXPECT_FALSE(twitter()->twitterMessageView());
    EXPECT_FALSE(sharerScreen()->navigationItem()->rightBarButtonItem());
    EXPECT_TRUE(waitFor([&] { return services_.count("/oauth/request_token") == 2; }));
    EXPECT_TRUE(services_.problems().empty());
}

TEST_F(SYTwitterTest, AnErrorReplyIsAFailureTheUserSees) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        const char* alert;
    };
    // Each row scripts one failed reply to the status update and the alert it must give as
    // "title|message": a JSON error body gives the service's own message, an HTML page the kit's
    // generic one.
    const std::array cases{
        Case{"refused with the service's message",
             {403, "Forbidden", {{"Content-Type", "application/json"}}, R"({"errors":[{"message":"Status is a duplicate.","code":187}]})"},
             "Error|Status is a duplicate."},
        Case{"server trouble with a page",
             {503, "Service Unavailable", {{"Content-Type", "text/html"}}, "<html><body>Over capacity</body></html>"},
             "Error|An error occured while sharing. Please try after sometime"},
    };
    storeToken();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // failNext queues the reply for the next request to that path only; later requests get the
        // fake's normal answer.
        services_.failNext("/1/statuses/update.json", row.reply);
        shareCard();
        ASSERT_TRUE(waitForComposer());
        twitter()->twitterMessageView()->sendClicked();
        ASSERT_TRUE(waitFor([&] { return alertText().has_value(); }));
        EXPECT_EQ(alertText(), row.alert);
        EXPECT_TRUE(presented()) << "a failed share leaves the screen up";
        // finishSharing stays false, so the failure is not counted as a finished share.
        EXPECT_FALSE(sharerScreen()->finishSharing());
        dismissAlerts();
        // Dismissing the alerts and the presented screen by hand lets the next row start from a
        // fresh share.
        root_->dismissViewControllerAnimated(false);
        settle();
    }
    // Forced replies bypass the fake's checks and recording, so no status is recorded in either
    // row.
    EXPECT_TRUE(services_.statuses().empty());
}

// A reply longer than is read whole is not read: a refused status shows the
// kit's own message, and one the service took still counts as shared.
TEST_F(SYTwitterTest, AStatusReplyPastTheBoundIsJudgedByItsStatus) {
    struct Case {
        const char* name;
        int status;
        std::size_t chunkSize;
        bool shared;
    };
    // Each status is tried with its length announced up front and with a chunked body; 403 must
    // end in the generic alert, 200 in a closed screen.
    const std::array cases{Case{"refused, announced", 403, 0, false}, Case{"refused, in chunks", 403, 65536, false},
                           Case{"taken, announced", 200, 0, true}, Case{"taken, in chunks", 200, 65536, true}};
    storeToken();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The reply has no body yet; one of the two branches below supplies it.
        ScriptedReply reply{row.status, row.status == 200 ? "OK" : "Forbidden", {{"Content-Type", "application/json"}}};
        if (row.chunkSize > 0) {
            reply.chunkSize = row.chunkSize;
            // One byte over the bound, sent in 64 KiB chunks, so the overrun only shows once the
            // client has read past the bound.
            reply.fillerBodyLength = kURLParsedResponseMaximumLength + 1;
        } else {
            // Twice the bound announced, and then nothing: only a reply cut at
            // its announcement ends.
            reply.body = std::string(2 * kURLParsedResponseMaximumLength, ' ');
            reply.holdAfterBodyBytes = 0;
        }
        services_.failNext("/1/statuses/update.json", reply);
        shareCard();
        ASSERT_TRUE(waitForComposer());
        twitter()->twitterMessageView()->sendClicked();
        // A 200 reply counts as shared though its body was never read whole: the screen closes and
        // no alert appears.
        if (row.shared) {
            EXPECT_TRUE(waitForClosed());
            EXPECT_FALSE(alertText().has_value());
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return alertText().has_value(); }));
        EXPECT_EQ(alertText(), "Error|An error occured while sharing. Please try after sometime");
        EXPECT_TRUE(presented());
        dismissAlerts();
        root_->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(SYTwitterTest, ARefusedExchangeStoresNothingAndSaysSo) {
    // The access-token exchange is refused once, with a JSON error whose message must reach the
    // alert.
    services_.failNext("/oauth/access_token",
                       {401, "Unauthorized", {{"Content-Type", "application/json"}}, R"({"errors":[{"message":"Invalid or expired token.","code":89}]})"});
    shareCard();
    ASSERT_TRUE(waitFor([&] { return twitter() && twitter()->webView() && !twitter()->webView()->isHidden(); }));
    // The tap is made here without authorize(), whose final wait for a composer would never
    // succeed after a refused exchange.
    twitter()->webView()->loadRequest(NSURLRequest::requestWithURL(
        NSURL::URLWithString(services_.URL(std::string("/oauth/allow?oauth_token=") + fake::kRequestToken))));
    ASSERT_TRUE(waitFor([&] { return alertText().has_value(); }));
    EXPECT_EQ(alertText(), "Error|Invalid or expired token.");
    // Nothing from the failed exchange reaches the keychain, and no composer is shown.
    EXPECT_FALSE(stored("accessKey"));
    EXPECT_FALSE(twitter()->twitterMessageView());
}

TEST_F(SYTwitterTest, AnImageGoesUpWithDelegatedCredentialsAndItsLinkIsTweeted) {
    storeToken();
    // An image share with no link: the tweet is built from the composer text and the uploaded
    // picture's link.
    SharelySDK::shareImage(testPicture(120, 80), "twitter", "Sunset", "");
    settle();
    ASSERT_TRUE(waitForComposer());
    auto composer = twitter()->twitterMessageView();
    // The edited text replaces the initial tweet and becomes the upload's message.
    composer->messageTextView()->setText("Look");
    composer->sendClicked();
    ASSERT_TRUE(waitForClosed());
    EXPECT_TRUE(services_.problems().empty()) << services_.problems().front();
    // The fake takes the upload only without an Authorization header of its own, with delegated
    // credentials signed for GET on verify_credentials, and with the picture key; anything else
    // leaves a problem and no upload.
    ASSERT_EQ(services_.uploads().size(), 1u);
    auto upload = services_.uploads().front();
    EXPECT_EQ(upload["message"], "Look");
    EXPECT_EQ(upload["media"].substr(0, 2), "\xFF\xD8") << "the picture goes as JPEG";
    // The tweet is the link from the fake's upload reply, a space, then the message.
    EXPECT_EQ(services_.statuses(), std::vector<std::string>{"https://pic.test/abc Look"});
}

TEST_F(SYTwitterTest, MissingKeysStopTheShareBeforeAnyRequest) {
    // An empty consumer secret must stop the share before any request is sent.
    core()->setTwitterConsumerSecret("");
    shareCard();
    ASSERT_TRUE(waitFor([&] { return alertText().has_value(); }));
    EXPECT_EQ(alertText(), "Error|An unexpected error occured");
    EXPECT_EQ(services_.count("/oauth/request_token"), 0u);
}

// The tweet rule checked without any screen: "title: " only with a title, then the link, then "
// via @" and the via text; with no via a trailing space remains, and with no link the colon goes
// too.
TEST(SYTwitter, TheFirstTweetNamesTitleLinkAndVia) {
    struct Case {
        const char* name;
        std::string title;
        std::optional<std::string> url;
        std::string via;
        std::string tweet;
    };
    const std::array cases{
        Case{"everything", "Pie", "u", "site", "Pie: u via @site"},
        Case{"no title", "", "u", "site", "u via @site"},
        Case{"no via", "Pie", "u", "", "Pie: u "},
        Case{"no link", "Pie", std::nullopt, "site", "Pie via @site"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto item = SYItem::itemWithShareURL(row.url);
        item->setTitle(row.title);
        EXPECT_EQ(SYTwitter::initialTweetText(*item, row.via), row.tweet);
    }
}

// Matching works on the parsed URL: scheme and host compare without regard to case, an explicit
// default port equals none, and the path must match exactly; the callback text found inside
// another URL does not count.
TEST(SYOAuthWebView, OnlyTheExactCallbackEndsTheAuthorization) {
    struct Case {
        const char* name;
        const char* url;
        bool callback;
    };
    const char* callback = "https://callback.quindara.test/oauth/done";
    const std::array cases{
        Case{"the callback with its query", "https://callback.quindara.test/oauth/done?oauth_token=a&oauth_verifier=b", true},
        Case{"any case of scheme and host", "HTTPS://Callback.Quindara.test/oauth/done", true},
        Case{"the default port written out", "https://callback.quindara.test:443/oauth/done", true},
        Case{"the callback inside another page's query", "https://evil.test/x?next=https://callback.quindara.test/oauth/done", false},
        Case{"the callback's host as a prefix", "https://callback.quindara.test.evil.test/oauth/done", false},
        Case{"another path", "https://callback.quindara.test/oauth/done2", false},
        Case{"another scheme", "http://callback.quindara.test/oauth/done", false},
        Case{"another port", "https://callback.quindara.test:8443/oauth/done", false},
    };
    auto expected = NSURL::URLWithString(callback);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto url = NSURL::URLWithString(row.url);
        ASSERT_TRUE(url);
        EXPECT_EQ(SYOAuthWebView::isCallbackURL(*url, *expected), row.callback);
    }
    // Pieces without '=' or with a second '=' are dropped, and values stay percent-encoded as they
    // were sent.
    const std::map<std::string, std::string> pairs{{"oauth_token", "a"}, {"oauth_verifier", "b%2F"}};
    EXPECT_EQ(SYOAuthWebView::queryParameters("oauth_token=a&oauth_verifier=b%2F&x&y=1=2"), pairs);
}

TEST(SYTwitterMessageView, TheCounterShowsWhatIsLeftAndGoesRedBelowZero) {
    // 141 characters against a limit of 140 gives -1, shown in red.
    auto view = SYTwitterMessageView::create(CGRectMake(0, 0, 768, 1024), std::string(141, 'a'), 0);
    EXPECT_EQ(view->counterLabel()->text(), "-1");
    EXPECT_TRUE(view->counterLabel()->textColor()->isEqual(*UIColor::redColor()));
    // One character that takes two bytes in UTF-8 counts as one, leaving 139 in black.
    view->messageTextView()->setText("é");
    view->updateCounter();
    EXPECT_EQ(view->counterLabel()->text(), "139");
    EXPECT_TRUE(view->counterLabel()->textColor()->isEqual(*UIColor::blackColor()));
}
