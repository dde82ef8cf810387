// The kit's own Facebook sharer and its photo-post view, against the social
// client's fake Graph server on loopback: the feed dialog opened with the
// session's token and the item's fields, its outcomes, signing in first,
// a failed sign-in, the photo post to "me/photos" and its failure, sign-out,
// and the photo-post view's layout.
#include "sharing/SYFacebook.h"

#include <array>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIWebView.h"
#include "social/SNAccessTokenData.h"
#include "social/SNAppEvents.h"
#include "social/SNDataDiskCache.h"
#include "social/SNErrors.h"
#include "social/SNFacade.h"
#include "social/SNSession.h"
#include "social/SNSessionLoginStrategy.h"
#include "social/SNSessionTokenCachingStrategy.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"
#include "sharing/SYFacebookImageSharingView.h"
#include "sharing/SYNetworkActivity.h"
#include "sharing/SharelySDK.h"
#include "tests/sharing/SharerFixture.h"
#include "tests/social/SocialTestSupport.h"

namespace {

// The item's share URL in the feed tests; a non-empty URL makes the feed use link fields.
constexpr const char* kCardURL = "http://site.test/card/7";
// Handed to the session and then searched for in the logs and preferences, where it must not
// appear.
constexpr const char* kToken = "SESSION-TOKEN-42";
constexpr const char* kAPIKey = "fb-api-key";

// Starts a browser login and remembers the client state the reply must carry;
// or, when refusing, starts none (the login then fails at once).
class ScriptedLoginStrategy final : public SNSessionLoginStrategy {
public:
    // With refuse set, each attempt is counted but no login starts, so the session's open fails at
    // once.
    explicit ScriptedLoginStrategy(bool refuse) : refuse_(refuse) {}
    bool tryPerformAuthorizeWithParams(SNSessionLoginStrategyParams&, SNSession& session,
                                       SNSessionAuthLogger&) override {
        // attempts lets tests check whether sign-in was tried: never with an open session, once
        // without one.
        ++attempts;
        if (refuse_) return false;
        // Stores the JSON client state that the sign-in test puts URL-encoded into the reply's
        // state parameter. The login type is set so the session takes a later open-URL reply as
        // the answer to this login.
        clientState = session.jsonClientStateWithDictionary(Value::dictionary({{"3_method", methodName()}}));
        session.setLoginTypeOfPendingOpenUrlCallback(SNSessionLoginTypeFacebookViaSafari);
        return true;
    }
    std::string methodName() const override { return "browser_auth"; }

    std::string clientState;
    int attempts = 0;

private:
    bool refuse_;
};

// One photo post as the Graph server received it, single or inside a batch.
struct PhotoPost {
    std::string method;
    std::string message;
    std::string apiKey;
    std::string accessToken;
    // Holds raw bytes, not text; the photo test decodes them back into an image.
    std::string picture;  // the uploaded bytes
    std::string pictureType;
};

class SYFacebookTest : public SharerFixture {
protected:
    // Shared social and preference state is reset before the fake Graph server is installed, so
    // each test starts without a session, token, cache or queued events. App id "123" is the one
    // the dialog parameters and the fb123 reply URL rely on.
    SYFacebookTest() {
        NSUserDefaults::resetStandardUserDefaults();
        SNSettings::resetForTesting();
        SNSettings::setShouldAutoPublishInstall(false);
        SNSession::resetForTesting();
        SNDataDiskCache::resetSharedCacheForTesting();
        SNAppEvents::resetForTesting();
        graph_.install();
        SNSettings::setDefaultAppID(std::string("123"));
        SNSession::setLoginStrategies({strategy_});
        // With FB connect on, facebook shares go through SYFacebook rather than the web page.
        core()->setUseFBConnect(true);
        core()->setFacebookAPIKey(kAPIKey);
        servePhotoPosts();
        // Token extension calls get an empty JSON object, so they succeed without changing
        // anything.
        graph_.http().reply("/method/auth.extendSSOAccessToken", FakeGraphServer::json("{}"));
        // The feed page has three links, found by id, whose hrefs are fbconnect URLs. post carries
        // a post_id, skip is a bare cancel, and fail is a cancel with error_code 190 and an
        // error_msg.
        graph_.http().reply("/dialog/feed", {200, "OK", {{"Content-Type", "text/html; charset=utf-8"}},
                                             "<!DOCTYPE html><html><head><title>Feed</title></head><body>"
                                             "<a id=\"post\" href=\"fbconnect://success?post_id=5_6\">post</a>"
                                             "<a id=\"skip\" href=\"fbconnect://cancel\">skip</a>"
                                             "<a id=\"fail\" href=\"fbconnect://cancel?error_code=190&amp;error_msg="
                                             "Session%20has%20expired\">fail</a></body></html>"});
    }

