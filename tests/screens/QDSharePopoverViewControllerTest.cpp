// Sharing from the grid: the header's share popover and its five rows, and
// a card's share buttons, against the demo site with the sharing kit's
// seeded catalogue.
#include "screens/QDSharePopoverViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "platform/foundation/NSURL.h"
#include "platform/system/MFMailComposeViewController.h"
#include "platform/system/MailHandOff.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UIPopoverController.h"
#include "screens/QDAlertView.h"
#include "screens/QDGridViewCell.h"
#include "screens/QDPopoverCollectionViewCell.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYGenericUtility.h"
#include "sharing/SYFavouriteListViewController.h"
#include "sharing/SYNavigationController.h"
#include "sharing/SYPopoverViewController.h"
#include "sharing/SYWebViewController.h"
#include "tests/screens/QDCardGridViewControllerTestFixture.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

// Each test starts and ends with a fresh sharing-kit singleton whose root view controller is the
// grid screen.
class SharingFromTheGrid : public CardGridTest {
protected:
    void SetUp() override {
        CardGridTest::SetUp();
        SYCoreController::resetSharedInstanceForTesting();
        // No outside host is ever asked: the sharing pages point at a port nobody answers.
        SYCoreController::sharedInstance()->setSharingServiceBaseURL("http://127.0.0.1:9");
        SYCoreController::sharedInstance()->setRootViewController(screen);
    }
    // Takes down the kit's popover and any presented screen without animation before the singleton
    // is reset, so nothing from one test is left on screen for the next.
    void TearDown() override {
        auto core = SYCoreController::sharedInstance();
        if (auto popover = core->popoverController()) popover->dismissPopoverAnimated(false);
        if (screen->presentedViewController()) screen->dismissViewControllerAnimated(false);
        settleGrid();
        SYCoreController::resetSharedInstanceForTesting();
        CardGridTest::TearDown();
    }

    // Presses the header's share button the way the header does, settles, and returns the popover
    // controller the screen now holds.
    std::shared_ptr<QDSharePopoverViewController> openSharePopover() {
        EXPECT_TRUE(screen->didPressButton(screen->headerView()->buttonWithTag(QDGridHeaderButtonShare),
                                           QDGridHeaderButtonShare));
        settleGrid();
        return screen->shareController();
    }

    void tapRow(QDSharePopoverViewController& popover, long row) {
        popover.didSelectItemAtIndexPath(*popover.collectionView(), NSIndexPath::indexPathForItem(row, 0));
        settleGrid();
    }

    // Counts tracker events with category "events" and action "Share".
    long shareEvents() const {
        const auto events = tracker->events();
        return std::count_if(events.begin(), events.end(),
                             [](const auto& event) { return event.category == "events" && event.action == "Share"; });
    }

    // The screen's presented controller as the kit's navigation controller, or null when none or
    // another kind is presented.
    std::shared_ptr<SYNavigationController> kitScreen() const {
        return std::dynamic_pointer_cast<SYNavigationController>(screen->presentedViewController());
    }
};

}  // namespace

TEST_F(SharingFromTheGrid, TheSharePopoverListsItsFiveRowsForTheCurrentPage) {
    showGrid();
    auto popover = openSharePopover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(screen->sharePopover()->isPopoverVisible());
    EXPECT_EQ(screen->headerView()->selectedButton(), QDGridHeaderButtonShare);
    // 190 by 224, for the five rows listed below.
    EXPECT_EQ(popover->contentSizeForViewInPopover(), CGSizeMake(190, 224));
    std::vector<std::string> rows;
    for (long row = 0; row < QDSharePopoverViewController::kRowCount; ++row) {
        auto cell = std::dynamic_pointer_cast<QDPopoverCollectionViewCell>(
            popover->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(row, 0)));
        ASSERT_TRUE(cell);
        rows.push_back(cell->text());
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"stumbleupon", "facebook", "twitter", "email", "see more options"}));
    screenshotOf(*window, "share-popover");

    // The page's address is the site's followed directly by the list's path.
    auto description = screen->cardList()->cardListDescription();
    // Page 3 is asked for, so the address should carry that page's path after the site's root.
    popover->updateViewWithCardList(screen->cardList(), 3);
    EXPECT_EQ(popover->shareURL(), "https://quindara.test" + description->websiteUrlForPage(3));
    EXPECT_EQ(popover->shareTitle(), description->shareTitle());
}

