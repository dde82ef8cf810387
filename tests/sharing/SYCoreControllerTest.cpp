/*
 * Tests the sharing kit's core controller. It checks how sharing-page URLs are built from an item,
 * a service code and the kit's settings, and the default values of those settings. It also checks
 * the presentation style chosen for each device, the catalogue age check that can start an
 * updater, and direct shares through SharelySDK. A direct share returns a status dictionary and
 * then presents either a web page or a native sharer screen. The URL and settings tests run on
 * SharingStoreFixture through core(). The share tests run on SharingUIFixture, which adds a
 * loopback server, a recording delegate, reachability, and helpers that wait, settle the run loop
 * and read the presented menu and alerts. Some tests change process-wide state (the device idiom,
 * the update stamp in user defaults, the shared instance) and put it back or reset it before they
 * end.
 */
#include "sharing/SYCoreController.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIWebView.h"
#include "sharing/SYCacheUpdater.h"
#include "sharing/SYItem.h"
#include "sharing/SYNavigationController.h"
#include "sharing/SYSharerViewController.h"
#include "sharing/SYWebViewController.h"
#include "sharing/SharelySDK.h"
#include "tests/sharing/SharingUIFixture.h"
#include "tests/support/LoadsInFlight.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

using SYCoreControllerURLTest = SharingStoreFixture;

// One row of the URL table: the settings and item fields to apply, the service code and tracking
// flag to pass, and the path with query expected after the base URL. url is optional so that a row
// can build an item with no share URL at all.
struct PageCase {
    const char* name;
    std::optional<std::string> url;
    std::string title;
    std::string description;
    std::string service;
    bool tracking;
    std::string applicationId;
    std::string pubid;
    std::string username;
    std::string expected;
};

}  // namespace

// Each row shows one rule of the builder. The first row keeps the colon but escapes '/', '?', '='
// and '&' in the share URL. The twitter row swaps description for text and adds via. A tracking
// row uses /shared/<code> with no /offer. An application id is appended to pco as ",app-" plus its
// escaped value. A non-empty pubid suppresses username. The last row shows that the service code
// is escaped so it stays one path segment.
TEST_F(SYCoreControllerURLTest, BuildsEveryValueIntoTheSharingPageEncoded) {
    const std::array<PageCase, 8> cases{{
        {"plain forward page", "http://a.example/p?x=1&y=2", "T", "D", "stumbleupon", false, "", "", "",
         "/oexchange/0.8/forward/stumbleupon/offer?url=http:%2F%2Fa.example%2Fp%3Fx%3D1%26y%3D2&title=T&"
         "description=D&pco=ios-0.3.0"},
        {"title escaped, colon and apostrophe kept", "u", "a&b c: it's", "", "digg", false, "", "", "",
         "/oexchange/0.8/forward/digg/offer?url=u&title=a%26b%20c:%20it's&description=&pco=ios-0.3.0"},
        {"twitter gives text and the via account", "u", "T", "D", "twitter", false, "", "", "",
         "/oexchange/0.8/forward/twitter/offer?url=u&title=T&text=D&via=sharely&pco=ios-0.3.0"},
        {"tracking page", "u", "T", "D", "mailto", true, "", "", "",
         "/oexchange/0.8/shared/mailto?url=u&title=T&description=D&pco=ios-0.3.0"},
        {"application id joins pco", "u", "", "", "x", false, "app 1", "", "",
         "/oexchange/0.8/forward/x/offer?url=u&title=&description=&pco=ios-0.3.0,app-app%201"},
        {"publisher id wins over user name", "u", "", "", "x", false, "", "pub&1", "someone",
         "/oexchange/0.8/forward/x/offer?url=u&title=&description=&pco=ios-0.3.0&pubid=pub%261"},
        {"user name when no publisher id", std::nullopt, "", "", "", false, "", "", "a b",
         "/oexchange/0.8/forward//offer?url=&title=&description=&pco=ios-0.3.0&username=a%20b"},
        {"a code from the catalogue never changes the path or query", "u", "", "", "../x?y=1&z", false, "", "", "",
         "/oexchange/0.8/forward/..%2Fx%3Fy%3D1%26z/offer?url=u&title=&description=&pco=ios-0.3.0"},
    }};
    auto kit = core();
    // Set once for all rows; every expected string is compared as this base plus the row's path.
    kit->setSharingServiceBaseURL("https://share.test");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // All three settings are written on every row, empty ones included, so a pubid or username
        // from an earlier row cannot leak into a later one.
        kit->setApplicationId(row.applicationId);
        kit->setSharelyPubid(row.pubid);
        kit->setSharelyUsername(row.username);
        auto item = SYItem::itemWithShareURL(row.url);
        item->setTitle(row.title);
        item->setDescription(row.description);
        // An ASSERT failure here ends the whole test, not just this row, so later rows go
        // unchecked after a null URL.
        auto url = kit->generateURLWithItem(*item, row.service, row.tracking);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), "https://share.test" + row.expected);
    }
}

