// The site menu: the rows by login state, what each row asks of its owner
// and in which order, the addresses it opens, the footer's links, the
// support mail without a mail account, and how it looks over the grid.
#include "screens/QDHamburgerPopoverViewController.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "common/QDAuthenticationManager.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "screens/QDAlertView.h"
#include "screens/QDCardGridViewController.h"
#include "screens/QDGridHeaderView.h"
#include "screens/QDPopoverCollectionViewCell.h"
#include "platform/ui/UICollectionView.h"
#include "widgets/link_label/LLAttributedLabel.h"
#include "tests/screens/QDCardGridViewControllerTestFixture.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

// Records the owner's calls and the addresses asked for, in order.
class MenuOwner final : public QDHamburgerPopoverViewControllerDelegate {
public:
    // Each override appends one fixed word to calls, so a test can compare the owner's whole
    // ordered reaction as one vector. "finish" stands for popoverDidFinish, the menu asking to be
    // closed, and it is kept apart from the row's own request so the order of the two can be
    // checked.
    void popoverDidFinish(QDPopoverViewController&) override { calls.push_back("finish"); }
    void showGesturesGuide() override { calls.push_back("gestures guide"); }
    void showFavorites() override { calls.push_back("favorites"); }
    void showLogin() override { calls.push_back("login"); }
    void showForgotLogin() override { calls.push_back("forgot login"); }
    void showProfile() override { calls.push_back("profile"); }
    void showRegister() override { calls.push_back("register"); }
    void showSubmissions() override { calls.push_back("submissions"); }
    void showSavedPages() override { calls.push_back("saved pages"); }
    void loadHomepage() override { calls.push_back("homepage"); }
    // Shared with the fixture's notification observer, which appends "open <address>" here too.
    // Menu closing, owner requests and opened pages therefore land in one list and their relative
    // order is visible.
    std::vector<std::string> calls;
};

// Keeps only the titles, in row order, so a whole column compares against a plain list of strings.
std::vector<std::string> titles(const std::vector<QDHamburgerPopoverViewController::Row>& rows) {
    std::vector<std::string> texts;
    for (const auto& row : rows) texts.push_back(row.title);
    return texts;
}

class SiteMenuTest : public CardGridTest {
protected:
    // Each test gets a fresh menu with this owner as its delegate. Opened pages are seen through
    // the "OpenInEmbeddedWebView" notification, whose object is expected to be an NSURL; any other
    // object is logged as "open ?" so a wrong payload still shows up in the comparison.
    void SetUp() override {
        CardGridTest::SetUp();
        menu = std::make_shared<QDHamburgerPopoverViewController>();
        menu->setDelegate(owner);
        opened = NSNotificationCenter::defaultCenter()->addObserverForName(
            "OpenInEmbeddedWebView", nullptr, nullptr, [this](const NSNotification& notification) {
                auto url = std::dynamic_pointer_cast<NSURL>(notification.object());
                owner->calls.push_back("open " + (url ? url->absoluteString() : std::string("?")));
            });
    }
    // Loading the view first makes sure the collection view exists before a selection is sent. The
    // index path is built item first, section second, while tap takes the section first.
    void tap(long section, long item) {
        menu->view();
        menu->didSelectItemAtIndexPath(*menu->collectionView(), NSIndexPath::indexPathForItem(item, section));
    }

    // Built at member initialisation, so it already exists when SetUp hands it to the menu as
    // delegate.
    std::shared_ptr<MenuOwner> owner = std::make_shared<MenuOwner>();
    std::shared_ptr<QDHamburgerPopoverViewController> menu;
    NSNotificationToken opened;
};

}  // namespace

TEST_F(SiteMenuTest, TheFirstColumnFollowsTheLoginEachTimeItShows) {
    // Loading the view alone sets the columns and size; the first column's rows are filled only
    // when viewWillAppear runs below.
    menu->view();
    // Sized for the longest column ("about us", seven rows) and the footer.
    EXPECT_EQ(menu->contentSizeForViewInPopover(), CGSizeMake(768, 44 + 7 * 44 + 6 + 44));
    EXPECT_TRUE(menu->popoverIsFullWidth());
    EXPECT_EQ(menu->sectionTitles(), (std::vector<std::string>{"profile", "about us", "connect", "quindara"}));

    // Called again after every login change, because this is where the first column is rebuilt
    // from the current login state.
    menu->viewWillAppear(false);
    EXPECT_EQ(titles(menu->sections()[0]), (std::vector<std::string>{"login", "register", "forgot login?"}));
    EXPECT_EQ(menu->collectionView()->numberOfItemsInSection(0), 3);

    // Logged in, the first column has six rows. That is still fewer than the seven the size was
    // computed from, so the height checked below does not change.
    logIn("demo", "demo");
    menu->viewWillAppear(false);
    EXPECT_EQ(titles(menu->sections()[0]), (std::vector<std::string>{"logout", "my homepage", "my saved pages",
                                                                    "my submissions", "my favorites", "my profile"}));
    EXPECT_EQ(menu->contentSizeForViewInPopover().height, 44 + 7 * 44 + 6 + 44) << "the size stays";
}

