/*
 * Drives a QDWebController shown in a key window against a loopback HTTP server whose replies are
 * scripted per path. The fixture registers /a (linking to /b), /b and /held, whose reply is held
 * so a load can stay in progress. Tests act through the controller's buttons, taps and JavaScript,
 * then poll with waitFor, which spins the main run loop and advances the fixture clock until a
 * condition holds. They cover the loading title and the stop/reload swap, failed loads, history, a
 * request given before the view exists, the address filter, the share sheet's three actions and
 * the header's geometry.
 */
#include "screens/QDWebController.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/ui/NSFoundationVersion.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIPasteboard.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/LoopbackHTTPServer.h"

namespace {

// idleOn and the tests identify a page by this title, which the controller is expected to show in
// its bar once the page has loaded.
std::string page(const std::string& title, const std::string& body = "") {
    return "<html><head><title>" + title + "</title></head><body><p>" + title + "</p>" + body + "</body></html>";
}

ScriptedReply html(std::string body) {
    return ScriptedReply{200, "OK", {{"Content-Type", "text/html; charset=utf-8"}}, std::move(body)};
}

// Counts webControllerWillClose calls, the only delegate call these tests check.
class RecordingOwner : public QDWebControllerDelegate {
public:
    void webControllerWillClose(QDWebController&) override { ++closeRequests; }
    int closeRequests = 0;
};

class QDWebControllerTest : public UITestFixture {
protected:
    void SetUp() override {
        server.reply("/a", html(page("Page A", "<a id=\"to-b\" href=\"/b\">b</a>")));
        server.reply("/b", html(page("Page B")));
        // /held is scripted with hold set and no body; the first test uses it to keep a load in
        // progress while it checks the loading state.
        server.reply("/held", ScriptedReply{.hold = true});
        window = makeKeyWindow();
        browser = QDWebController::create();
        // Only this first controller gets the delegate; tests that call create again do not set
        // it, and only the history test reads closeRequests.
        browser->setDelegate(owner);
    }
    void TearDown() override {
        // webView() is checked because a controller that was never shown may have none; the load
        // is stopped before the server is.
        if (browser->webView()) browser->webView()->stopLoading();
        window->setHidden(true);
        server.stop();
        UITestFixture::TearDown();
    }

    void show() {
        window->setRootViewController(browser);
        window->layoutIfNeeded();
    }
    bool waitFor(const std::function<bool()>& done, double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            // Each slice runs the run loop for at most 10 ms; while the condition is still false,
            // the fixture clock moves one 1/60 s frame, so work timed by that clock keeps going as
            // real time passes.
            if (spinMainRunLoopUntil(done, 0.01)) return true;
            clock.advance(1.0 / 60);
        }
        // One last check at the deadline, which is measured on the steady clock: the default 10 s
        // is real time, not fixture time.
        return done();
    }
    std::string title() const { return browser->titleLabel() ? browser->titleLabel()->text() : ""; }
    bool idleOn(const std::string& pageTitle) {
        // Both must hold, since a matching title alone may come before the web view stops loading.
        return waitFor([&] { return title() == pageTitle && !browser->webView()->isLoading(); });
    }

    LoopbackHTTPServer server;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<QDWebController> browser;
    std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
};

TEST_F(QDWebControllerTest, TitleReadsLoadingDuringEachLoadThenThePagesTitle) {
    show();
    EXPECT_EQ(title(), "");
    EXPECT_FALSE(browser->refreshButton()->isHidden());
    EXPECT_TRUE(browser->stopButton()->isHidden());

    browser->openURL(NSURL::URLWithString(server.URL("/held")));
    ASSERT_TRUE(waitFor([&] { return title() == "Loading..."; }));
    // Stop takes reload's place while loading.
    EXPECT_TRUE(browser->refreshButton()->isHidden());
    EXPECT_FALSE(browser->stopButton()->isHidden());
    // Stop occupies the very frame reload had.
    EXPECT_EQ(browser->stopButton()->frame(), browser->refreshButton()->frame());
    EXPECT_EQ(browser->URL()->absoluteString(), server.URL("/held"));

    // A stopped load is shown as a finished one: reload is back, the title is the (missing) page's.
    browser->didTapStopButton();
    // After stop the test expects reload back, the loading title gone and loadingURL cleared, the
    // same end state as a finished load.
    ASSERT_TRUE(waitFor([&] { return !browser->refreshButton()->isHidden(); }));
    EXPECT_TRUE(browser->stopButton()->isHidden());
    EXPECT_NE(title(), "Loading...");
    EXPECT_EQ(browser->loadingURL(), nullptr);

    browser->openURL(NSURL::URLWithString(server.URL("/a")));
    ASSERT_TRUE(idleOn("Page A"));
    EXPECT_EQ(browser->title(), "Page A");
}

