#include "app/QDAppDelegate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "analytics/MTMetrics.h"
#include "app/QDHeadlessRuns.h"
#include "common/QDCategories.h"
#include "common/QDConfiguration.h"
#include "common/QDEncrypter.h"
#include "common/QDQuindaraAPIClient.h"
#include "common/QDUserCategories.h"
#include "common/QDUserTags.h"
#include "crash/Crashwatch.h"
#include "networking/http/NKNetworkActivityIndicatorManager.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/security/SecKeychainBackend.h"
#include "platform/security/SecMemoryKeychainBackend.h"
#include "platform/ui/NSFoundationVersion.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UITextAttributes.h"
#include "platform/ui/UIWindow.h"
#include "screens/QDCardGridViewController.h"
#include "screens/QDWebController.h"
#include "sharing/SharelySDK.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/analytics/RecordingTracker.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "widgets/rating_prompt/RatingPrompt.h"

namespace {

// The application of this test program, launched once against the demo site
// with a bundle assembled as `make run` does. Like a real application it lives until
// the process ends (its services' threads still run then), so it is never
// destroyed. After the last test the requests it started are let finish
// before the process ends (its exit tears down what they use), and its
// home folder is removed.
class LaunchedApplication {
public:
    // The first call launches the application and the object is never deleted, so whichever test
    // runs first pays for the launch and the later tests see the state the earlier ones left.
    static LaunchedApplication& shared() {
        if (!launched) launched = new LaunchedApplication;
        return *launched;
    }
    // Stays null until shared() is first called; the tear-down and the end listener both check it,
    // so a run that launched nothing neither waits nor forces an exit.
    static LaunchedApplication* launched;

    std::shared_ptr<QDAppDelegate> delegate;
    std::string bundlePath;

private:
    LaunchedApplication() {
        const std::string site = RunningDemoSite::shared().site().siteUrl();
        // Drops the site URL's last character: a URL ending in a slash becomes its bare origin,
        // which is what the analytics and crash endpoints are given.
        const std::string loopback = site.substr(0, site.size() - 1);
        // Nothing leaves the machine: reports and hits go to the demo site.
        setenv("QUINDARA_ANALYTICS_URL", loopback.c_str(), 1);
        setenv("CrashwatchAPIEndpoint", loopback.c_str(), 1);
        setenv("CrashReporting", "0", 1);
        setenv("CrashSubmission", "0", 1);
        // home_ is a member, so its folder already exists here even though it is declared after
        // the constructor; every variable is set before launch() reads them.
        setenv("QUINDARA_HOME", home_.path().c_str(), 1);
        bundlePath = home_.path() + "/bundle";
        assembleBundle(bundlePath);
        setenv("QUINDARA_BUNDLE", bundlePath.c_str(), 1);
        // Resetting the cached main bundle after QUINDARA_BUNDLE changes makes the next lookup
        // open the folder just assembled instead of any bundle cached earlier in the process.
        NSBundle::resetMainBundleForTesting();
        // The keychain backend is replaced before launch, so anything the delegate keeps or reads
        // during launch goes to this backend.
        SecKeychainSetBackend(std::make_shared<SecMemoryKeychainBackend>());

        // The delegate is kept here so tests can call its methods and compare it with what other
        // singletons hold, as the rating prompt check does.
        delegate = std::make_shared<QDAppDelegate>();
        UIApplication::sharedApplication()->launch(delegate);
    }

public:

    struct Folder {
        // mkdtemp replaces the trailing XXXXXX in place in the string's own buffer, so pattern
        // holds the real folder name afterwards. A failure throws out of the application's
        // construction.
        Folder() {
            std::string pattern = (std::filesystem::temp_directory_path() / "quindara-app-home-XXXXXX").string();
            if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
            path_ = pattern;
        }
        const std::string& path() const { return path_; }
        std::string path_;
    } home_;
};

LaunchedApplication* LaunchedApplication::launched = nullptr;

class SettleLaunchedApplication final : public ::testing::Environment {
public:
    void TearDown() override {
        if (!LaunchedApplication::launched) return;
        // Lets requests the application started finish before _Exit tears down what they use. The
        // wait gives up after its limit and the folder is removed anyway, with errors swallowed
        // into the error_code.
        spinMainRunLoopUntil([] { return !interfaceLoading(); }, 20);
        std::error_code ignored;
        std::filesystem::remove_all(LaunchedApplication::launched->home_.path(), ignored);
    }
};
// Registering at namespace scope hands the environment to gtest, which runs its TearDown after all
// tests and before OnTestProgramEnd.
const auto* const settleLaunchedApplication = ::testing::AddGlobalTestEnvironment(new SettleLaunchedApplication);

// A launched application ends when the process is ended, never by running
// the process's static destructors under its services' threads: once the
// results are out, the program ends at once with their verdict.
class EndLikeAnApplication final : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramEnd(const ::testing::UnitTest& unitTest) override {
        if (!LaunchedApplication::launched) return;
        // _Exit flushes no stdio buffers, so both streams are flushed first or the last results
        // could be lost.
        std::fflush(stdout);
        std::fflush(stderr);
        // Exits with 1 if any test failed, so the status a runner sees matches the verdict gtest
        // would have returned.
        std::_Exit(unitTest.Passed() ? 0 : 1);
    }
};
// Runs during static initialization, so the listener is appended before main starts the tests; the
// bool exists only to run the lambda.
const bool endLikeAnApplication = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndLikeAnApplication);
    return true;
}();

std::string setting(const std::string& name) {
    // A setting that is missing or not text yields an empty string, so an equality against it can
    // pass with both sides empty; some tests also assert the setting is non-empty for that reason.
    const std::string* text = QDConfiguration::sharedConfiguration()->configValueForName(name).ifText();
    return text ? *text : "";
}

// Installs a recording tracker as the default one for the test's length.
class RecordedEvents {
public:
    // previous_ is captured before the swap and restored by the destructor, so events outside the
    // test's scope never reach this recording.
    RecordedEvents() : previous_(MTMetrics::sharedInstance()->defaultTracker()) {
        MTMetrics::sharedInstance()->setDefaultTracker(tracker_);
    }
    ~RecordedEvents() { MTMetrics::sharedInstance()->setDefaultTracker(previous_); }
    std::vector<TrackedEvent> events() const { return tracker_->events(); }

private:
    std::shared_ptr<MTTracker> previous_;
    std::shared_ptr<RecordingTracker> tracker_ = std::make_shared<RecordingTracker>();
};

}  // namespace

