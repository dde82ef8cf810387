/*
 * Tests SNDialog, a web dialog shown over the application's window. It loads a URL built from its
 * parameters into a web view and watches navigations for callback URLs that complete, cancel or
 * fail it. Other tapped links go to the desktop browser, and the dialog fades out after it ends.
 * The fixture serves pages from a local server and records delegate calls as strings, so each test
 * compares the exact sequence. Further tests cover redirects, load failures, layout and rotation
 * on a tablet-sized frame, invisible dialogs, restricted treatment, frictionless recipients, URL
 * helpers and screenshots.
 */
#include "social/SNDialog.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURL.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "social/SNErrors.h"
#include "social/SNFrictionlessRequestSettings.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"
#include "tests/social/SNDialogTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Builds feed dialogs against the local server, with a delegate that records each call as a
// string.
class SNDialogTest : public SNDialogTestBase {
protected:
    // A feed dialog over the page at /dialog/feed.
    std::shared_ptr<SNDialog> makeDialog(bool invisible = false,
                                         std::shared_ptr<SNFrictionlessRequestSettings> settings = nullptr) {
        // The URL is dialogBaseURL followed by feed, with app_id 123; settings may be null.
        return SNDialog::create(SNUtility::dialogBaseURL() + "feed", Value::dictionary({{"app_id", "123"}}), invisible,
                                std::move(settings), delegate_);
    }
    // Shows a dialog over a page holding `links`, and waits for the page.
    std::shared_ptr<SNDialog> showDialogWithPage(const std::string& links) {
        servePage("/dialog/feed", page("Post to Wall", links));
        auto dialog = makeDialog();
        dialog->show();
        EXPECT_TRUE(waitForPage(*dialog, "Post to Wall"));
        return dialog;
    }
    // A dialog counts as on screen while it belongs to a window.
    bool isOnScreen(const std::shared_ptr<SNDialog>& dialog) { return dialog->window() != nullptr; }

    std::shared_ptr<RecordingDialogDelegate> delegate_ = std::make_shared<RecordingDialogDelegate>();
};

}  // namespace