TEST_F(SharingFromTheGrid, EmailClosesThePopoverAndOpensTheKitsPageForThePage) {
    showGrid();
    auto popover = openSharePopover();
    ASSERT_TRUE(popover);
    const std::string page = popover->shareURL();
    // Row 3 is email.
    tapRow(*popover, 3);
    EXPECT_FALSE(screen->sharePopover()->isPopoverVisible());
    // The kit's screen is polled for, since it may appear only after the grid has settled.
    ASSERT_TRUE(waitFor([&] { return kitScreen() != nullptr; }));
    auto web = std::dynamic_pointer_cast<SYWebViewController>(kitScreen()->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->serviceCode(), "email");
    const std::string url = web->serviceURL()->absoluteString();
    // The kit's email address starts with the base set in SetUp, so no outside host is reached;
    // the encoded page address follows among its parameters.
    EXPECT_EQ(url.rfind("http://127.0.0.1:9/oexchange/0.8/forward/email/offer?url=", 0), 0u) << url;
    EXPECT_NE(url.find(SYGenericUtility::newUrlEncode(page)), std::string::npos) << url;
}

TEST_F(SharingFromTheGrid, SeeMoreOptionsOpensTheKitsMenuAtTheRow) {
    showGrid();
    auto popover = openSharePopover();
    ASSERT_TRUE(popover);
    // The row's frame is read before the tap, since tapping closes the popover that holds it.
    auto row = popover->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(4, 0));
    ASSERT_TRUE(row);
    const CGRect rowInWindow = row->convertRectToView(row->bounds(), nullptr);
    tapRow(*popover, 4);
    EXPECT_FALSE(screen->sharePopover()->isPopoverVisible());
    auto menu = std::dynamic_pointer_cast<SYPopoverViewController>(SYCoreController::sharedInstance()->popoverController());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isPopoverVisible());
    auto navigation = menu->atNavigationController();
    ASSERT_TRUE(navigation && navigation->shareItem());
    EXPECT_EQ(navigation->shareItem()->shareURL(), popover->shareURL());
    // The popover shares the page with an empty description.
    EXPECT_EQ(navigation->shareItem()->description(), "");
    EXPECT_TRUE(std::dynamic_pointer_cast<SYFavouriteListViewController>(navigation->topViewController()));
    // The arrow points at the tapped row.
    const CGRect panel = menu->popoverView()->convertRectToView(menu->popoverView()->bounds(), nullptr);
    // The panel is widened by 30 points on each side, so an arrow ending at the row's edge still
    // counts as pointing at it.
    EXPECT_TRUE(CGRectIntersectsRect(CGRectInset(panel, -30, -30), rowInWindow));
    screenshotOf(*window, "share-kit-menu");
}

TEST_F(SharingFromTheGrid, TheNetworkRowsShowTheNoAccountAlert) {
    showGrid();
    struct Row {
        long row;
        const char* title;
    };
    // Rows 1 and 2 are the two networks; each pass opens a new popover, since the tap closes the
    // one before.
    for (const Row& row : {Row{1, "No Facebook Account"}, Row{2, "No Twitter Account"}}) {
        SCOPED_TRACE(row.title);
        auto popover = openSharePopover();
        ASSERT_TRUE(popover);
        tapRow(*popover, row.row);
        const auto alerts = shownSystemAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts.front()->title(), row.title);
        // No kit screen is presented; only the system alert shows.
        EXPECT_FALSE(screen->presentedViewController());
        dismissSystemAlerts();
        settleGrid();
    }
}