    // Teardown runs in this order: close alerts, dismiss the sharer screen, cancel leftover
    // dialogs and settle. Only after that are the session, events and settings reset, so no screen
    // acts on state that is already gone.
    ~SYFacebookTest() override {
        dismissAlerts();
        if (auto screen = sharerScreen()) screen->shouldDismissView(nullptr);
        // Dialogs still on the window go, so that nothing they keep outlives the test.
        for (const auto& dialog : openDialogs()) dialog->cancel();
        settle();
        SNSession::setLoginStrategies({});
        SNAppEvents::resetForTesting();
        SNSession::resetForTesting();
        SNSettings::resetForTesting();
        // The photo handlers record into members that go before the server would.
        graph_.http().stop();
    }

    // An open active session of application 123 with the test token.
    void openActiveSession() {
        // The token is valid for one hour, with the "email" permission and the web-view login
        // type.
        auto session = SNSession::create(std::string("123"));
        ASSERT_TRUE(session->openFromAccessTokenData(
            SNAccessTokenData::createTokenFromString(std::string(kToken), std::vector<std::string>{"email"},
                                                     NSDate::dateWithTimeIntervalSinceNow(3600),
                                                     SNSessionLoginTypeWebView, std::nullopt),
            nullptr));
        // Setting the session as active is what lets a share skip sign-in.
        SNSession::setActiveSession(session);
    }

    std::shared_ptr<SYFacebook> facebook() const { return sharer<SYFacebook>(); }

    // Looks exactly two levels below the window, which is where the feed dialogs are placed.
    std::vector<std::shared_ptr<SNDialog>> openDialogs() const {
        std::vector<std::shared_ptr<SNDialog>> found;
        for (const auto& background : window_->subviews())
            for (const auto& view : background->subviews())
                if (auto dialog = std::dynamic_pointer_cast<SNDialog>(view)) found.push_back(dialog);
        return found;
    }

    // The feed dialog once its page has loaded, or nullptr.
    std::shared_ptr<SNDialog> waitForFeedDialog() {
        std::shared_ptr<SNDialog> dialog;
        waitFor([&] {
            auto sharer = facebook();
            dialog = sharer && sharer->facebook() ? sharer->facebook()->fbDialog() : nullptr;
            return dialog && !dialog->webView()->isLoading() &&
                   dialog->webView()->stringByEvaluatingJavaScriptFromString("document.title") == "Feed";
        });
        return dialog;
    }

    // Follows one of the page's links by calling click() in the page. The id is pasted into the
    // script as it is, and only the fixed ids post, skip and fail are passed.
    static void click(SNDialog& dialog, const std::string& id) {
        dialog.webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('" + id + "').click()");
    }

    bool maskShown() const {
        auto screen = sharerScreen();
        // The mask counts as shown only while it is attached to a superview, not merely while it
        // exists.
        return screen && screen->maskView() && screen->maskView()->superview();
    }

    // The share screen stands in view for the user to close.
    bool screenInView() const {
        auto screen = sharerScreen();
        auto navigation = screen ? screen->navigationController() : nullptr;
        // Full alpha and a visible navigation bar are the signs that the screen has come back for
        // the user to close.
        return navigation && navigation->view()->alpha() == 1.0 && !navigation->isNavigationBarHidden();
    }