TEST(QDAppDelegate, LaunchStartsEveryServiceFromTheBundleSettings) {
    auto& launched = LaunchedApplication::shared();
    auto application = UIApplication::sharedApplication();

    EXPECT_TRUE(NKNetworkActivityIndicatorManager::sharedManager()->isEnabled());
    EXPECT_EQ(application->statusBarStyle(), UIStatusBarStyleLightContent) << "the newer system by default";
    EXPECT_FALSE(application->isStatusBarHidden());
    EXPECT_TRUE(Crashwatch::sharedInstance()->isStarted());

    EXPECT_EQ(SharelySDK::twitterViaText(), setting("siteName"));
    EXPECT_EQ(SharelySDK::sharelyUserName(), "quindara");
    EXPECT_EQ(SharelySDK::facebookAuthenticationMode(), 1);
    EXPECT_EQ(SharelySDK::facebookAPIKey(), setting("facebookAppId"));
    EXPECT_EQ(SharelySDK::twitterAuthenticationMode(), 1);
    EXPECT_EQ(SharelySDK::twitterConsumerKey(), setting("twitterConsumerKey"));
    EXPECT_EQ(SharelySDK::twitterConsumerSecret(), setting("twitterSecret"));
    EXPECT_EQ(SharelySDK::twitterCallBackURL(), setting("twitterCallbackUrl"));
    // Makes sure the secret comparison above was not between two empty texts.
    EXPECT_FALSE(setting("twitterSecret").empty());

    auto tracker = MTMetrics::sharedInstance()->defaultTracker();
    ASSERT_TRUE(tracker) << "the tracker of the settings' profile id is the default one";
    EXPECT_EQ(tracker->trackingId(), setting("appMetricsProfileId"));

    EXPECT_EQ(QDEncrypter::sharedInstance()->publicKeyPath(), launched.bundlePath + "/public.pem");
    // The encrypter read its key from the assembled bundle's public.pem, so encrypting succeeds.
    EXPECT_TRUE(QDEncrypter::sharedInstance()->encryptString("sealed"));

    const auto attributes = UIBarButtonItem::appearance()->titleTextAttributesForState(UIControlStateNormal);
    // Exactly one attribute is set for the normal state: the font. A point size of 0 leaves the
    // bar's own size.
    ASSERT_EQ(attributes.size(), 1u);
    auto font = attributes.find(UITextAttributeFont)->objectAs<UIFont>();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->fontName(), "Lato-Black");
    EXPECT_EQ(font->pointSize(), 0) << "the bar's usual size";

    EXPECT_EQ(QDQuindaraAPIClient::sharedClient()->baseURL()->absoluteString(), setting("apiEndpoint"));

    auto window = launched.delegate->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isKeyWindow());
    // The window covers the whole screen, is key, and hosts the card grid as its root.
    EXPECT_EQ(window->bounds().size, UIScreen::mainScreen()->bounds().size);
    EXPECT_TRUE(std::dynamic_pointer_cast<QDCardGridViewController>(window->rootViewController()));
    EXPECT_TRUE(window->backgroundColor() && window->backgroundColor()->isEqual(*UIColor::whiteColor()));

    EXPECT_EQ(RatingPrompt::sharedInstance()->delegate(), launched.delegate);
}

// Launch made the stores and their first loads reached the site, after the
// API client (made from the settings before them) existed.
TEST(QDAppDelegate, LaunchWarmsTheCategoryAndTagStoresThroughTheSite) {
    LaunchedApplication::shared();
    EXPECT_TRUE(QDCategories::sharedInstance());
    EXPECT_TRUE(QDUserCategories::sharedInstance());
    EXPECT_TRUE(QDUserTags::sharedInstance());
    // Polls the demo site's request log until it mentions categories; a plain substring match, so
    // any logged request containing that word counts.
    const bool categoriesAsked = spinMainRunLoopUntil(
        [] {
            auto reply = RunningDemoSite::shared().getSite("/_demo/requests");
            return reply && reply->body.find("categories") != std::string::npos;
        },
        10);
    EXPECT_TRUE(categoriesAsked);
}

TEST(QDAppDelegate, StatusBarStyleFollowsTheFoundationVersion) {
    const struct {
        double version;
        long style;
    } rows[]{{993.0, 2}, {993.9, 2}, {992.0, 2}, {994.0, 1}, {1047.25, 1}, {1047.0, 1}};
    for (const auto& row : rows)
        EXPECT_EQ(QDAppDelegate::statusBarStyleForFoundationVersion(row.version), row.style) << row.version;
}

TEST(QDAppDelegate, TrackEventRelaysTheActionAsOneEventOfCategoryEvents) {
    LaunchedApplication::shared();
    RecordedEvents recorded;
    NSNotificationCenter::defaultCenter()->postNotificationName("TrackEvent", nullptr, Value("Login"));
    // A notification whose object value is null records nothing, so only the Login post makes an
    // event.
    NSNotificationCenter::defaultCenter()->postNotificationName("TrackEvent", nullptr, Value());
    ASSERT_EQ(recorded.events().size(), 1u) << "a notification without a text is no event";
    const TrackedEvent event = recorded.events()[0];
    EXPECT_EQ(event.category, "events");
    EXPECT_EQ(event.action, "Login");
    // The relayed event carries no label and a null value, only category and action.
    EXPECT_EQ(event.label, std::nullopt);
    EXPECT_TRUE(event.value.isNull());
}