TEST_F(SharingFromTheGrid, ACardsShareButtonsReachTheKitThePinAndTheNetworks) {
    showGrid();
    auto cell = visibleCellAt(0);
    ASSERT_TRUE(cell && cell->card());
    auto card = cell->card();
    // A button added to the cell gives the shares a view to point from.
    auto button = std::make_shared<UIButton>(CGRectMake(12, 300, 30, 30));
    cell->addSubview(button);
    std::vector<std::string> opened;
    // Records every address the application is asked to open instead of opening it.
    application->setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });

    // The kit's menu, for the card's page.
    screen->shareCard(card, 4, button);
    settleGrid();
    auto menu = std::dynamic_pointer_cast<SYPopoverViewController>(SYCoreController::sharedInstance()->popoverController());
    ASSERT_TRUE(menu);
    const auto& item = menu->atNavigationController()->shareItem();
    EXPECT_EQ(item->shareURL(), card->permalink()->absoluteString());
    EXPECT_EQ(item->title(), card->title().value_or(""));
    EXPECT_EQ(shareEvents(), 1);
    menu->dismissPopoverAnimated(false);

    // The networks: the system says there is no account; the event still counts the try.
    screen->shareCard(card, 2, button);
    settleGrid();
    ASSERT_EQ(shownSystemAlerts().size(), 1u);
    EXPECT_EQ(shownSystemAlerts().front()->title(), "No Facebook Account");
    dismissSystemAlerts();
    EXPECT_EQ(shareEvents(), 2);

    // The pin: without the Pinterest application its store page is asked for.
    application->registerURLScheme("itms-apps");
    screen->shareCard(card, 1, button);
    application->unregisterURLScheme("itms-apps");
    // Index 1 with the pin application absent asks only for the store page.
    EXPECT_EQ(opened, std::vector<std::string>{"itms-apps://store/app/pinterest"});
    EXPECT_EQ(shareEvents(), 3);
}

TEST_F(SharingFromTheGrid, AReportOpensTheComposerWithTheExactMessage) {
    showGrid();
    auto card = visibleCellAt(0)->card();
    ASSERT_TRUE(card);

    // Without mail the user learns where to write.
    screen->shareCard(card, 5, nullptr);
    settleGrid();
    ASSERT_EQ(shownAlerts().size(), 1u);
    EXPECT_EQ(shownAlerts().front()->title(), std::nullopt);
    EXPECT_EQ(shownAlerts().front()->message(),
              std::string("Your device is not configured to send mail. You can contact us at\n") +
                  QDCardGridViewController::kReportEmailAddress + ".");
    dismissAlerts();

    std::vector<std::vector<std::string>> launches;
    // Enables mail handoff and records every launch instead of running it.
    MailHandOff::setEnabled(true);
    MailHandOff::setLauncher([&](const std::vector<std::string>& argv) {
        launches.push_back(argv);
        return true;
    });
    screen->shareCard(card, 5, nullptr);
    auto composer = std::dynamic_pointer_cast<MFMailComposeViewController>(screen->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->modalPresentationStyle(), UIModalPresentationFormSheet);
    EXPECT_EQ(composer->message().toRecipients, std::vector<std::string>{QDCardGridViewController::kReportEmailAddress});
    EXPECT_EQ(composer->message().subject, "quindara post #" + card->number().value_or(""));
    EXPECT_EQ(composer->message().body, "Hi quindara,\n\nI'd like to report an issue with this post.\n\n" +
                                            card->permalink()->absoluteString() +
                                            "\n\n***** Please describe the issue below *****\n\n");
    EXPECT_FALSE(composer->isHTML());
    // The composer reports its end and the screen takes it down.
    EXPECT_TRUE(waitFor([&] { return screen->presentedViewController() == nullptr; }));
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_NE(std::find(launches.front().begin(), launches.front().end(), MailHandOff::mailtoURI(composer->message())),
              launches.front().end());
    // Both settings are reset, so no later test launches mail or sees it enabled.
    MailHandOff::setLauncher(nullptr);
    MailHandOff::setEnabled(false);
    // Neither report counts as a share event.
    EXPECT_EQ(shareEvents(), 0);
}