// Each callback URL must end the dialog exactly once: a second callback click and an explicit
// cancel add no calls. Any fbconnect host other than cancel completes the dialog. Cancel with an
// error_code fails it with that code, and a code that is not a number becomes 0.
TEST_F(SNDialogTest, ThePageEndsTheDialogOnceThroughItsCallbackURLs) {
    struct Row {
        const char* name;
        std::string href;
        std::vector<std::string> calls;
    };
    const std::string success = "fbconnect://success?post_id=123_456";
    const std::string cancel = "fbconnect://cancel";
    const std::array rows{
        Row{"success", success, {"complete " + success, "did complete"}},
        Row{"cancel", cancel, {"not complete " + cancel, "did not complete"}},
        Row{"another host is success too", "fbconnect://finished", {"complete fbconnect://finished", "did complete"}},
        Row{"cancel with an error code", "fbconnect://cancel?error_code=190&error_msg=Invalid%20token",
            {"fail facebookErrDomain 190"}},
        Row{"an error code that is no number", "fbconnect://cancel?error_code=oops", {"fail facebookErrDomain 0"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        delegate_->calls.clear();
        // Both links carry the same callback, so the second click tests that an ended dialog
        // ignores further callbacks.
        auto dialog = showDialogWithPage(link("end", row.href) + link("end-again", row.href));
        settle();
        ASSERT_TRUE(isOnScreen(dialog));
        click(*dialog, "end");
        EXPECT_EQ(delegate_->calls, row.calls);
        // Whatever the page does afterwards, the dialog has ended.
        click(*dialog, "end-again");
        dialog->cancel();
        EXPECT_EQ(delegate_->calls, row.calls);
        // It fades out and leaves the window.
        EXPECT_TRUE(advanceUntil([&] { return !isOnScreen(dialog); }));
        EXPECT_EQ(dialog->loadingURL(), nullptr);
        // Callback URLs never reach the desktop browser, whatever row ended the dialog.
        EXPECT_TRUE(browser_->urls().empty());
    }
}

// The error_msg value is percent-decoded, so %20 and %26 become a space and an ampersand. A cancel
// URL without error_msg gives an error whose userInfo has no message.
TEST_F(SNDialogTest, AnErrorCodeInTheCancelURLIsReportedWithItsDecodedMessage) {
    auto dialog = showDialogWithPage(
        link("end", "fbconnect://cancel?error_code=190&error_msg=Session%20expired%26gone"));
    click(*dialog, "end");
    ASSERT_NE(delegate_->error, nullptr);
    EXPECT_EQ(delegate_->error->domain(), "facebookErrDomain");
    EXPECT_EQ(delegate_->error->code(), 190);
    EXPECT_EQ(delegate_->error->userInfo()["error_msg"], Value("Session expired&gone"));

    // Without a message the error carries none.
    delegate_->error = nullptr;
    auto second = showDialogWithPage(link("end", "fbconnect://cancel?error_code=4201"));
    click(*second, "end");
    ASSERT_NE(delegate_->error, nullptr);
    EXPECT_EQ(delegate_->error->code(), 4201);
    EXPECT_TRUE(delegate_->error->userInfo()["error_msg"].isNull());
}

// Both tapped links open in the browser after the delegate is asked, including the one on the
// network's own server, and the dialog keeps its page. Once the delegate refuses, the browser
// receives nothing more.
TEST_F(SNDialogTest, TappedLinksGoToTheDesktopBrowserAndThePageStays) {
    auto dialog = showDialogWithPage(link("outside", "https://example.org/help") +
                                     link("inside", networkURL("/help")));
    click(*dialog, "outside");
    click(*dialog, "inside");
    EXPECT_EQ(browser_->urls(), (std::vector<std::string>{"https://example.org/help", networkURL("/help")}));
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"external? https://example.org/help",
                                                          "external? " + networkURL("/help")}));
    EXPECT_EQ(dialog->webView()->stringByEvaluatingJavaScriptFromString("document.title"), "Post to Wall");
    EXPECT_TRUE(isOnScreen(dialog));

    // The delegate may keep a link from leaving.
    delegate_->allowExternal = false;
    click(*dialog, "outside");
    EXPECT_EQ(browser_->urls().size(), 2u);
}

// A redirect to the network's pages loads inside the dialog. A redirect elsewhere goes to the
// browser, leaves the dialog open and is not reported as a load failure. A redirect to a callback
// URL ends the dialog as a link would.
TEST_F(SNDialogTest, RedirectsStayInPlaceOnlyOnTheNetworksPages) {
    servePage("/dialog/landing", page("Landing", "same site"));
    server_.http().reply("/dialog/feed", {302, "Found", {{"Location", networkURL("/dialog/landing")}}, ""});
    auto dialog = makeDialog();
    dialog->show();
    EXPECT_TRUE(waitForPage(*dialog, "Landing"));
    EXPECT_TRUE(browser_->urls().empty());

    // A redirect off the network's hosts does not load inside the dialog: it goes to the browser.
    const std::string elsewhere = server_.http().URL("/elsewhere");
    servePage("/elsewhere", page("Elsewhere", "not the network"));
    server_.http().reply("/dialog/feed", {302, "Found", {{"Location", elsewhere}}, ""});
    auto second = makeDialog();
    second->show();
    // Waits both for the browser to get the URL and for the web view to stop loading, so the title
    // check sees the final state.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !browser_->urls().empty() && !second->webView()->isLoading(); }));
    EXPECT_EQ(browser_->urls(), std::vector<std::string>{elsewhere});
    EXPECT_NE(second->webView()->stringByEvaluatingJavaScriptFromString("document.title"), "Elsewhere");
    // The refused redirect is not a failure of the dialog.
    EXPECT_TRUE(isOnScreen(second));
    EXPECT_EQ(std::count(delegate_->calls.begin(), delegate_->calls.end(), "fail WebKitErrorDomain 102"), 0);

    // A redirect to the callback ends the dialog like a link would.
    delegate_->calls.clear();
    server_.http().reply("/dialog/feed", {302, "Found", {{"Location", "fbconnect://success?post_id=9"}}, ""});
    auto third = makeDialog();
    third->show();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->calls.size() == 2; }));
    EXPECT_EQ(delegate_->calls,
              (std::vector<std::string>{"complete fbconnect://success?post_id=9", "did complete"}));
}

