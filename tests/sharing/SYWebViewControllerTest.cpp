// The web sharing page: what it loads, its action sheet, and the share
// button that opens the menu.
#include "sharing/SYWebViewController.h"

#include <gtest/gtest.h>

#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIToolbar.h"
#include "platform/ui/UIWebView.h"
#include "sharing/SYButton.h"
#include "sharing/SYNavigationController.h"
#include "sharing/SYPopoverViewController.h"
#include "sharing/SharelySDK.h"
#include "tests/sharing/SharingUIFixture.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Web-page sharing tests on the UI fixture; the fixture's server answers the forward page, and
// /next is added as a second page the user can reach by a link.
class SYWebViewControllerTest : public SharingUIFixture {
protected:
    SYWebViewControllerTest() {
        server_.reply("/next", {200, "OK", {{"Content-Type", "text/html"}}, "<p>next</p>"});
    }

    // Shares through the stumbleupon service, which opens a web page instead of a native sharer,
    // and returns that page if it is on top of the presented menu, else null.
    std::shared_ptr<SYWebViewController> sharePage() {
        SharelySDK::shareURL("http://site.test/page/3", "stumbleupon", "Best of", "");
        settle();
        auto navigation = presentedMenu();
        return navigation ? std::dynamic_pointer_cast<SYWebViewController>(navigation->topViewController()) : nullptr;
    }

    // Counts how often the page's forward URL was requested, which is how the tests see that the
    // page loaded or reloaded.
    std::size_t forwardRequests() const {
        std::size_t count = 0;
        for (const auto& request : server_.requests())
            if (request.path == "/oexchange/0.8/forward/stumbleupon/offer") ++count;
        return count;
    }
};

}  // namespace

TEST_F(SYWebViewControllerTest, ThePageSitsAboveItsToolbarWithCloseAndAnAction) {
    auto page = sharePage();
    ASSERT_TRUE(page);
    const CGRect bounds = page->view()->bounds();
    // The web view takes the full height minus the 44-point toolbar, which spans the full width at
    // the bottom.
    EXPECT_EQ(page->aTWebView()->frame().size.height, bounds.size.height - 44);
    EXPECT_EQ(page->tabBar()->frame(), CGRectMake(0, bounds.size.height - 44, bounds.size.width, 44));
    ASSERT_EQ(page->tabBar()->items().size(), 2u);
    EXPECT_EQ(page->tabBar()->items()[1]->systemItem(), UIBarButtonSystemItemAction);
    auto close = page->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->title(), "Close");
    // The forward page must have been requested and its load finished before the spinner is
    // checked, or it could still be animating.
    ASSERT_TRUE(waitFor([&] { return !page->aTWebView()->isLoading() && forwardRequests() > 0; }));
    EXPECT_FALSE(page->activityIndicator()->isAnimating());
    close->sendAction();
    EXPECT_TRUE(waitFor([&] { return presented() == nullptr; }));
}

TEST_F(SYWebViewControllerTest, OpenInTheBrowserOpensThePageShownNow) {
    auto page = sharePage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return forwardRequests() > 0 && !page->aTWebView()->isLoading(); }));
    // The user followed a link on the page.
    page->aTWebView()->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(server_.URL("/next"))));
    ASSERT_TRUE(waitFor([&] { return !page->aTWebView()->isLoading(); }));
    // The sheet is built here only to pass to the handler; the button index is what decides the
    // outcome.
    UIActionSheet sheet("", nullptr, "Cancel", "", {"Open in Safari"});
    page->actionSheetClickedButtonAtIndex(sheet, 1);
    // Index 1 opens nothing; index 0 opens the URL now in the web view, /next, not the page first
    // shared.
    EXPECT_TRUE(openedURLs_.empty());
    page->actionSheetClickedButtonAtIndex(sheet, 0);
    EXPECT_EQ(openedURLs_, std::vector<std::string>{server_.URL("/next")});
}

TEST_F(SYWebViewControllerTest, ComingBackToThePageLoadsItAgain) {
    // stumbleupon is made a favourite so the menu can offer it; the share page is then built and
    // pushed directly.
    core()->setFavouriteMenuServices({"stumbleupon"});
    SharelySDK::presentSharelyMenuForURL("http://site.test/page/3", "Best of", "");
    settle();
    auto navigation = presentedMenu();
    ASSERT_TRUE(navigation);
    auto share = SYCoreController::shareViewControllerFor(navigation->shareItem(), "stumbleupon");
    navigation->pushViewController(share, false);
    auto page = std::dynamic_pointer_cast<SYWebViewController>(share);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return forwardRequests() > 0 && !page->aTWebView()->isLoading(); }));
    auto other = std::make_shared<UIViewController>();
    navigation->pushViewController(other, false);
    settle();
    // Popping back makes the page visible again, which must send a new forward request beyond the
    // count taken before.
    const std::size_t before = forwardRequests();
    navigation->popViewControllerAnimated(false);
    EXPECT_TRUE(waitFor([&] { return forwardRequests() > before; }));
}

TEST_F(SYWebViewControllerTest, TheShareButtonOpensTheMenuAtItself) {
    // The button is added to the given view at the given frame and holds a share item for the
    // link, title and description.
    auto button = SharelySDK::showSharelyButtonInView(root_->view(), CGRectMake(100, 300, 60, 30),
                                                      "http://site.test/", "t", "d");
    ASSERT_TRUE(button && button->superview() == root_->view());
    EXPECT_EQ(button->shareItem()->shareURL(), "http://site.test/");
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    settle();
    auto popover = std::dynamic_pointer_cast<SYPopoverViewController>(core()->popoverController());
    ASSERT_TRUE(popover);
    // The tap presents the menu in a popover whose navigation controller holds the same share item
    // as the button.
    EXPECT_EQ(popover->atNavigationController()->shareItem(), button->shareItem());
}
