/*
 * Checks SNLoginView against a fake graph server, whose "/me" route returns a fixed user and whose
 * batch route answers the first request of a new login. The tests cover the caption and the
 * delegate notices with and without a session, the silent opening of a cached token, logging out
 * through the action sheet, and logging in with read or publish permissions. They also check that
 * the view follows the active session, the layout and button image sizes, and they write
 * screenshots of the view logged out, logged in and at double resolution.
 */
#include <gtest/gtest.h>

#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "social/SNAccessTokenData.h"
#include "social/SNGraphObject.h"
#include "social/SNLoginView.h"
#include "social/SNLoginViewButtonPNG.h"
#include "social/SNLoginViewButtonPressedPNG.h"
#include "social/SNSession.h"
#include "social/SNSessionAppEventsState.h"
#include "social/SNSessionTokenCachingStrategy.h"
#include "social/SNUtility.h"
#include "tests/social/SocialScreenTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Records every delegate call; a fetched user is stored as its name, or as empty text when the
// user is null.
class RecordingDelegate : public SNLoginViewDelegate {
public:
    void loginViewShowingLoggedInUser(SNLoginView&) override { ++loggedIn; }
    void loginViewShowingLoggedOutUser(SNLoginView&) override { ++loggedOut; }
    void loginViewFetchedUserInfo(SNLoginView&, const std::shared_ptr<SNGraphObject>& user) override {
        users.push_back(user ? user->objectForKey("name").stringValue() : "");
    }
    void loginViewHandleError(SNLoginView&, const std::shared_ptr<NSError>& error) override { errors.push_back(error); }

    int loggedIn = 0;
    int loggedOut = 0;
    std::vector<std::string> users;
    std::vector<std::shared_ptr<NSError>> errors;
};

// Gathers login-view usage events from both the in-flight and the accumulated lists, so an event
// counts whether or not it has been sent yet. The lists are read while holding the state's lock.
std::vector<Value> usageEvents(const std::shared_ptr<SNSession>& session) {
    std::vector<Value> found;
    auto state = session->appEventsState();
    std::lock_guard<std::recursive_mutex> lock(state->lock());
    for (const Value* list : {&state->inFlightEvents(), &state->accumulatedEvents()})
        for (const auto& entry : *list->ifArray())
            if (entry["event"]["_eventName"].stringValue() == SNLoginView::kUsageEventName) found.push_back(entry["event"]);
    return found;
}

}  // namespace

class SNLoginViewTest : public SocialScreenTest {
protected:
    void SetUp() override {
        SocialScreenTest::SetUp();
        server_.http().reply("/me", FakeGraphServer::json(R"({"id":"42","name":"Ann Example"})"));
        // A new login's first request travels in a batch with the permission refresh.
        server_.http().route("/", [](const RecordedRequest& request) {
            auto batch = SNUtility::simpleJSONDecode(FakeGraphServer::formValue(request, "batch"));
            std::string replies = "[";
            for (std::size_t i = 0; batch && i < batch->count(); ++i) {
                const std::string url = (*batch)[i]["relative_url"].stringValue();
                const bool me = url == "me" || url.rfind("me?", 0) == 0;
                replies += std::string(i ? "," : "") + "{\"code\":200,\"body\":" +
                           (me ? R"("{\"id\":\"42\",\"name\":\"Ann Example\"}")" : R"("{\"data\":[]}")") + "}";
            }
            return FakeGraphServer::json(replies + "]");
        });
    }

    // Stores a token "CACHED" with no permissions in the default caching strategy, so a view
    // created afterwards can open the active session from it without a login.
    static void cacheToken() {
        SNSessionTokenCachingStrategy::defaultInstance()->cacheSNAccessTokenData(*SNAccessTokenData::createTokenFromString(
            std::string("CACHED"), std::vector<std::string>{}, std::nullopt, SNSessionLoginTypeWebView, std::nullopt));
    }