TEST_F(SNDialogTest, TheCloseButtonCancelsWithoutAURL) {
    auto dialog = showDialogWithPage("");
    settle();
    dialog->closeButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"not complete nil", "did not complete"}));
    EXPECT_TRUE(advanceUntil([&] { return !isOnScreen(dialog); }));
}

TEST_F(SNDialogTest, AFailedPageLoadFailsTheDialogButAReplacedLoadDoesNot) {
    // Every connection is closed with no reply, so the load fails with an NSURLErrorDomain error.
    // The dialog reports that single failure and fades out.
    server_.http().reply("/dialog/feed", {.status = 200, .closeWithoutReply = ScriptedReply::Drop::always});
    auto dialog = makeDialog();
    dialog->show();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !delegate_->calls.empty(); }));
    ASSERT_EQ(delegate_->calls.size(), 1u);
    EXPECT_EQ(delegate_->error->domain(), NSURLErrorDomain);
    EXPECT_TRUE(advanceUntil([&] { return !isOnScreen(dialog); }));

    // A load stopped in favour of another is no failure.
    delegate_->calls.clear();
    servePage("/dialog/feed", page("Post to Wall", ""));
    auto second = makeDialog();
    second->show();
    // Stopping a load and starting another one must not be reported to the delegate as a failure.
    second->webView()->stopLoading();
    second->load();
    EXPECT_TRUE(waitForPage(*second, "Post to Wall"));
    EXPECT_TRUE(delegate_->calls.empty());
    EXPECT_TRUE(isOnScreen(second));
}

// The width is floor(0.6 * 768) = 460 and the height floor(0.6 * 1004) = 602. The centre is x 384
// and y 20 + 502, the middle of a 1004-point frame that starts 20 points down. The web view is
// inset by 11 points on the left, right and top, and by 10 at the bottom (width - 22, height -
// 21).
TEST_F(SNDialogTest, TheDialogBouncesInOverTheNormalWindowAtItsSize) {
    auto dialog = showDialogWithPage("");
    ASSERT_TRUE(dialog->everShown());
    // It starts tiny and ends at its own size: 0.6 of the tablet's application frame, centred.
    settle();
    EXPECT_TRUE(CGAffineTransformIsIdentity(dialog->transform()));
    EXPECT_EQ(dialog->bounds().size.width, std::floor(0.6 * 768));
    EXPECT_EQ(dialog->bounds().size.height, std::floor(0.6 * 1004));
    EXPECT_EQ(dialog->center(), CGPointMake(384, 20 + 502));
    EXPECT_EQ(dialog->closeButton()->frame(), CGRectMake(2, 2, 29, 29));
    EXPECT_EQ(dialog->webView()->frame(),
              CGRectMake(11, 11, dialog->bounds().size.width - 22, dialog->bounds().size.height - 21));
    EXPECT_EQ(dialog->superview(), dialog->modalBackgroundView());
    EXPECT_EQ(dialog->modalBackgroundView()->superview(), window_);
    EXPECT_FALSE(dialog->spinner()->isAnimating());
}

// After turning to landscape right, the bounds swap to 602 by 460 and the transform's b is 1, a
// quarter turn. A second notice with the same orientation leaves the transform unchanged.
TEST_F(SNDialogTest, TurningTheDeviceRefitsTheDialog) {
    auto dialog = showDialogWithPage("");
    settle();
    UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationLandscapeRight);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIDeviceOrientationDidChangeNotification);
    settle();
    EXPECT_EQ(dialog->orientation(), UIInterfaceOrientationLandscapeRight);
    EXPECT_EQ(dialog->bounds().size.width, std::floor(0.6 * 1004));
    EXPECT_EQ(dialog->bounds().size.height, std::floor(0.6 * 768));
    EXPECT_NEAR(dialog->transform().b, 1, 1e-9);  // a quarter turn
    // The same orientation again changes nothing.
    const CGAffineTransform before = dialog->transform();
    NSNotificationCenter::defaultCenter()->postNotificationName(UIDeviceOrientationDidChangeNotification);
    EXPECT_EQ(dialog->transform().a, before.a);
}