    // Only direct subviews of the screen's view are searched.
    std::shared_ptr<SYFacebookImageSharingView> photoView() const {
        auto screen = sharerScreen();
        if (!screen) return nullptr;
        for (const auto& view : screen->view()->subviews())
            if (auto found = std::dynamic_pointer_cast<SYFacebookImageSharingView>(view)) return found;
        return nullptr;
    }

    bool waitForClosed() { return waitFor([&] { return presented() == nullptr; }); }

    // Photo posts are answered with `photoReply_`; everything else in a
    // batch with an empty object.
    void servePhotoPosts() {
        // For a single upload, each text field is read from the form first and then from the
        // query. The picture comes from the part named "source", together with that part's content
        // type.
        graph_.http().route("/me/photos", [this](const RecordedRequest& request) {
            PhotoPost post{request.method, formOrQuery(request, "message"), formOrQuery(request, "api_key"),
                           formOrQuery(request, "access_token"), {}, {}};
            for (const auto& part : FakeGraphServer::formParts(request))
                if (part.name == "source") post.picture = part.value, post.pictureType = part.contentType.value_or("");
            // The recorded post gets whatever reply is scripted at that moment.
            return recordPost(std::move(post)).first;
        });
        graph_.http().route("/", [this](const RecordedRequest& request) {
            // A missing or unparsable batch field is treated as an empty array, which gives the
            // reply "[]".
            Value batch = SNUtility::simpleJSONDecode(FakeGraphServer::formValue(request, "batch").value_or("[]"))
                              .value_or(Value::array());
            std::string body = "[";
            for (std::size_t i = 0; i < batch.count(); ++i) {
                const Value& entry = batch[i];
                const std::string relative = entry["relative_url"].stringValue();
                // Entries other than photo posts get code 200 with an empty object as their body.
                std::string reply = "{\"code\":200,\"body\":\"{}\"}";
                // Only the path before '?' is compared, so "me/photos?access_token=..." still
                // counts as a photo post.
                if (relative.substr(0, relative.find('?')) == "me/photos") {
                    const Value form = SNUtility::dictionaryByParsingURLQueryPart(entry["body"].stringValue());
                    const Value query = FakeGraphServer::queryOf(relative);
                    auto pick = [&](const char* key) {
                        // A key in the entry's body wins over the same key in its relative URL's
                        // query.
                        return !form[key].isNull() ? form[key].stringValue() : query[key].stringValue();
                    };
                    PhotoPost post{entry["method"].stringValue(), pick("message"), pick("api_key"),
                                   pick("access_token"), {}, {}};
                    // In a batch, the picture is the multipart part whose name matches the entry's
                    // attached_files value.
                    const std::string file = entry["attached_files"].stringValue();
                    for (const auto& part : FakeGraphServer::formParts(request))
                        if (part.name == file) post.picture = part.value, post.pictureType = part.contentType.value_or("");
                    auto [scripted, status] = recordPost(std::move(post));
                    // The scripted reply is embedded as a JSON string. For example, the body
                    // {"id":"9"} is placed as "{\"id\":\"9\"}", next to the scripted status.
                    reply = "{\"code\":" + std::to_string(status) + ",\"body\":" + quoted(scripted.body) + "}";
                }
                // Entries are joined with commas in batch order, so the answer lines up with the
                // request entries one for one.
                body += (i ? "," : "") + reply;
            }
            return FakeGraphServer::json(body + "]");
        });
    }

    std::pair<ScriptedReply, int> recordPost(PhotoPost post) {
        // The route handlers and the test body both reach posts_ and the scripted reply, so every
        // access holds mutex_.
        std::lock_guard<std::mutex> lock(mutex_);
        posts_.push_back(std::move(post));
        // The reply body and its status are read under the same lock, so a concurrent
        // answerPhotosWith cannot pair one call's body with another call's status.
        return {FakeGraphServer::json(photoReply_, photoStatus_), photoStatus_};
    }

