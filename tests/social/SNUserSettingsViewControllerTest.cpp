/*
 * Tests the user settings screen against a fake graph server. Each test shows the screen with a
 * recording delegate attached, then checks its label, button title, profile picture and delegate
 * calls as the session opens or closes. SetUp draws the screen's pictures into a bundle folder,
 * points the bundle environment variable at it and resets the main bundle so the screen finds
 * them. It also makes the fake server answer the profile, batch and picture requests, so the name
 * and picture lookups finish while a test spins the main run loop. Usage events and log lines
 * collected by the base fixture are checked as well.
 */
#include "social/SNUserSettingsViewController.h"

#include <array>
#include <filesystem>
#include <fstream>

#include "platform/foundation/NSBundle.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "social/SNAccessTokenData.h"
#include "social/SNProfilePictureView.h"
#include "social/SNSessionTokenCachingStrategy.h"
#include "social/SNUtility.h"
#include "tests/social/SocialScreenTestSupport.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

// Records each delegate callback as a short string in call order, so tests can compare whole
// sequences such as "will log in" followed by "did log in".
class RecordingSettingsDelegate final : public SNUserSettingsDelegate {
public:
    void loginViewControllerWillAttemptToLogUserIn(SNUserSettingsViewController&) override { calls.push_back("will log in"); }
    void loginViewControllerDidLogUserIn(SNUserSettingsViewController&) override { calls.push_back("did log in"); }
    void loginViewControllerWillLogUserOut(SNUserSettingsViewController&) override { calls.push_back("will log out"); }
    void loginViewControllerDidLogUserOut(SNUserSettingsViewController&) override { calls.push_back("did log out"); }
    void loginViewControllerReceivedError(SNUserSettingsViewController&, const std::shared_ptr<NSError>&) override {
        calls.push_back("error");
    }
    // Tests clear this before the step under test, so earlier callbacks, such as the silent login
    // made while the screen appears, stay out of the comparison.
    std::vector<std::string> calls;
};

// Draws one flat color into a non-opaque image context at scale 1, either over the whole rectangle
// or only inside its inscribed ellipse when rounded is set. It then encodes the image as PNG and
// writes the bytes to path, creating the parent folders first.
void writePNG(const std::string& path, int width, int height, double red, double green, double blue, bool rounded) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), false, 1);
    auto context = UIGraphicsGetCurrentContext();
    context->setRGBFillColor(red, green, blue, 1);
    if (rounded)
        context->fillEllipseInRect(CGRectMake(0, 0, width, height));
    else
        context->fillRect(CGRectMake(0, 0, width, height));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    // The context is ended only after the image has been taken from it, so it does not stay
    // current for later drawing.
    UIGraphicsEndImageContext();
    auto png = UIImagePNGRepresentation(image);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before SetUp renames or uses it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->bytes()), std::streamsize(png->length()));
}

}  // namespace