TEST_F(QDWebControllerTest, AFailedLoadEndsLikeAFinishedOne) {
    show();
    // A port that a listener had just bound and has now closed, so connecting to it is expected to
    // fail.
    const int closedPort = [] {
        LoopbackHTTPServer gone;
        const int port = gone.port();
        gone.stop();
        return port;
    }();
    browser->openURL(NSURL::URLWithString("http://127.0.0.1:" + std::to_string(closedPort) + "/nothing"));
    ASSERT_TRUE(waitFor([&] { return !browser->webView()->isLoading() && title() != "Loading..."; }));
    // The page never loaded, so the title ends empty, and back stays disabled.
    EXPECT_EQ(title(), "");
    EXPECT_FALSE(browser->refreshButton()->isHidden());
    EXPECT_TRUE(browser->stopButton()->isHidden());
    EXPECT_FALSE(browser->backButton()->isEnabled());
}

TEST_F(QDWebControllerTest, BackForwardAndReloadFollowTheHistory) {
    show();
    browser->openURL(NSURL::URLWithString(server.URL("/a")));
    ASSERT_TRUE(idleOn("Page A"));
    EXPECT_FALSE(browser->backButton()->isEnabled());
    EXPECT_FALSE(browser->forwardButton()->isEnabled());

    // Following the link by script makes a navigation from inside the page, which is what should
    // enable back.
    browser->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('to-b').click()");
    ASSERT_TRUE(idleOn("Page B"));
    EXPECT_TRUE(browser->backButton()->isEnabled());
    EXPECT_FALSE(browser->forwardButton()->isEnabled());

    // Back and forward go through the buttons' touch-up actions rather than the web view, so the
    // buttons' wiring is exercised too.
    browser->backButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(idleOn("Page A"));
    EXPECT_FALSE(browser->backButton()->isEnabled());
    EXPECT_TRUE(browser->forwardButton()->isEnabled());

    browser->forwardButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(idleOn("Page B"));
    EXPECT_TRUE(browser->backButton()->isEnabled());

    // Reload is confirmed by a new request to the server, for /b, rather than by the title, which
    // stays the same.
    const auto before = server.requestCount();
    browser->refreshButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(waitFor([&] { return server.requestCount() > before && !browser->webView()->isLoading(); }));
    EXPECT_EQ(server.requests().back().path, "/b");
    EXPECT_EQ(title(), "Page B");

    // Done only asks the owner.
    browser->doneButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(owner->closeRequests, 1);
}

TEST_F(QDWebControllerTest, ARequestGivenBeforeTheViewExistsLoadsOnceItDoes) {
    // The Referer header shows whether the controller loads this very request or only its URL.
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(server.URL("/a")));
    request->setValue("http://site.example/from/pad/", "Referer");
    browser = QDWebController::create(request);
    EXPECT_FALSE(browser->isViewLoaded());
    EXPECT_EQ(browser->loadRequest(), request);
    spinMainRunLoopUntil([] { return false; }, 0.05);
    EXPECT_EQ(server.requestCount(), 0u);

    show();
    ASSERT_TRUE(idleOn("Page A"));
    ASSERT_EQ(server.requestCount(), 1u);
    // Exactly one request after showing, and it carries the header set before the view existed.
    EXPECT_EQ(server.requests()[0].headers.value("Referer"), "http://site.example/from/pad/");
}