// Shown in landscape left, the dialog gets swapped bounds and a transform whose b is -1. The
// keyboard notice sets showingKeyboard but leaves the web view's frame where it was.
TEST_F(SNDialogTest, InLandscapeTheDialogTurnsWithTheStatusBar) {
    UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
    auto dialog = showDialogWithPage("");
    settle();
    EXPECT_EQ(dialog->bounds().size.width, std::floor(0.6 * 1004));
    EXPECT_EQ(dialog->bounds().size.height, std::floor(0.6 * 768));
    const CGAffineTransform turned = dialog->transform();
    EXPECT_NEAR(turned.b, -1, 1e-9);  // a rotation by 1.5 pi
    // The keyboard does not move the page on a tablet.
    const CGRect page = dialog->webView()->frame();
    NSNotificationCenter::defaultCenter()->postNotificationName(UIKeyboardWillShowNotification);
    EXPECT_TRUE(dialog->showingKeyboard());
    EXPECT_EQ(dialog->webView()->frame(), page);
}

// While the first load is held, the invisible dialog stays off screen. Once another URL has loaded
// it appears after a delay, found by advancing until it is on screen.
TEST_F(SNDialogTest, AnInvisibleDialogAppearsOnlyOnceItsPageHasLoaded) {
    server_.http().reply("/dialog/feed", {.hold = true});
    auto dialog = makeDialog(true);
    dialog->show();
    settle();
    EXPECT_FALSE(isOnScreen(dialog));

    servePage("/dialog/requests", page("Requests", ""));
    dialog->loadURL(SNUtility::dialogBaseURL() + "requests", Value::dictionary());
    ASSERT_TRUE(waitForPage(*dialog, "Requests"));
    EXPECT_FALSE(isOnScreen(dialog));  // shown a moment after the load
    EXPECT_TRUE(advanceUntil([&] { return isOnScreen(dialog); }));
}

// Cancelling an invisible dialog before its delayed show reports the cancel at once and does no
// fade, so alpha stays 1. The pending show never puts it on screen.
TEST_F(SNDialogTest, DismissingANeverShownDialogCleansUpAtOnceAndCancelsTheDelayedShow) {
    servePage("/dialog/feed", page("Requests", ""));
    auto dialog = makeDialog(true);
    dialog->show();
    ASSERT_TRUE(waitForPage(*dialog, "Requests"));
    dialog->cancel();
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"not complete nil", "did not complete"}));
    EXPECT_DOUBLE_EQ(dialog->alpha(), 1);  // no fade
    settle();
    EXPECT_FALSE(isOnScreen(dialog));
    EXPECT_FALSE(dialog->everShown());
}

// With restricted treatment set to 1, show fails at once with SNErrorDomain code 15, loads no URL
// and sends no request to the server.
TEST_F(SNDialogTest, RestrictedTreatmentRefusesToShow) {
    SNSettings::setrestrictedTreatment(1);
    servePage("/dialog/feed", page("Post to Wall", ""));
    auto dialog = makeDialog();
    dialog->show();
    EXPECT_EQ(delegate_->calls, std::vector<std::string>{"fail " + std::string(SNErrorDomain) + " 15"});
    EXPECT_EQ(dialog->loadingURL(), nullptr);
    EXPECT_FALSE(isOnScreen(dialog));
    EXPECT_EQ(server_.http().requestCount(), 0u);
}

// While the settings are not enabled, the reported recipients are ignored and the cache keeps 1.
// After enableWithFacebook, the same callback replaces the cache with the IDs 100 and 200, given
// in the URL as a number and a string.
TEST_F(SNDialogTest, ASuccessHandsTheReportedFrictionlessRecipientsToTheSettings) {
    auto settings = SNFrictionlessRequestSettings::create();
    settings->updateRecipientCacheWithRecipients({"1"});
    servePage("/dialog/feed",
              page("Requests", link("done", "fbconnect://success?request=5&frictionless_recipients=%5B100%2C%22200%22%5D")));
    auto dialog = makeDialog(false, settings);
    dialog->show();
    ASSERT_TRUE(waitForPage(*dialog, "Requests"));
    // Switched off, the reported recipients are ignored.
    click(*dialog, "done");
    EXPECT_EQ(settings->recipientIDs(), std::vector<std::string>{"1"});

    settings->enableWithFacebook(nullptr);
    auto second = makeDialog(false, settings);
    second->show();
    ASSERT_TRUE(waitForPage(*second, "Requests"));
    click(*second, "done");
    EXPECT_EQ(settings->recipientIDs(), (std::vector<std::string>{"100", "200"}));
}