    // A window showing the view on a plain screen.
    void show(const std::shared_ptr<SNLoginView>& view) {
        auto root = std::make_shared<UIViewController>();
        showInWindow(root);
        root->view()->addSubview(view);
    }

    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

TEST_F(SNLoginViewTest, WithoutATokenItOffersToLogInAndSaysSoOnce) {
    auto view = SNLoginView::create();
    EXPECT_EQ(view->label()->text(), "Log in with Facebook");
    EXPECT_FALSE(SNSession::activeSession()->isOpen());
    EXPECT_EQ(view->session(), SNSession::activeSession());
    EXPECT_EQ(view->loginBehavior(), SNSessionLoginBehaviorUseSystemAccountIfPresent);
    view->setDelegate(delegate_);
    EXPECT_EQ(delegate_->loggedOut, 0);  // told a moment later
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->loggedOut == 1; }));
    // The same delegate again schedules nothing, and an unchanged state tells nothing.
    view->setDelegate(delegate_);
    // The login state has not changed, so this call must add no further notice.
    view->informDelegate(false);
    spinMainRunLoopUntil([] { return false; }, 0.05);
    EXPECT_EQ(delegate_->loggedOut, 1);
    EXPECT_EQ(delegate_->loggedIn, 0);
}

TEST_F(SNLoginViewTest, ACachedTokenOpensTheSessionSilentlyAndFetchesTheUser) {
    cacheToken();
    auto view = SNLoginView::create();
    view->setDelegate(delegate_);
    ASSERT_TRUE(SNSession::activeSessionIfOpen());
    EXPECT_EQ(SNSession::activeSession()->accessToken(), std::optional<std::string>("CACHED"));
    EXPECT_EQ(view->label()->text(), "Log out");
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return view->user() && delegate_->loggedIn == 1; }));
    EXPECT_EQ(view->user()->objectForKey("name"), Value("Ann Example"));
    // The user has been fetched, so the view no longer holds a pending request.
    EXPECT_FALSE(view->request());
    EXPECT_EQ(delegate_->loggedOut, 0);
}

TEST_F(SNLoginViewTest, LoggingOutThroughTheActionSheetClearsTheToken) {
    auto session = openSession();
    auto view = SNLoginView::create();
    view->setDelegate(delegate_);
    show(view);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return view->user() != nullptr && delegate_->loggedIn == 1; }));
    EXPECT_EQ(view->label()->text(), "Log out");

    // While logged in, pressing the button shows the log-out sheet and records one usage event
    // with logging_in set to false.
    view->buttonPressed();
    auto sheet = view->actionSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "Logged in as Ann Example");
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex()), "Log out");
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "Cancel");
    ASSERT_EQ(usageEvents(session).size(), 1u);
    EXPECT_EQ(usageEvents(session)[0]["logging_in"], Value(false));

    // Cancel changes nothing.
    sheet->clickButtonAtIndex(sheet->cancelButtonIndex());
    // This waits at most one second for the sheet to close, and the result is not checked.
    spinMainRunLoopUntil([&] { return !sheet->isVisible(); }, 1);
    EXPECT_TRUE(session->isOpen());

    view->buttonPressed();
    sheet = view->actionSheet();
    ASSERT_EQ(sheet->destructiveButtonIndex(), 0);
    sheet->clickButtonAtIndex(0);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return session->state() == SNSessionStateClosed; }));
    EXPECT_FALSE(SNSessionTokenCachingStrategy::isValidTokenInformation(
        SNSessionTokenCachingStrategy::defaultInstance()->fetchTokenInformation()));
    EXPECT_EQ(view->label()->text(), "Log in with Facebook");
    EXPECT_FALSE(view->user());
    EXPECT_EQ(delegate_->loggedOut, 1);
}

TEST_F(SNLoginViewTest, WithoutAUserNameTheSheetSaysHowTheUserLoggedIn) {
    // "/me" now fails with status 500, so the view has no user name and the sheet title falls back
    // to this wording.
    server_.http().reply("/me", FakeGraphServer::json("{}", 500));
    openSession();
    auto view = SNLoginView::create();
    show(view);
    view->buttonPressed();
    ASSERT_TRUE(view->actionSheet());
    EXPECT_EQ(view->actionSheet()->title(), "Logged in using Facebook");
}

TEST_F(SNLoginViewTest, PressingWhileLoggedOutOpensANewActiveSessionWithTheReadPermissions) {
    auto view = SNLoginView::initWithReadPermissions(std::vector<std::string>{"email"});
    view->setDelegate(delegate_);
    auto before = SNSession::activeSession();
    view->buttonPressed();
    auto active = SNSession::activeSession();
    EXPECT_NE(active, before);
    // Pressing while logged out makes a new active session carrying only the permissions the view
    // was created with.
    EXPECT_EQ(active->initializedPermissions(), (SNPermissions{{"email"}}));
    // No strategy can log in on this machine without a browser or dialog: the failure reaches the delegate.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !delegate_->errors.empty(); }));
    EXPECT_EQ(active->state(), SNSessionStateClosedLoginFailed);
    EXPECT_EQ(view->session(), active);
    EXPECT_EQ(view->label()->text(), "Log in with Facebook");
}