TEST_F(QDWebControllerTest, OnlyWebAddressesAreOpened) {
    struct Row {
        const char* address;
        bool navigable;
    };
    // Scheme matching is expected to ignore case (HTTPS), and about:blank passes; file,
    // javascript, mailto and ftp addresses are refused.
    const std::array rows = {
        Row{"http://127.0.0.1/a", true},  Row{"https://example.com/post", true}, Row{"HTTPS://example.com/", true},
        Row{"about:blank", true},         Row{"file:///etc/passwd", false},      Row{"javascript:alert(1)", false},
        Row{"mailto:someone@example.com", false}, Row{"ftp://example.com/x", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(QDWebController::isNavigableURL(NSURL::URLWithString(row.address)), row.navigable);
    }
    show();
    // Opening a refused address must leave the controller as it was: not loading, no loadingURL,
    // an empty title.
    browser->openURL(NSURL::URLWithString("file:///etc/hostname"));
    spinMainRunLoopUntil([] { return false; }, 0.05);
    EXPECT_FALSE(browser->webView()->isLoading());
    EXPECT_EQ(browser->loadingURL(), nullptr);
    EXPECT_EQ(title(), "");
}

TEST_F(QDWebControllerTest, PageActionsOpenCopyAndTranslateTheShownAddress) {
    std::vector<std::string> opened;
    // The application's URL opener is replaced so the open action's address is recorded instead of
    // being handed to the system.
    application->setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    std::vector<std::string> events;
    // Collects the text userInfo of each TrackEvent notification; the sheet's entries are expected
    // to post some of them.
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "TrackEvent", nullptr, nullptr, [&](const NSNotification& n) {
            if (const std::string* action = n.userInfo().ifText()) events.push_back(*action);
        });
    show();
    // The query's ?, = and & exercise the percent-encoding of the translation address.
    const std::string address = server.URL("/a?x=1&y=2");
    // /a is rescripted without the link; its title stays Page A.
    server.reply("/a", html(page("Page A")));
    browser->openURL(NSURL::URLWithString(address));
    ASSERT_TRUE(idleOn("Page A"));

    browser->didTapShareButton();
    auto sheet = browser->actionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->title(), address);
    ASSERT_EQ(sheet->numberOfButtons(), 3);  // a tablet: no cancel entry
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Open in Safari");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Copy URL");
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Translate Post");

    // The button again closes the sheet; once more opens a fresh one.
    browser->didTapShareButton();
    // Closing by the same button also clears the remembered address; settle lets the sheet finish
    // hiding.
    EXPECT_EQ(browser->actionSheet(), nullptr);
    EXPECT_EQ(browser->actionSheetURL(), nullptr);
    settle();
    EXPECT_FALSE(sheet->isVisible());

    // Each choice opens a fresh sheet, taps one entry and expects the sheet to be dropped
    // afterwards.
    auto choose = [&](long index) {
        browser->didTapShareButton();
        ASSERT_NE(browser->actionSheet(), nullptr);
        browser->actionSheet()->clickButtonAtIndex(index);
        settle();
        EXPECT_EQ(browser->actionSheet(), nullptr);
    };
    choose(0);
    EXPECT_EQ(opened, std::vector<std::string>{address});
    choose(1);
    ASSERT_NE(UIPasteboard::generalPasteboard()->URL(), nullptr);
    EXPECT_EQ(UIPasteboard::generalPasteboard()->URL()->absoluteString(), address);

    server.reply("/translate", html(page("Translated")));
    // The translation address is https on /translate with sl=auto, the target language, and the
    // shown address fully percent-encoded, its colon, slashes, ?, = and & included.
    const auto translated = QDWebController::translationURL(NSURL::URLWithString(address), "de");
    ASSERT_NE(translated, nullptr);
    EXPECT_EQ(translated->scheme(), "https");
    EXPECT_EQ(translated->path(), "/translate");
    EXPECT_EQ(translated->query(), "sl=auto&tl=de&u=http%3A%2F%2F127.0.0.1%3A" + std::to_string(server.port()) +
                                       "%2Fa%3Fx%3D1%26y%3D2");
    // The translate entry is expected to load the translation address in this controller rather
    // than open it outside.
    choose(2);
    EXPECT_EQ(browser->loadRequest()->URL()->scheme(), "https");
    EXPECT_EQ(browser->loadRequest()->URL()->path(), "/translate");
    // Copying posts no tracking event; only the open and translate entries do.
    EXPECT_EQ(events, (std::vector<std::string>{"ViewInSafari", "TranslatePost"}));
}

TEST_F(QDWebControllerTest, TheBarSitsUnderTheStatusBandAndThePageReachesTheBottom) {
    struct Row {
        const char* name;
        double foundationVersion;
        CGFloat top;
    };
    // Two foundation version numbers: with the lower the bar starts at y 0, with the higher at y
    // 20.
    const std::array rows = {Row{"older system", 993.0, 0}, Row{"newer system", 1047.25, 20}};
    // The global version number is saved and restored after the loop so later tests see the usual
    // value.
    const double saved = NSFoundationVersionNumber();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NSSetFoundationVersionNumber(row.foundationVersion);
        browser = QDWebController::create();
        show();
        for (const auto orientation : {UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeLeft}) {
            // In either orientation the bar is 44 high and the web view fills from just under it
            // to the view's bottom edge.
            browser->updateToolbarWithOrientation(orientation);
            const CGRect bounds = browser->view()->bounds();
            EXPECT_EQ(browser->headerView()->frame().origin.y, row.top);
            EXPECT_EQ(browser->headerView()->frame().size.height, 44);
            EXPECT_EQ(browser->webView()->frame().origin.y, row.top + 44);
            EXPECT_EQ(CGRectGetMaxY(browser->webView()->frame()), CGRectGetMaxY(bounds));
        }
        window->layoutIfNeeded();
        // The bar's parts: done at the left, reload and share at the right, the title centred.
        EXPECT_EQ(browser->doneButton()->frame(), CGRectMake(10, 5, 70, 34));
        EXPECT_EQ(CGRectGetMaxX(browser->actionButton()->frame()), browser->headerView()->bounds().size.width - 10);
        EXPECT_EQ(browser->titleLabel()->center().x, browser->headerView()->bounds().size.width / 2);
    }
    NSSetFoundationVersionNumber(saved);
}

TEST_F(QDWebControllerTest, Renders) {
    show();
    browser->openURL(NSURL::URLWithString(server.URL("/a")));
    ASSERT_TRUE(idleOn("Page A"));
    window->layoutIfNeeded();
    // The title is as wide as its text, centred in the bar.
    const CGRect titleFrame = browser->titleLabel()->frame();
    // Not narrower than its intrinsic width, so the frame does not cut the text.
    EXPECT_GE(titleFrame.size.width, browser->titleLabel()->intrinsicContentSize().width);
    EXPECT_EQ(CGRectGetMidX(titleFrame), browser->headerView()->bounds().size.width / 2);
    // Written to the screenshot folder for a person to look at; nothing is compared against it.
    screenshotOf(*window, "web-controller");
}

}  // namespace