    // Returns a copy, so the caller can iterate it without holding the lock.
    std::vector<PhotoPost> posts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return posts_;
    }

    void answerPhotosWith(int status, std::string body) {
        std::lock_guard<std::mutex> lock(mutex_);
        photoStatus_ = status;
        photoReply_ = std::move(body);
    }

    // A form field takes precedence; otherwise the value comes from the query string of the
    // request target.
    static std::string formOrQuery(const RecordedRequest& request, const std::string& name) {
        if (auto value = FakeGraphServer::formValue(request, name)) return *value;
        return FakeGraphServer::queryOf(request.target)[name].stringValue();
    }

    static std::string quoted(const std::string& text) {
        std::string out = "\"";
        // Only '"' and '\' get a backslash; other characters, control characters included, are
        // copied unchanged.
        for (char c : text) out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        return out + "\"";
    }

    // Everything the client may log, short of the tokens themselves.
    static void logEverything() {
        SNSettings::setLoggingBehavior({SNLoggingBehaviorFBRequests, SNLoggingBehaviorFBURLConnections,
                                        SNLoggingBehaviorSessionStateTransitions, SNLoggingBehaviorInformational,
                                        SNLoggingBehaviorDeveloperErrors});
    }

    // Every token the test hands out stays out of the logs and the preferences.
    void expectTokenKeptSecret(const std::string& token) {
        // The log must not be empty, or the absence of the token would prove nothing.
        EXPECT_FALSE(log_.lines().empty()) << "the requests were logged";
        EXPECT_FALSE(log_.mentions(token));
        // The preferences are checked through their printed form, so a token stored under any key
        // or nested value would be found.
        const std::string defaults = NSUserDefaults::standardUserDefaults()->dictionaryRepresentation().description();
        EXPECT_EQ(defaults.find(token), std::string::npos);
    }

    FakeGraphServer graph_;
    SocialLogCapture log_;
    std::shared_ptr<ScriptedLoginStrategy> strategy_ = std::make_shared<ScriptedLoginStrategy>(false);
    // mutable so that the const posts() can lock it.
    mutable std::mutex mutex_;
    std::vector<PhotoPost> posts_;
    int photoStatus_ = 200;
    // The default reply is a success with status 200 and a photo id; answerPhotosWith replaces
    // both values.
    std::string photoReply_ = "{\"id\":\"9001\",\"post_id\":\"5_9001\"}";
};

}  // namespace