TEST_F(SYCoreControllerURLTest, SettingsStartWithTheirDefaults) {
    auto kit = core();
    EXPECT_TRUE(kit->shouldDisplayMore());
    EXPECT_TRUE(kit->canUserEdit());
    EXPECT_TRUE(kit->canUserMove());
    EXPECT_FALSE(kit->useFBConnect());
    EXPECT_FALSE(kit->useTwitterOAuth());
    EXPECT_TRUE(kit->shouldAutoRotate());
    EXPECT_EQ(kit->tableCellHeight(), 50.0f);
    EXPECT_EQ(kit->atViaText(), "sharely");
    EXPECT_EQ(kit->transitionStyle(), 2);
    EXPECT_EQ(kit->menuOrientation(), 1);
    EXPECT_EQ(kit->presentationStyle(), 0);
    EXPECT_EQ(kit->sharingServiceBaseURL().rfind("https://", 0), 0u);
    // An item built with no share URL still has empty, non-null text fields and counts as a URL
    // item.
    auto item = SYItem::itemWithShareURL(std::nullopt);
    EXPECT_EQ(item->title(), "");
    EXPECT_EQ(item->description(), "");
    EXPECT_EQ(item->type(), SYItemTypeURL);
}

TEST_F(SYCoreControllerURLTest, PresentationStyleFollowsTheDevice) {
    struct Row {
        const char* name;
        UIUserInterfaceIdiom idiom;
        long asked;
        long stored;
    };
    // On a tablet, the requested styles 2 and 1 are stored unchanged and 3 is stored as 0. On a
    // phone, 2 is also stored as 0.
    const std::array<Row, 4> rows{{{"form sheet on a tablet", UIUserInterfaceIdiomPad, 2, 2},
                                   {"current context on a tablet", UIUserInterfaceIdiomPad, 3, 0},
                                   {"page sheet on a tablet", UIUserInterfaceIdiomPad, 1, 1},
                                   {"form sheet on a phone", UIUserInterfaceIdiomPhone, 2, 0}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UIDevice::currentDevice()->setUserInterfaceIdiom(row.idiom);
        core()->setPresentationStyle(row.asked);
        EXPECT_EQ(core()->presentationStyle(), row.stored);
    }
    // The last row leaves the phone idiom set, so the tablet idiom is put back for the tests that
    // follow.
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiomPad);
}