TEST(QDAppDelegate, RatingPromptDecisionsBecomeRatingPromptEvents) {
    auto& launched = LaunchedApplication::shared();
    RecordedEvents recorded;
    auto& prompt = *RatingPrompt::sharedInstance();
    // The four callbacks are called in this order, and the recorded actions must come back in the
    // same order.
    launched.delegate->ratingPromptDidDisplayAlert(prompt);
    launched.delegate->ratingPromptDidDeclineToRate(prompt);
    launched.delegate->ratingPromptDidOptToRate(prompt);
    launched.delegate->ratingPromptDidOptToRemindLater(prompt);
    std::vector<std::string> actions;
    for (const auto& event : recorded.events()) {
        EXPECT_EQ(event.category, "ratingPrompt");
        EXPECT_EQ(event.label, std::nullopt);
        actions.push_back(event.action);
    }
    EXPECT_EQ(actions, (std::vector<std::string>{"displayAlert", "declined", "rated", "remindLater"}));
}

TEST(QDAppDelegate, ReferrerFollowsTheDeviceIdiom) {
    auto& launched = LaunchedApplication::shared();
    auto device = UIDevice::currentDevice();
    const auto idiom = device->userInterfaceIdiom();
    const struct {
        UIUserInterfaceIdiom idiom;
        const char* settingName;
    } rows[]{
        {UIUserInterfaceIdiomPad, "padReferer"},
        {UIUserInterfaceIdiomPhone, "phoneReferer"},
        {static_cast<UIUserInterfaceIdiom>(5), "siteUrl"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.settingName);
        device->setUserInterfaceIdiom(row.idiom);
        ASSERT_FALSE(setting(row.settingName).empty());
        EXPECT_EQ(launched.delegate->referrerUrl(), setting(row.settingName) + "/");
    }
    // The device is shared by every test, so the idiom in effect before the loop is put back.
    device->setUserInterfaceIdiom(idiom);
}

// A bundle whose information file names no social-network application id:
// a URL opening the application is declined, and the application goes on.
TEST(QDAppDelegate, OpenURLWithoutASocialNetworkIdIsDeclinedNotACrash) {
    auto& launched = LaunchedApplication::shared();
    const std::string bare = launched.bundlePath + "-without-social-id";
    // Only Info.plist is copied from the source tree, giving a bundle without the assembled
    // settings.
    std::filesystem::create_directories(bare);
    std::filesystem::copy_file(std::filesystem::path(QUINDARA_APP_SOURCE) / "Info.plist", bare + "/Info.plist",
                               std::filesystem::copy_options::overwrite_existing);
    // Resets the bundle, social settings and session caches so that each re-reads the bundle now
    // named. It is called again at the end so later tests see the assembled bundle.
    auto useBundle = [](const std::string& path) {
        setenv("QUINDARA_BUNDLE", path.c_str(), 1);
        NSBundle::resetMainBundleForTesting();
        SNSettings::resetForTesting();
        SNSession::resetForTesting();
    };
    useBundle(bare);
    auto application = UIApplication::sharedApplication();
    // A URL with a social-network callback scheme; with no id in the bundle the delegate declines
    // it instead of handling it.
    auto url = NSURL::URLWithString("fb000000000000000://authorize#access_token=x&expires_in=3600");
    ASSERT_TRUE(url);
    EXPECT_FALSE(launched.delegate->applicationOpenURL(*application, url, "desktop", Value()));
    // A null URL is declined as well.
    EXPECT_FALSE(launched.delegate->applicationOpenURL(*application, nullptr, "desktop", Value()));
    launched.delegate->applicationDidBecomeActive(*application);
    // Becoming active with the bare bundle opens no social session.
    EXPECT_FALSE(SNSession::activeSessionIfExists());
    useBundle(launched.bundlePath);
}