// With a link, the feed parameters are app_id, link, caption from the title, description, and an
// empty message. With an empty or missing link, they become api_key plus a message joined as
// "title: description", or whichever of the two is non-empty.
TEST(SYFacebookFeedParameters, TheItemsFieldsOrItsMessage) {
    SYCoreController::sharedInstance()->setFacebookAPIKey(kAPIKey);
    struct Row {
        const char* name;
        std::optional<std::string> url;
        std::string title;
        std::string description;
        Value expected;
    };
    const std::array rows{
        Row{"a link", kCardURL, "Spring", "Flowers",
            Value::dictionary({{"app_id", kAPIKey},
                               {"link", kCardURL},
                               {"caption", "Spring"},
                               {"description", "Flowers"},
                               {"message", ""}})},
        Row{"no link", "", "Spring", "Flowers", Value::dictionary({{"api_key", kAPIKey}, {"message", "Spring: Flowers"}})},
        Row{"no link, no description", std::nullopt, "Spring", "",
            Value::dictionary({{"api_key", kAPIKey}, {"message", "Spring"}})},
        Row{"no link, no title", "", "", "Flowers", Value::dictionary({{"api_key", kAPIKey}, {"message", "Flowers"}})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto item = SYItem::itemWithShareURL(row.url);
        item->setTitle(row.title);
        item->setDescription(row.description);
        EXPECT_EQ(SYFacebook::feedParameters(*item), row.expected);
    }
}

// The network's own message is used when it is present: error_msg is trimmed, or else the error
// message inside the parsed JSON body is taken. Text with markup or 500 characters long falls back
// to the error's localized description.
TEST(SYFacebookUserMessage, TheNetworksOwnWordsWhenTheyFitAnAlert) {
    const Value described = Value::dictionary({{NSLocalizedDescriptionKey, "Could not connect to the server."}});
    auto withInfo = [&](Value extra) {
        Value info = described;
        // Extra keys are copied over a copy of the localized description, so every error carries
        // the fallback text.
        for (const auto& [key, value] : *extra.ifDictionary()) info.set(key, value);
        return NSError::errorWithDomain("test", 1, info);
    };
    struct Row {
        const char* name;
        std::shared_ptr<NSError> error;
        std::string expected;
    };
    const std::array rows{
        Row{"the dialog page's message", withInfo(Value::dictionary({{"error_msg", " Session has expired "}})),
            "Session has expired"},
        Row{"the Graph server's message",
            withInfo(Value::dictionary(
                {{SNErrorParsedJSONResponseKey,
                  Value::dictionary({{"code", 400},
                                     {"body", Value::dictionary({{"error", Value::dictionary({{"message", "Bad photo"}})}})}})}})),
            "Bad photo"},
        Row{"markup from the page is not shown", withInfo(Value::dictionary({{"error_msg", "<b>gotcha</b>"}})),
            "Could not connect to the server."},
        Row{"nor a page-long text", withInfo(Value::dictionary({{"error_msg", std::string(500, 'x')}})),
            "Could not connect to the server."},
        Row{"no message of the network's", withInfo(Value::dictionary()), "Could not connect to the server."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SYFacebook::userMessage(row.error), row.expected);
    }
}

TEST_F(SYFacebookTest, WithAnOpenSessionTheFeedDialogOpensWithTheItemAndTheSessionsToken) {
    logEverything();
    openActiveSession();
    SharelySDK::shareURL(kCardURL, "facebook", "Spring", "Flowers");
    auto dialog = waitForFeedDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(strategy_->attempts, 0) << "no sign-in with an open session";
    EXPECT_TRUE(maskShown()) << "the mask stays while the dialog is up";
    // app_id is "123", the session's application, not kAPIKey as in the parameters built from the
    // item alone. The dialog adds the display, sdk and redirect_uri fields and the session's token
    // to the feed fields.
    EXPECT_EQ(dialog->params(), Value::dictionary({{"app_id", "123"},
                                                   {"link", kCardURL},
                                                   {"caption", "Spring"},
                                                   {"description", "Flowers"},
                                                   {"message", ""},
                                                   {"display", "touch"},
                                                   {"sdk", "2"},
                                                   {"redirect_uri", "fbconnect://success"},
                                                   {"access_token", kToken}}));
    EXPECT_EQ(facebook()->facebook()->appId(), "123");
    settle();
    EXPECT_TRUE(HeadlessHost::writeScreenshot(screenshotFolder() + "/facebook-feed-dialog.png", 1));

    // A second send through the same sharer keeps its facade.
    auto facade = facebook()->facebook();
    // Sending again builds a new dialog but reuses the same facade object.
    facebook()->send();
    EXPECT_EQ(facebook()->facebook(), facade);
    dialog = waitForFeedDialog();
    ASSERT_TRUE(dialog);

    click(*dialog, "post");
    ASSERT_TRUE(waitForClosed()) << "a posted dialog ends the share";
    EXPECT_TRUE(shownAlerts().empty());
    expectTokenKeptSecret(kToken);
}

// Following post or skip ends the share with no alert. Following fail shows an alert read as
// "title|message", removes the mask and brings the screen back, which the test then closes itself.
TEST_F(SYFacebookTest, TheDialogsOutcomes) {
    struct Row {
        const char* name;
        const char* link;
        bool finished;
        std::optional<std::string> alert;
    };
    const std::array rows{
        Row{"posted", "post", true, std::nullopt},
        Row{"skipped by the user", "skip", true, std::nullopt},
        Row{"failed", "fail", false, std::string("Error|Session has expired")},
    };
    openActiveSession();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SharelySDK::shareURL(kCardURL, "facebook", "Spring", "Flowers");
        auto dialog = waitForFeedDialog();
        ASSERT_TRUE(dialog);
        click(*dialog, row.link);
        if (row.finished) {
            ASSERT_TRUE(waitForClosed());
            EXPECT_TRUE(shownAlerts().empty());
            // The share has already closed, so the next row starts a new one.
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return !shownAlerts().empty(); }));
        EXPECT_EQ(alertText(), row.alert);
        EXPECT_FALSE(maskShown());
        EXPECT_TRUE(screenInView()) << "the user sees the screen and can close it";
        EXPECT_NE(presented(), nullptr);
        dismissAlerts();
        sharerScreen()->dismissSharer();
        ASSERT_TRUE(waitForClosed());
    }
}