TEST_F(SYCoreControllerURLTest, EveryAccessChecksTheAgeOfTheCatalogue) {
    // Gives the catalogue a loopback base URL so an updater started by a row has a server to fetch
    // from.
    LoopbackHTTPServer server;
    auto defaults = NSUserDefaults::standardUserDefaults();
    // The first access stamps the date and starts nothing.
    EXPECT_TRUE(defaults->objectForKey(SYDatabaseLastUpdateKey).isNull());
    // Calling updater() is itself the access that checks the stamp. Since no stamp exists yet, it
    // writes one and reports no updater.
    EXPECT_FALSE(core()->updater());
    EXPECT_TRUE(defaults->objectForKey(SYDatabaseLastUpdateKey).isDate());

    struct Row {
        const char* name;
        double stampFromNow;
        bool automatic;
        bool refreshes;
    };
    // A day is 86400 seconds. With a 29-day-old stamp nothing happens, while a 31-day-old stamp
    // starts a refresh. A stamp 31 days in the future also triggers one, and turning automatic
    // refresh off suppresses even the old stamp.
    const std::array<Row, 4> rows{{{"29 days old", -29 * 86400.0, true, false},
                                   {"31 days old", -31 * 86400.0, true, true},
                                   {"31 days ahead", 31 * 86400.0, true, true},
                                   {"31 days old, automatic refresh off", -31 * 86400.0, false, false}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh core, set up under a fresh stamp, then the stamp of the case.
        defaults->setObject(Value(NSDate::now()), SYDatabaseLastUpdateKey);
        // Any updater left by the previous row is cancelled before the shared instance it belongs
        // to is dropped.
        if (auto running = core()->updater()) running->cancelCacheUpdate();
        SYCoreController::resetSharedInstanceForTesting();
        core()->setCatalogueBaseURL(server.URL("/services/v1/"));
        core()->setAutoUpdateEnabled(row.automatic);
        // The case's stamp is written only after the setup, so the single updater() call below is
        // the one access that judges it.
        defaults->setObject(Value(NSDate::dateWithTimeIntervalSinceNow(row.stampFromNow)), SYDatabaseLastUpdateKey);
        EXPECT_EQ(SYCoreController::sharedInstance()->updater() != nullptr, row.refreshes);
    }
    // Cancels a refresh started by the last row so that it does not run on after the test.
    if (auto running = core()->updater()) running->cancelCacheUpdate();
}

// MARK: direct shares

namespace {

class SYCoreControllerShareTest : public SharingUIFixture {
protected:
    std::string forwardPage(const std::string& code) const {
        return "/oexchange/0.8/forward/" + code + "/offer?url=http:%2F%2Fsite.test%2Fpage%2F3&title=Best%20of&"
               "description=&pco=ios-0.3.0";
    }
};

}  // namespace

TEST_F(SYCoreControllerShareTest, AWebServiceOpensItsExactForwardPageAndTellsTheDelegate) {
    // A successful share reports Status "Success" and StatusCode 100, with no Description key.
    const Value result = SharelySDK::shareURL("http://site.test/page/3", "stumbleupon", "Best of", "");
    EXPECT_EQ(result["Status"].stringValue(), "Success");
    EXPECT_EQ(result["StatusCode"].integerValue(), 100);
    EXPECT_TRUE(result["Description"].isNull());

    // The menu is presented asynchronously after shareURL returns, so the test polls for it.
    ASSERT_TRUE(waitFor([&] { return presentedMenu() != nullptr; }));
    auto page = std::dynamic_pointer_cast<SYWebViewController>(presentedMenu()->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), "StumbleUpon");
    EXPECT_EQ(page->serviceURL()->absoluteString(), sharingPage(forwardPage("stumbleupon")));
    // The page's load reaches the server later than the presentation, hence a second wait.
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() > 0; }));
    EXPECT_EQ(server_.requests().front().target, forwardPage("stumbleupon"));
    // The delegate has been told exactly once, with the service code that was used.
    EXPECT_EQ(delegate_->services, std::vector<std::string>{"stumbleupon"});
    EXPECT_TRUE(shownAlerts().empty());

    // The page's Close takes the whole kit screen down.
    presentedMenu()->cancelButtonClicked(nullptr);
    // The close is also asynchronous; presented() becomes null once the kit screen is gone.
    EXPECT_TRUE(waitFor([&] { return presented() == nullptr; }));
}