// "OpenInEmbeddedWebView": one browser at a time over the grid, its first
// request carrying the referrer; the browser's "done" closes it, and only
// then may the next one come.
TEST(QDAppDelegate, OpenInEmbeddedWebViewPresentsOneBrowserAtATimeWithTheReferer) {
    auto& launched = LaunchedApplication::shared();
    auto root = launched.delegate->window()->rootViewController();
    ASSERT_TRUE(root);
    // Waits for any controller an earlier test presented to be gone, so the browser checks start
    // from the bare grid.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !root->presentedViewController(); }, 10));
    RecordedEvents recorded;
    const std::string site = setting("siteUrl");
    auto center = NSNotificationCenter::defaultCenter();
    auto shownBrowser = [&] { return std::dynamic_pointer_cast<QDWebController>(root->presentedViewController()); };
    auto close = [&] {
        auto browser = shownBrowser();
        ASSERT_TRUE(browser);
        browser->doneButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return !launched.delegate->isBrowserShown(); }, 10));
        EXPECT_FALSE(root->presentedViewController());
    };
    httplib::Client client("127.0.0.1", RunningDemoSite::shared().port());
    // Clears the site's request log so the search below finds only this test's page request.
    client.Delete("/_demo/requests");

    center->postNotificationName("OpenInEmbeddedWebView", NSURL::URLWithString(site + "/posts/3/"));
    EXPECT_TRUE(launched.delegate->isBrowserShown());
    auto first = shownBrowser();
    ASSERT_TRUE(first);
    // A second request while one is shown is dropped, not queued.
    center->postNotificationName("OpenInEmbeddedWebView", nullptr, Value(site + "/faqs"));
    EXPECT_EQ(shownBrowser(), first);
    // Only the shown page was recorded; the dropped request adds no event.
    ASSERT_EQ(recorded.events().size(), 1u);
    EXPECT_EQ(recorded.events()[0].category, "events");
    EXPECT_EQ(recorded.events()[0].action, "openInEmbeddedWebView");
    EXPECT_EQ(recorded.events()[0].label, site + "/posts/3/");

    // The site saw the page asked for with the pad's referrer.
    nlohmann::json pageRequest;
    ASSERT_TRUE(spinMainRunLoopUntil(
        [&] {
            auto reply = client.Get("/_demo/requests");
            if (!reply) return false;
            // Parsing without exceptions yields a discarded value on a bad body instead of
            // throwing. The last matching request wins.
            for (const auto& request : nlohmann::json::parse(reply->body, nullptr, false))
                if (request.value("target", "") == "/posts/3/") pageRequest = request;
            return !pageRequest.is_null();
        },
        10));
    // The expected referrer is the pad one, matching the idiom in effect when the browser loads.
    EXPECT_EQ(pageRequest["headers"].value("Referer", ""), setting("padReferer") + "/");
    // The post's own title ("TITLE - SITE") once it has loaded.
    ASSERT_TRUE(
        spinMainRunLoopUntil([&] { return first->titleLabel()->text().find(" - ") != std::string::npos; }, 10));
    close();

    // A text address opens the same way; anything but a web address opens nothing.
    center->postNotificationName("OpenInEmbeddedWebView", nullptr, Value(site + "/faqs"));
    EXPECT_TRUE(shownBrowser());
    close();
    // A number, a null, a file URL and plain text each open no browser.
    for (const Value& other : {Value(5), Value(), Value("file:///etc/passwd"), Value("not a url at all")}) {
        center->postNotificationName("OpenInEmbeddedWebView", nullptr, other);
        EXPECT_FALSE(launched.delegate->isBrowserShown());
        EXPECT_FALSE(root->presentedViewController());
    }
    // Only the two browsers actually shown produced events; the rejected values added none.
    EXPECT_EQ(recorded.events().size(), 2u);
}