class SNUserSettingsViewControllerTest : public SocialScreenTest {
protected:
    void SetUp() override {
        // The base SetUp runs first because it provides home_ and server_, which the steps below
        // use.
        SocialScreenTest::SetUp();
        // A bundle beside the program with the screen's pictures.
        const std::string bundle = home_->path() + "/bundle";
        // The pictures go inside the screen's own resource bundle within the main bundle folder.
        const std::string images = bundle + "/SNUserSettingsViewResources.bundle/images/";
        writePNG(images + "facebook-logo.png", 160, 40, 1, 1, 1, false);
        writePNG(images + "silver-button-normal.png", 280, 44, 0.85, 0.87, 0.9, false);
        writePNG(images + "silver-button-pressed.png", 280, 44, 0.7, 0.72, 0.76, false);
        writePNG(images + "loginBackgroundIPadPortrait.png", 8, 8, 0.23, 0.35, 0.6, false);
        // The iPad portrait background is drawn as a PNG and then renamed to the .jpg name that
        // backgroundImageName returns. The bytes stay PNG-encoded.
        std::filesystem::rename(images + "loginBackgroundIPadPortrait.png", images + "loginBackgroundIPadPortrait.jpg");
        environment_.set("QUINDARA_BUNDLE", bundle.c_str());
        // Forces the next main bundle lookup to read the QUINDARA_BUNDLE value that was just set.
        NSBundle::resetMainBundleForTesting();
        server_.http().reply("/me", FakeGraphServer::json(R"({"id":"42","name":"Ann Example"})"));
        // A new login's first request travels in a batch with the permission refresh.
        server_.http().route("/", [](const RecordedRequest& request) {
            // Reads the "batch" form field as a JSON array. If it does not decode, the loop runs
            // zero times and the reply is "[]".
            auto batch = SNUtility::simpleJSONDecode(FakeGraphServer::formValue(request, "batch"));
            std::string replies = "[";
            for (std::size_t i = 0; batch && i < batch->count(); ++i) {
                const std::string url = (*batch)[i]["relative_url"].stringValue();
                // A prefix test at position 0: "me?fields=id" counts as the profile request, while
                // "men" does not.
                const bool me = url == "me" || url.rfind("me?", 0) == 0;
                // Each body is itself a JSON string, and only items after the first get a leading
                // comma. For a batch of "me" plus one other request the reply is
                // [{"code":200,"body":"{\"id\":\"42\",...}"},{"code":200,"body":"{\"data\":[]}"}].
                replies += std::string(i ? "," : "") + "{\"code\":200,\"body\":" +
                           (me ? R"("{\"id\":\"42\",\"name\":\"Ann Example\"}")" : R"("{\"data\":[]}")") + "}";
            }
            return FakeGraphServer::json(replies + "]");
        });
        // Any request for user 42's picture gets a 64 by 64 image, so the profile picture view can
        // finish loading.
        server_.http().route("/42/picture", [](const RecordedRequest&) { return pngReply(64, 64, 0.9, 0.6, 0.3); });
    }
    void TearDown() override {
        SocialScreenTest::TearDown();
        // Drops the cached main bundle after the base teardown, so a later lookup reads the
        // environment again instead of reusing this fixture's bundle.
        NSBundle::resetMainBundleForTesting();
    }

    // The delegate is attached before the screen is shown, so callbacks made while it appears,
    // such as a silent login from a cached token, are recorded.
    std::shared_ptr<SNUserSettingsViewController> showScreen() {
        auto screen = SNUserSettingsViewController::create();
        screen->setDelegate(delegate_);
        showInWindow(screen);
        return screen;
    }

    // Stores the token "CACHED" in the default caching strategy with no permissions, no expiration
    // date and the web view login type. A screen shown afterwards finds it there.
    static void cacheToken() {
        SNSessionTokenCachingStrategy::defaultInstance()->cacheSNAccessTokenData(*SNAccessTokenData::createTokenFromString(
            std::string("CACHED"), std::vector<std::string>{}, std::nullopt, SNSessionLoginTypeWebView, std::nullopt));
    }

    // Environment variables set through this are restored when the fixture is destroyed.
    ScopedEnvironment environment_;
    // Shared so that showScreen can hand the same recorder to each screen while the test keeps
    // reading its calls.
    std::shared_ptr<RecordingSettingsDelegate> delegate_ = std::make_shared<RecordingSettingsDelegate>();
};

// With no cached token the screen starts logged out. A session opened outside the screen switches
// the texts and the picture at once. The label then changes to the user's name when /me answers,
// and the picture loads for ID 42.
TEST_F(SNUserSettingsViewControllerTest, TheScreenFollowsTheSessionToTheUsersName) {
    auto screen = showScreen();
    EXPECT_EQ(screen->connectedStateLabel()->text(), "Not logged in");
    EXPECT_EQ(screen->loginLogoutButton()->titleForState(UIControlStateNormal), "Log In...");
    EXPECT_TRUE(screen->profilePicture()->isHidden());
    EXPECT_FALSE(screen->attemptingLogin()) << "no cached token: no silent login";
    EXPECT_EQ(screen->doneButton(), nullptr) << "not presented: no Done";

    // openSession belongs to the base fixture, so the screen only observes this login and does not
    // start it.
    openSession();  // opened elsewhere
    EXPECT_EQ(screen->connectedStateLabel()->text(), "Logged in");
    EXPECT_EQ(screen->loginLogoutButton()->titleForState(UIControlStateNormal), "Log Out");
    EXPECT_FALSE(screen->profilePicture()->isHidden());
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return screen->connectedStateLabel()->text() == "Ann Example"; }));
    EXPECT_EQ(screen->profilePicture()->profileID(), std::optional<std::string>("42"));
    // Waiting for both a set image and a cleared connection means the download has finished, not
    // merely started.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return screen->profilePicture()->imageView()->image() != nullptr &&
                                                  !screen->profilePicture()->connection(); }));
    // The login was not this screen's.
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"will log in"}));
}