TEST_F(SYFacebookTest, WithoutASessionTheUserSignsInFirstAndTheDialogFollows) {
    logEverything();
    SharelySDK::shareURL(kCardURL, "facebook", "Spring", "Flowers");
    // Without an active session the share first asks the login strategy, exactly once.
    ASSERT_TRUE(waitFor([&] { return strategy_->attempts == 1; }));
    EXPECT_TRUE(maskShown());
    EXPECT_FALSE(facebook()->facebook()) << "nothing is sent before the sign-in";
    // The reply comes back through the fb123 scheme of app id 123 and carries a new token, an
    // expiry of 3600 and the stored client state, URL-encoded, as state.
    auto url = NSURL::URLWithString("fb123://authorize#access_token=FRESH-TOKEN&expires_in=3600&state=" +
                                    SNUtility::stringByURLEncodingString(strategy_->clientState));
    ASSERT_TRUE(SNSession::activeSession()->handleOpenURL(*url));
    auto dialog = waitForFeedDialog();
    ASSERT_TRUE(dialog);
    // The dialog opened after sign-in uses the token from the reply, not any earlier one.
    EXPECT_EQ(dialog->params()["access_token"], Value("FRESH-TOKEN"));
    click(*dialog, "post");
    ASSERT_TRUE(waitForClosed());
    expectTokenKeptSecret("FRESH-TOKEN");
}

TEST_F(SYFacebookTest, AFailedSignInRemovesTheMaskAndShowsTheError) {
    // Replacing the fixture's strategy with a refusing one makes the login fail without any reply.
    auto refusing = std::make_shared<ScriptedLoginStrategy>(true);
    SNSession::setLoginStrategies({refusing});
    SharelySDK::shareURL(kCardURL, "facebook", "Spring", "Flowers");
    ASSERT_TRUE(waitFor([&] { return !shownAlerts().empty(); }));
    EXPECT_EQ(refusing->attempts, 1);
    auto alert = alertText();
    ASSERT_TRUE(alert);
    // rfind at position 0 checks that the alert's title is "Error"; the next check requires some
    // message after the separator.
    EXPECT_EQ(alert->rfind("Error|", 0), 0u) << *alert;
    EXPECT_GT(alert->size(), std::string("Error|").size()) << "the error is told";
    EXPECT_FALSE(maskShown());
    EXPECT_TRUE(screenInView());
    EXPECT_FALSE(facebook()->facebook());
    EXPECT_TRUE(openDialogs().empty()) << "nothing is shared";
    EXPECT_FALSE(SNSession::activeSession()->isOpen());
}