TEST_F(SiteMenuTest, RowsAskTheOwnerInTheirOrder) {
    struct Row {
        const char* name;
        bool loggedIn;
        long section, item;
        std::vector<std::string> calls;
    };
    // Each entry sets the login state, taps one cell and lists the owner's calls in the order they
    // must come. Rows that ask the owner for something report "finish" first, while rows that open
    // a page open it before "finish". Favorites and the gestures guide report no "finish" because
    // the owner closes the menu itself.
    const std::array<Row, 15> rows{{
        {"my homepage", true, 0, 1, {"finish", "homepage"}},
        {"my saved pages", true, 0, 2, {"finish", "saved pages"}},
        {"my submissions", true, 0, 3, {"finish", "submissions"}},
        {"my favorites: the owner closes the menu", true, 0, 4, {"favorites"}},
        {"my profile", true, 0, 5, {"finish", "profile"}},
        {"logout", true, 0, 0, {"finish"}},
        {"login", false, 0, 0, {"finish", "login"}},
        {"register", false, 0, 1, {"finish", "register"}},
        {"forgot login?", false, 0, 2, {"finish", "forgot login"}},
        {"gestures guide: the owner closes the menu", false, 1, 0, {"gestures guide"}},
        {"about", false, 1, 1, {"open https://quindara.test/about-ipad", "finish"}},
        {"advertise", false, 1, 6, {"open https://quindara.test/advertise", "finish"}},
        // The test settings name no social addresses: the row stays and does nothing.
        {"facebook without its setting", false, 2, 0, {}},
        {"a family site", false, 3, 0, {"open https://www.tamberlin.com", "finish"}},
        {"the blog", false, 3, 5, {"open https://blog.quindara.com", "finish"}},
    }};
    // The login state carries over from one entry to the next and is switched only when an entry
    // needs the other state. The "logout" entry comes last among the logged-in entries, so its own
    // tap does the logging out.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.loggedIn && !QDAuthenticationManager::sharedInstance()->hasCredentials()) logIn("demo", "demo");
        if (!row.loggedIn && QDAuthenticationManager::sharedInstance()->hasCredentials()) logOut();
        // Emptied before each tap so only this entry's calls are compared.
        owner->calls.clear();
        tap(row.section, row.item);
        EXPECT_EQ(owner->calls, row.calls);
    }
    EXPECT_FALSE(QDAuthenticationManager::sharedInstance()->hasCredentials()) << "logout logged out";
}

TEST_F(SiteMenuTest, TheProfileColumnMeansWhatTheLoginIsAtTheTap) {
    // The rows are drawn logged out, where item 1 is "register". The tap after logging in still
    // reaches the homepage, because the menu decides what a row means from the login state at the
    // moment of the tap, not from the rows it drew.
    menu->viewWillAppear(false);  // drawn logged out
    logIn("demo", "demo");
    tap(0, 1);
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"finish", "homepage"}));
}

TEST_F(SiteMenuTest, FooterLinksOpenTheTermsAndThePrivacyPolicy) {
    menu->view();
    // The link's address is a dictionary whose "type" chooses the page. Only "terms" and "privacy"
    // do anything; an unknown type and an empty Value add no call at all, not even "finish".
    menu->didSelectLinkWithAddress(Value(ValueDictionary{{"type", Value("terms")}}));
    menu->didSelectLinkWithAddress(Value(ValueDictionary{{"type", Value("privacy")}}));
    menu->didSelectLinkWithAddress(Value(ValueDictionary{{"type", Value("elsewhere")}}));
    menu->didSelectLinkWithAddress(Value());
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"open https://quindara.test/terms", "finish",
                                                      "open https://quindara.test/privacy", "finish"}));
    // The footer joins its parts with " | ". Only the two policy parts are links; the version text
    // is plain.
    EXPECT_NE(menu->footerLabel()->text().find(" | terms of use | privacy policy | version "), std::string::npos);
    EXPECT_EQ(menu->footerLabel()->links().size(), 2u);
}