// getStringFromUrl takes only the first occurrence of the needle and accepts it only right after
// ?, & or #. The value runs to the next & and is percent-decoded. An occurrence after a letter
// yields nothing, even when a proper one follows.
TEST(SNDialogURLs, ParametersAreReadOnlyAtTheStartOfAQueryPart) {
    struct Row {
        const char* name;
        std::string url;
        std::string needle;
        std::optional<std::string> value;
    };
    const std::array rows{
        Row{"after ?", "fbconnect://cancel?error_code=190&x=1", "error_code=", "190"},
        Row{"after &, at the end", "fbconnect://cancel?x=1&error_code=190", "error_code=", "190"},
        Row{"after #", "fbconnect://success#access_token=abc&expires_in=0", "access_token=", "abc"},
        Row{"after a letter", "fbconnect://cancel?xerror_code=190", "error_code=", std::nullopt},
        Row{"only the first occurrence counts", "fbconnect://cancel?xerror_code=1&error_code=2", "error_code=",
            std::nullopt},
        Row{"empty value", "fbconnect://cancel?error_msg=&error_code=1", "error_msg=", ""},
        Row{"percent escapes replaced", "a?error_msg=two%20words", "error_msg=", "two words"},
        Row{"missing", "fbconnect://cancel", "error_code=", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SNDialog::getStringFromUrl(row.url, row.needle), row.value);
    }
}

// Parameters are appended in the order given, with reserved characters percent-escaped. A null
// Value adds no query, while an empty dictionary leaves a bare '?'.
TEST(SNDialogURLs, TheDialogURLCarriesItsParametersEncodedInOrder) {
    EXPECT_EQ(SNDialog::generateURL("https://m.example.org/dialog/feed",
                                    Value::dictionary({{"name", "a b&c"}, {"redirect_uri", "fbconnect://success"}}))
                  ->absoluteString(),
              "https://m.example.org/dialog/feed?name=a%20b%26c&redirect_uri=fbconnect%3A%2F%2Fsuccess");
    EXPECT_EQ(SNDialog::generateURL("https://m.example.org/dialog/feed", Value())->absoluteString(),
              "https://m.example.org/dialog/feed");
    EXPECT_EQ(SNDialog::generateURL("https://m.example.org/dialog/feed", Value::dictionary())->absoluteString(),
              "https://m.example.org/dialog/feed?");
}

// Writes three screenshots into the social screenshot folder at scale 1: a dialog whose page is
// held loading, the loaded page, and the window after a post has faded the dialog out.
TEST_F(SNDialogTest, ScreenshotsOfTheDialog) {
    // Bounced in, its page still loading.
    server_.http().reply("/dialog/feed", {.hold = true});
    auto loading = makeDialog();
    loading->show();
    settle();
    EXPECT_TRUE(HeadlessHost::writeScreenshot(socialScreenshotFolder() + "/web-dialog-bounced-in.png", 1));
    loading->cancel();
    settle();

    // The page shown.
    auto dialog = showDialogWithPage("<h1>Share this card</h1><p>A picture of the day, with its title.</p>" +
                                     link("post", "fbconnect://success?post_id=1") + link("cancel", "fbconnect://cancel"));
    settle();
    EXPECT_TRUE(HeadlessHost::writeScreenshot(socialScreenshotFolder() + "/web-dialog-page.png", 1));

    // Faded out after a post.
    click(*dialog, "post");
    ASSERT_TRUE(advanceUntil([&] { return !isOnScreen(dialog); }));
    EXPECT_TRUE(HeadlessHost::writeScreenshot(socialScreenshotFolder() + "/web-dialog-faded-out.png", 1));
}