TEST_F(SYFacebookTest, APhotoPostSendsThePictureAndTheTextToMePhotos) {
    logEverything();
    openActiveSession();
    // The 1000x500 test picture is shared as an image, which opens the photo-post view instead of
    // the feed dialog.
    SharelySDK::shareImage(testPicture(1000, 500), "facebook", "Spring", "Flowers");
    ASSERT_TRUE(waitFor([&] { return photoView() != nullptr; }));
    auto view = photoView();
    EXPECT_FALSE(maskShown()) << "the compose view is the user's";
    EXPECT_TRUE(screenInView());
    // The compose text starts as "title: description", the same join used for a feed message
    // without a link.
    EXPECT_EQ(view->messageTextView()->text(), "Spring: Flowers");
    EXPECT_EQ(view->frame(), sharerScreen()->view()->bounds());
    settle();
    EXPECT_TRUE(HeadlessHost::writeScreenshot(screenshotFolder() + "/facebook-photo-post.png", 1));

    view->messageTextView()->setText("Look at this");
    // Tapping Publish disables the button and relabels it "Uploading" before the upload ends.
    view->publishButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_FALSE(view->publishButton()->isEnabled());
    EXPECT_EQ(view->publishButton()->currentTitle(), "Uploading");
    ASSERT_TRUE(waitForClosed()) << "a posted picture ends the share";
    ASSERT_EQ(posts().size(), 1u);
    const PhotoPost post = posts().front();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.message, "Look at this");
    EXPECT_EQ(post.apiKey, kAPIKey);
    EXPECT_EQ(post.accessToken, kToken);
    // The upload is sent as JPEG; decoding the received bytes must give back the original 1000x500
    // size.
    EXPECT_EQ(post.pictureType, "image/jpeg");
    auto sent = UIImage::imageWithData(NSData(std::vector<uint8_t>(post.picture.begin(), post.picture.end())));
    ASSERT_TRUE(sent) << "the picture arrives as a JPEG";
    EXPECT_EQ(sent->size(), CGSizeMake(1000, 500));
    EXPECT_TRUE(shownAlerts().empty());
    // The network activity count returns to zero once the upload has ended.
    EXPECT_EQ(SYNetworkActivity::count(), 0);
    expectTokenKeptSecret(kToken);
}

TEST_F(SYFacebookTest, AnErrorReplyToThePhotoPostIsShownAndTheScreenStays) {
    // Scripts a 400 answer with a Graph error body for the next photo post.
    answerPhotosWith(400, "{\"error\":{\"message\":\"(#324) Requires upload file\",\"type\":\"OAuthException\",\"code\":324}}");
    openActiveSession();
    SharelySDK::shareImage(testPicture(400, 300), "facebook", "Spring", "Flowers");
    ASSERT_TRUE(waitFor([&] { return photoView() != nullptr; }));
    auto view = photoView();
    // An emptied text is posted as an empty message.
    view->messageTextView()->setText("");
    view->publishButtonClicked();
    ASSERT_TRUE(waitFor([&] { return !shownAlerts().empty(); }));
    // The alert shows the message from the Graph error body.
    EXPECT_EQ(alertText(), "Error|(#324) Requires upload file");
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts().front().message, "");
    EXPECT_NE(presented(), nullptr) << "a failed post does not end the share";
    // After a failure the button stays disabled and the activity indicator is hidden; the screen
    // remains for the user to close.
    EXPECT_FALSE(view->publishButton()->isEnabled());
    EXPECT_FALSE(view->activityIndicatorShown());
    EXPECT_EQ(SYNetworkActivity::count(), 0);
}

TEST_F(SYFacebookTest, SigningOutThroughTheSharerClosesTheSessionAndTakesTheButtonAway) {
    openActiveSession();
    SharelySDK::shareImage(testPicture(400, 300), "facebook", "Spring", "");
    ASSERT_TRUE(waitFor([&] { return photoView() != nullptr; }));
    // With an empty description, the starting text is the title alone, with no ": ".
    EXPECT_EQ(photoView()->messageTextView()->text(), "Spring");
    facebook()->showLogoutButton();
    ASSERT_TRUE(sharerScreen()->navigationItem()->rightBarButtonItem());
    ASSERT_TRUE(facebook()->facebook());

    // Signing out closes the active session, removes its cached token and takes the right bar
    // button away.
    facebook()->logoutSharer(nullptr);
    EXPECT_FALSE(SNSession::activeSession()->isOpen());
    EXPECT_EQ(SNSessionTokenCachingStrategy::defaultInstance()->fetchSNAccessTokenData(), nullptr);
    EXPECT_FALSE(sharerScreen()->navigationItem()->rightBarButtonItem());
    EXPECT_TRUE(shownAlerts().empty()) << "signing out is no failure";
}