// A cached token lets the screen open the session while it appears, with no user action, so the
// delegate hears both login callbacks during showScreen. Pressing the button then logs out: the
// session closes, the token cache empties, and the label and me reset.
TEST_F(SNUserSettingsViewControllerTest, ACachedTokenLogsInSilentlyAndTheButtonLogsOut) {
    cacheToken();
    auto screen = showScreen();
    EXPECT_EQ(screen->connectedStateLabel()->text(), "Logged in");
    EXPECT_FALSE(screen->attemptingLogin());
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"will log in", "did log in"}));
    auto session = SNSession::activeSessionIfOpen();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->accessToken(), std::optional<std::string>("CACHED"));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return screen->connectedStateLabel()->text() == "Ann Example"; }));

    delegate_->calls.clear();
    // Sends a touch-up-inside, as a real tap would.
    screen->loginLogoutButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"will log out", "did log out"}));
    EXPECT_EQ(session->state(), SNSessionStateClosed);
    EXPECT_TRUE(SNSessionTokenCachingStrategy::defaultInstance()->fetchTokenInformation().isNull());
    EXPECT_EQ(screen->connectedStateLabel()->text(), "Not logged in");
    EXPECT_EQ(screen->me(), nullptr);

    // Two usage events are expected: one from the view appearing, and one from the button press.
    // The press reports logging_in false because a session was already open.
    ASSERT_EQ(usageEvents_.size(), 2u);
    EXPECT_EQ(usageEvents_[0].name, "fb_user_settings_vc_usage");
    EXPECT_EQ(usageEvents_[0].parameters, Value::dictionary({{"view_will_appear", true}}));
    EXPECT_EQ(usageEvents_[1].parameters, Value::dictionary({{"logging_in", false}}));
}

// Read permissions {email, user_likes} and publish permissions {publish_actions, email} combine
// into three distinct names. The size check of 3 shows that "email" is not asked for twice.
TEST_F(SNUserSettingsViewControllerTest, LoggingInAsksForTheUnionOfReadAndPublishPermissions) {
    auto screen = showScreen();
    screen->setReadPermissions(std::vector<std::string>{"email", "user_likes"});
    screen->setPublishPermissions(std::vector<std::string>{"publish_actions", "email"});
    screen->setDefaultAudience(SNSessionDefaultAudienceFriends);
    delegate_->calls.clear();
    // Called directly rather than through a tap, which exercises the same action method.
    screen->loginLogoutButtonPressed();
    auto session = SNSession::activeSessionIfExists();
    ASSERT_NE(session, nullptr);
    auto asked = session->initializedPermissions().value_or(std::vector<std::string>{});
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()),
              (std::set<std::string>{"email", "publish_actions", "user_likes"}));
    EXPECT_EQ(asked.size(), 3u);
    // This press started a login, so the last usage event reports logging_in true.
    EXPECT_EQ(usageEvents_.back().parameters, Value::dictionary({{"logging_in", true}}));
    // No way to log in here: the attempt ends, closed, without a "did log in".
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !screen->attemptingLogin(); }));
    EXPECT_EQ(delegate_->calls.front(), "will log in");
    EXPECT_EQ(std::count(delegate_->calls.begin(), delegate_->calls.end(), "did log in"), 0);
}