TEST_F(SiteMenuTest, SupportWithoutAMailAccountSaysWhereToWriteAndCloses) {
    // Section 1, item 4 is the support row of the "about us" column. With no mail account on the
    // host, the menu only closes itself and shows exactly one alert, with no title and a message
    // built from supportEmail().
    tap(1, 4);
    EXPECT_EQ(owner->calls, std::vector<std::string>{"finish"});
    const auto alerts = shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(alerts[0]->title());
    EXPECT_EQ(alerts[0]->message(),
              "Your device is not configured to send mail. You can contact us at " + menu->supportEmail() + ".");
}

// The menu over the grid, logged out and logged in (site-menu-<state>.png in
// the screenshot folder): every row shows its icon left of its title, and the
// footer's line sits in the middle of its band.
TEST_F(SiteMenuTest, EveryRowShowsItsIconInBothLoginStates) {
    showGrid();
    for (const bool loggedIn : {false, true}) {
        SCOPED_TRACE(loggedIn ? "logged in" : "logged out");
        if (loggedIn) logIn("demo", "demo");
        // Tag 8 picks the header's menu button; the same press later closes the menu again.
        ASSERT_TRUE(screen->didPressButton(screen->headerView()->buttonWithTag(8), 8));
        // Lets the popover finish presenting so the screenshot below shows it fully drawn.
        settleGrid();
        auto shown = screen->hamburgerController();
        ASSERT_TRUE(shown);
        auto list = shown->collectionView();
        // Taken once per login state, before any row is checked, so every ink check reads the same
        // frame.
        const auto shot = HeadlessHost::screenshot(1);
        ASSERT_TRUE(shot);
        HeadlessHost::writeScreenshot(
            screenshotFolder() + "/site-menu-" + (loggedIn ? "logged-in" : "logged-out") + ".png", 1);

        const auto& sections = shown->sections();
        // Six rows logged in and three logged out, matching the first test; the loop below covers
        // every section, not only this one.
        EXPECT_EQ(sections[0].size(), loggedIn ? 6u : 3u);
        for (long section = 0; section < long(sections.size()); ++section) {
            for (long item = 0; item < long(sections[std::size_t(section)].size()); ++item) {
                const auto& row = sections[std::size_t(section)][std::size_t(item)];
                SCOPED_TRACE(row.title);
                auto cell = std::dynamic_pointer_cast<QDPopoverCollectionViewCell>(
                    list->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(item, section)));
                ASSERT_TRUE(cell);
                ASSERT_TRUE(cell->image()) << row.imageName << " is missing from the bundle";
                EXPECT_EQ(cell->image()->size(), CGSizeMake(22, 22));
                auto icon = cell->imageView();
                EXPECT_FALSE(icon->isHidden());
                // The icon sits at x 32, and the title starts at 32 + 22 + 5 = 59: the icon's
                // width plus a 5-point gap.
                EXPECT_EQ(icon->frame().origin.x, 32);
                EXPECT_EQ(cell->label()->frame().origin.x, 32 + 22 + 5) << "the title follows the icon";
                // Converting to the window (nullptr) puts the rectangle in screenshot coordinates
                // for inkRows.
                const CGRect onScreen = icon->convertRectToView(icon->bounds(), nullptr);
                // The icon's on-screen rectangle must hold at least 15 rows of white pixels, so an
                // invisible or blank image fails even when the image object exists.
                EXPECT_GE(inkRows(*shot, onScreen, isWhiteInk).count, 15) << "the icon is drawn, white on the row";
            }
        }

        auto footer = shown->footerLabel();
        // The footer label's whole rectangle is used as the band, so centring is judged against
        // the label's full height.
        const CGRect band = footer->convertRectToView(footer->bounds(), nullptr);
        const InkRows text = inkRows(*shot, band, isWhiteInk);
        ASSERT_GT(text.count, 0);
        // The white text may sit at most 6 points off the middle of the band, in either direction.
        EXPECT_LE(std::abs(text.imbalance(band)), 6) << "footer text rows " << text.firstRow << " to " << text.lastRow;

        // A second press closes it.
        screen->didPressButton(screen->headerView()->buttonWithTag(8), 8);
        settleGrid();
        // Checks the popover controller itself, since the menu's controller can still exist after
        // it is hidden.
        EXPECT_FALSE(screen->hamburgerPopover()->isPopoverVisible());
        // Leaves the manager logged out once the logged-in pass ends.
        if (loggedIn) logOut();
    }
}