TEST_F(SYCoreControllerShareTest, ADirectShareAnswersItsStatusAndCode) {
    // Blacklisting tumblr gives the first row its refusal code, 310.
    core()->setBlackListedServices({"tumblr"});
    auto picture = UIImage::imageNamed("SYResources.bundle/images/email.png");
    ASSERT_TRUE(picture);
    struct Row {
        const char* name;
        std::function<Value()> share;
        std::string status;
        std::optional<long> code;
        std::optional<std::string> description;
        std::optional<std::string> alertTitle;
    };
    // Refusals carry codes 310, 402 and 403. An item type the kit does not know (7) returns an
    // error with no code and no description. Every row except the blacklisted one also shows an
    // alert titled "Error".
    const std::vector<Row> rows{
        {"blacklisted service, refused without an alert",
         [] { return SharelySDK::shareURL("http://site.test/", "tumblr", "t", ""); }, "Error", 310,
         "The required service is blacklisted", std::nullopt},
        {"image item without an image", [] { return SharelySDK::shareImage(nullptr, "facebook", "t", ""); }, "Error",
         402, "Missing image data", "Error"},
        {"service without image sharing",
         [&] { return SharelySDK::shareImage(picture, "stumbleupon", "t", ""); }, "Error", 403,
         "This service doesnot support image sharing through Sharely SDK", "Error"},
        {"an item type the kit does not know",
         [] { return SYCoreController::sharedInstance()->shareItem("u", nullptr, 7, "digg", "t", ""); }, "Error",
         std::nullopt, std::nullopt, "Error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Value result = row.share();
        EXPECT_EQ(result["Status"].stringValue(), row.status);
        if (row.code) EXPECT_EQ(result["StatusCode"].integerValue(), *row.code);
        else EXPECT_TRUE(result["StatusCode"].isNull());
        if (row.description) EXPECT_EQ(result["Description"].stringValue(), *row.description);
        else EXPECT_TRUE(result["Description"].isNull());
        // Alerts are shown on a later run loop turn than the one that returned the result.
        settle();
        const auto alerts = shownAlerts();
        if (row.alertTitle) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts.front()->title(), *row.alertTitle);
            // Every alerted refusal shares the same generic message; the specific reason appears
            // only in Description.
            EXPECT_EQ(alerts.front()->message(), "An internal error occured");
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        EXPECT_FALSE(presented());
        // Alerts are dismissed and the loop settled so that the next row starts from an empty
        // alert list.
        dismissAlerts();
        settle();
    }
}

TEST_F(SYCoreControllerShareTest, OfflineAnswers401WithTheNetworkAlert) {
    // With no reachability flags set, the kit treats the network as unreachable.
    reachability_.setFlags(0);
    const Value result = SharelySDK::shareURL("http://site.test/page/3", "stumbleupon", "Best of", "");
    EXPECT_EQ(result["Status"].stringValue(), "Error");
    EXPECT_EQ(result["StatusCode"].integerValue(), 401);
    EXPECT_EQ(result["Description"].stringValue(), "Network error");
    settle();
    const auto alerts = shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front()->title(), "Network error");
    EXPECT_EQ(alerts.front()->message(), "Sharely could not connect to the network. Please check your connection");
    EXPECT_FALSE(presented());
    // The offline refusal comes before any request, so the server never sees one.
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(SYCoreControllerShareTest, ANativeServiceCountsTheShareAndOpensTheNativeScreen) {
    const Value result = SharelySDK::shareURL("http://site.test/page/3", "mailto", "Best of", "");
    EXPECT_EQ(result["StatusCode"].integerValue(), 100);
    // The tracking request and the presentation happen independently, so the test waits for both
    // together.
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() > 0 && presentedMenu() != nullptr; }));
    // A native share is counted through the /shared/<code> path, without /offer, using the same
    // query as the forward page.
    EXPECT_EQ(server_.requests().front().target,
              "/oexchange/0.8/shared/mailto?url=http:%2F%2Fsite.test%2Fpage%2F3&title=Best%20of&description=&"
              "pco=ios-0.3.0");
    auto sharer = std::dynamic_pointer_cast<SYSharerViewController>(presentedMenu()->topViewController());
    ASSERT_TRUE(sharer);
    EXPECT_EQ(sharer->serviceCode(), "mailto");
    EXPECT_EQ(sharer->title(), "Email");
}