TEST_F(SNLoginViewTest, PublishPermissionsWithoutAnAudienceAreReportedNotRaised) {
    // Publish permissions with audience 0 are refused, and the error reaches the delegate instead
    // of being thrown.
    auto view = SNLoginView::initWithPublishPermissions(std::vector<std::string>{"publish_actions"}, 0);
    view->setDelegate(delegate_);
    EXPECT_NO_THROW(view->buttonPressed());
    ASSERT_EQ(delegate_->errors.size(), 1u);
    EXPECT_NE(delegate_->errors[0]->localizedDescription().find("without specifying an audience"), std::string::npos);
}

TEST_F(SNLoginViewTest, ABackgroundSessionIsReplacedByTheActiveOneOnPress) {
    auto view = SNLoginView::create();
    auto session = openSession();  // a new active session the view follows through the notification
    EXPECT_EQ(view->session(), session);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return view->label()->text() == "Log out"; }));
    // After unwiring, the press takes up the active session again and shows no sheet.
    view->unwireViewForSession();
    view->buttonPressed();
    EXPECT_EQ(view->session(), session);
    EXPECT_FALSE(view->actionSheet());
}

TEST_F(SNLoginViewTest, TheCaptionIsCentredRightOfTheLogo) {
    auto narrow = SNLoginView::create(CGRectMake(5, 6, 10, 10));
    const CGSize minimum = SNLoginView::minimumSize();
    EXPECT_EQ(minimum.height, 46);
    EXPECT_GT(minimum.width, 46 + 12 + 16);
    // A frame narrower than the minimum is widened to the minimum size, and its height is always
    // set to 46.
    EXPECT_EQ(narrow->frame(), CGRectMake(5, 6, minimum.width, 46));
    EXPECT_EQ(narrow->sizeThatFits(CGSizeMake(1000, 1000)), minimum);

    auto wide = SNLoginView::create(CGRectMake(0, 0, 400, 10));
    EXPECT_EQ(wide->frame(), CGRectMake(0, 0, 400, 46));
    EXPECT_EQ(wide->button()->frame(), CGRectMake(0, 0, 400, 46));
    // On a 400-point-wide view the button fills the frame and the centred caption starts at x 33
    // and is 350 points wide, one point above the top.
    EXPECT_EQ(wide->label()->frame(), CGRectMake(33, -1, 350, 46));
    EXPECT_EQ(wide->label()->textAlignment(), NSTextAlignmentCenter);
    EXPECT_EQ(wide->intrinsicContentSize(), CGSizeMake(400, 46));
}

TEST_F(SNLoginViewTest, TheButtonPicturesAreTheStatedSizes) {
    for (const auto& image : {SNLoginViewButtonPNG::image(), SNLoginViewButtonPressedPNG::image()}) {
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), CGSizeMake(46, 46));
    }
    UIGraphicsSetMainScreenScale(2);
    auto retina = SNLoginViewButtonPNG::image();
    // At scale 2 the button image still measures 46 points, which means 92×92 pixels.
    EXPECT_EQ(retina->size(), CGSizeMake(46, 46));
    EXPECT_EQ(retina->scale(), 2);
}

TEST_F(SNLoginViewTest, ScreenshotsOfTheLoginViewLoggedOutAndIn) {
    auto view = SNLoginView::create(CGRectMake(234, 480, 300, 46));
    show(view);
    window_->layoutIfNeeded();
    EXPECT_TRUE(HeadlessHost::writeScreenshot(socialScreenshotFolder() + "/login-view-logged-out.png", 1));
    openSession();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return view->label()->text() == "Log out" && view->user(); }));
    window_->layoutIfNeeded();
    EXPECT_TRUE(HeadlessHost::writeScreenshot(socialScreenshotFolder() + "/login-view-logged-in.png", 1));
    // On a retina screen the tile comes from its double-resolution picture.
    UIGraphicsSetMainScreenScale(2);
    auto retina = SNLoginView::create(CGRectMake(234, 560, 300, 46));
    window_->rootViewController()->view()->addSubview(retina);
    window_->layoutIfNeeded();
    EXPECT_TRUE(HeadlessHost::writeScreenshot(socialScreenshotFolder() + "/login-view-logged-in@2x.png", 2));
}