TEST_F(SYFacebookTest, ThePhotoPostViewsLayoutByDevice) {
    struct Row {
        const char* name;
        UIUserInterfaceIdiom idiom;
        CGRect thumbnail;
        CGRect hint;
        CGRect text;
        bool scrolls;
    };
    // For the 2:1 picture, the thumbnail is 100x50 on a phone and 130x65 on a tablet, and the
    // controls below move down with it. On a phone the view scrolls over a content height of 380;
    // on a tablet it does not scroll and keeps the frame's height of 400.
    const std::array rows{
        Row{"phone", UIUserInterfaceIdiomPhone, CGRectMake(10, 30, 100, 50), CGRectMake(5, 85, 320, 20),
            CGRectMake(0, 110, 320, 150), true},
        Row{"tablet", UIUserInterfaceIdiomPad, CGRectMake(10, 50, 130, 65), CGRectMake(5, 135, 320, 20),
            CGRectMake(0, 165, 320, 150), false},
    };
    auto item = SYItem::itemWithShareImage(testPicture(1000, 500));
    item->setDescription("Flowers");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The idiom is read when each view is built, so every row gets a fresh view.
        UIDevice::currentDevice()->setUserInterfaceIdiom(row.idiom);
        auto view = SYFacebookImageSharingView::create(item, nullptr);
        // A newly created view starts at 320x300, and setupSubViewsInFrame then lays it out for
        // the given frame.
        EXPECT_EQ(view->frame(), CGRectMake(0, 0, 320, 300));
        view->setupSubViewsInFrame(CGRectMake(0, 0, 320, 400));
        EXPECT_EQ(view->publishButton()->frame(), CGRectMake(235, 30, 80, 30));
        EXPECT_EQ(view->publishButton()->currentTitle(), "Publish");
        EXPECT_EQ(view->titleLabel()->text(), "Post to Your Wall");
        EXPECT_EQ(view->thumbnailView()->frame(), row.thumbnail);
        EXPECT_EQ(view->hintLabel()->frame(), row.hint);
        EXPECT_EQ(view->messageTextView()->frame(), row.text);
        EXPECT_EQ(view->messageTextView()->text(), "Flowers");
        EXPECT_EQ(view->isScrollEnabled(), row.scrolls);
        EXPECT_EQ(view->contentSize(), row.scrolls ? CGSizeMake(320, 380) : CGSizeMake(320, 400));
    }
    // A picture without height still lays out.
    auto flat = SYFacebookImageSharingView::create(SYItem::itemWithShareImage(nullptr), nullptr);
    flat->setupSubViewsInFrame(CGRectMake(0, 0, 320, 400));
    EXPECT_EQ(flat->thumbnailView()->frame().size.width, 65);

    // Without its facade the view reports a failure instead of posting.
    struct Recorder : SYFacebookViewDelegate {
        void didFinishFacebookView(SYFacebookImageSharingView&) override { outcomes.push_back("finish"); }
        void didFailFacebookView(SYFacebookImageSharingView&, const std::shared_ptr<NSError>&) override {
            outcomes.push_back("fail");
        }
        std::vector<std::string> outcomes;
    };
    auto recorder = std::make_shared<Recorder>();
    flat->setFbViewdelegate(recorder);
    // The second tap adds nothing: a view without a facade reports one failure and then ignores
    // further taps.
    flat->publishButtonClicked();
    flat->publishButtonClicked();
    EXPECT_EQ(recorder->outcomes, std::vector<std::string>{"fail"}) << "one post per view";
    EXPECT_EQ(SYNetworkActivity::count(), 0);
}