TEST_F(SYCoreControllerShareTest, TheNetworksGoToTheWebPageUnlessTheApplicationAsksForTheNativeRoad) {
    struct Row {
        const char* name;
        std::string code;
        bool nativeMode;
        bool native;
    };
    // For twitter and facebook, the native road depends on the matching setting. Mail is native
    // even with both settings off.
    const std::array<Row, 5> rows{{{"twitter, native off", "twitter", false, false},
                                   {"twitter, native on", "twitter", true, true},
                                   {"facebook, native off", "facebook", false, false},
                                   {"facebook, native on", "facebook", true, true},
                                   {"mail always", "mailto", false, true}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both settings get the row's value, so the facebook rows also run with twitter OAuth in
        // the same state.
        core()->setUseTwitterOAuth(row.nativeMode);
        core()->setUseFBConnect(row.nativeMode);
        EXPECT_EQ(SYCoreController::nonOExchangeService(row.code), row.native);
        // For each row, exactly one of the two casts below succeeds: a native code gives a sharer
        // screen and any other code gives a web page.
        auto screen = SYCoreController::shareViewControllerFor(SYItem::itemWithShareURL("u"), row.code);
        EXPECT_EQ(std::dynamic_pointer_cast<SYSharerViewController>(screen) != nullptr, row.native);
        EXPECT_EQ(std::dynamic_pointer_cast<SYWebViewController>(screen) != nullptr, !row.native);
    }
    // An image always takes the native road.
    auto image = SYItem::itemWithShareImage(UIImage::imageNamed("SYResources.bundle/images/email.png"));
    // stumbleupon goes to a web page for a URL item, but for an image item it yields a sharer
    // screen.
    EXPECT_TRUE(std::dynamic_pointer_cast<SYSharerViewController>(
        SYCoreController::shareViewControllerFor(image, "stumbleupon")));
}

// The tracking request of a native share keeps nothing of its answer: a
// reply that announces a gigabyte and then stalls ends the load at once.
TEST_F(SYCoreControllerShareTest, TheTrackingRequestEndsAsItsAnswerBegins) {
    // The reply sends 4096 bytes, declares a Content-Length of 1<<30 (1073741824 bytes) and then
    // holds the connection open.
    ScriptedReply endless;
    endless.body = std::string(4096, 'x');
    endless.headers = {{"Content-Length", std::to_string(std::size_t{1} << 30)}};
    endless.holdAfterBodyBytes = 4096;
    server_.reply("/oexchange/0.8/shared/facebook", endless);
    // With FB connect on, facebook is a native service, so building its screen sends the tracking
    // request to /shared/facebook.
    core()->setUseFBConnect(true);
    ASSERT_TRUE(std::dynamic_pointer_cast<SYSharerViewController>(
        SYCoreController::shareViewControllerFor(SYItem::itemWithShareURL("https://page.test/a"), "facebook")));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return server_.requestCount() == 1; }));
    // The load must end within the bound of 10 even though the server never finishes the body.
    EXPECT_TRUE(spinMainRunLoopUntilLoadsEnd(10));
}

TEST_F(SYCoreControllerShareTest, WithoutARootControllerTheMenuComesFromAHostOnTheMainWindow) {
    // The fixture's window is hidden and a bare 768x1024 window is made key, so the kit finds no
    // controller of its own.
    window_->setHidden(true);
    auto bare = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
    bare->makeKeyAndVisible();
    core()->setRootViewController(nullptr);
    SharelySDK::presentSharelyMenuForURL("http://site.test/", "t", "");
    settle();
    // The host stands aside while the menu it presented covers the window.
    std::shared_ptr<SYNavigationController> menu;
    // Walks the whole view tree of the bare window. The view whose next responder is a navigation
    // controller belongs to the menu.
    std::function<void(const std::shared_ptr<UIView>&)> find = [&](const std::shared_ptr<UIView>& view) {
        if (auto found = std::dynamic_pointer_cast<SYNavigationController>(view->nextResponder())) menu = found;
        for (const auto& subview : view->subviews()) find(subview);
    };
    find(bare);
    ASSERT_TRUE(menu);
    // The menu was presented by a container controller that the kit placed on the key window as
    // its host.
    auto host = std::dynamic_pointer_cast<SYContainerViewController>(menu->presentingViewController());
    ASSERT_TRUE(host);
    menu->cancelButtonClicked(nullptr);
    settle();
    // Gone only once it has shown again after the menu left.
    EXPECT_TRUE(host->shouldDismiss());
    EXPECT_FALSE(host->view()->superview());
    // Hides the bare window and makes the fixture's window key again so that later tests present
    // onto it.
    bare->setHidden(true);
    window_->makeKeyAndVisible();
}