// Publish permissions with no default audience set: the press calls the delegate with "will log
// in" and then "error" instead of throwing, and the attempt has already ended when the call
// returns.
TEST_F(SNUserSettingsViewControllerTest, PublishPermissionsWithoutAnAudienceAreReportedNotRaised) {
    auto screen = showScreen();
    screen->setPublishPermissions(std::vector<std::string>{"publish_actions"});
    delegate_->calls.clear();
    EXPECT_NO_THROW(screen->loginLogoutButtonPressed());
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"will log in", "error"}));
    EXPECT_FALSE(screen->attemptingLogin());
}

// Each case pairs a device idiom and an orientation with the expected background name and
// supported orientations mask. The phone cases expect the portrait picture in both portrait
// orientations and the mask 2. The pad cases expect a picture for the given orientation and the
// mask 30.
TEST_F(SNUserSettingsViewControllerTest, TheBackgroundPictureFollowsTheDeviceAndOrientation) {
    struct Case {
        const char* name;
        UIUserInterfaceIdiom idiom;
        UIInterfaceOrientation orientation;
        const char* image;
        unsigned long orientations;
    };
    const std::array cases{
        Case{"phone in portrait", UIUserInterfaceIdiomPhone, UIInterfaceOrientationPortrait,
             "images/loginBackgroundIPhonePortrait.jpg", 2},
        Case{"phone upside down", UIUserInterfaceIdiomPhone, UIInterfaceOrientationPortraitUpsideDown,
             "images/loginBackgroundIPhonePortrait.jpg", 2},
        Case{"pad in landscape", UIUserInterfaceIdiomPad, UIInterfaceOrientationLandscapeLeft,
             "images/loginBackgroundIPadLandscape.jpg", 30},
        Case{"pad in portrait", UIUserInterfaceIdiomPad, UIInterfaceOrientationPortrait,
             "images/loginBackgroundIPadPortrait.jpg", 30},
    };
    // One screen serves every case, so its supportedInterfaceOrientations must reflect the idiom
    // current at each call, not the idiom at creation.
    auto screen = SNUserSettingsViewController::create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIDevice::currentDevice()->setUserInterfaceIdiom(c.idiom);
        // backgroundImageName is static and depends only on the current idiom and the given
        // orientation.
        EXPECT_EQ(SNUserSettingsViewController::backgroundImageName(c.orientation), c.image);
        EXPECT_EQ(screen->supportedInterfaceOrientations(), c.orientations);
    }
    // Leaves the device on the pad idiom once the loop has changed it.
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiomPad);
}

// The bundle folder is pointed at a path that is never created. The screen logs a warning, keeps a
// null bundle, and still shows the same default texts that the bundle case shows.
TEST_F(SNUserSettingsViewControllerTest, WithoutItsResourcesTheScreenWarnsAndUsesItsOwnTexts) {
    environment_.set("QUINDARA_BUNDLE", (home_->path() + "/no-bundle").c_str());
    NSBundle::resetMainBundleForTesting();
    auto screen = showScreen();
    EXPECT_TRUE(log_->mentions("WARNING: SNUserSettingsViewController could not find SNUserSettingsViewResources.bundle"));
    EXPECT_EQ(screen->bundle(), nullptr);
    EXPECT_EQ(screen->connectedStateLabel()->text(), "Not logged in");
    EXPECT_EQ(screen->loginLogoutButton()->titleForState(UIControlStateNormal), "Log In...");
}

// Writes screenshots at scale 1 before and after login. The second is taken only once the name and
// the picture have both arrived. layoutIfNeeded runs before each shot so the frames are current.
TEST_F(SNUserSettingsViewControllerTest, ScreenshotsOfTheSettingsScreenLoggedOutAndIn) {
    auto screen = showScreen();
    screen->view()->layoutIfNeeded();
    EXPECT_TRUE(HeadlessHost::writeScreenshot(socialScreenshotFolder() + "/user-settings-logged-out.png", 1));
    openSession();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return screen->connectedStateLabel()->text() == "Ann Example" &&
                                                  screen->profilePicture()->imageView()->image() &&
                                                  !screen->profilePicture()->connection(); }));
    screen->view()->layoutIfNeeded();
    EXPECT_TRUE(HeadlessHost::writeScreenshot(socialScreenshotFolder() + "/user-settings-logged-in.png", 1));
}
