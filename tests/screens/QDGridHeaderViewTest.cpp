// The grid header: which buttons show selected, the texts it takes from the
// card list, its layout in both orientations, taps reaching the delegate and
// how it looks.
#include "screens/QDGridHeaderView.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "common/QDSort.h"
#include "common/QDTimePeriod.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "screens/QDBiggerButton.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

// The test bundle's header colours (ScreensTestSupport.cpp).
constexpr uint32_t kBackground = 0x22303CFF, kSelected = 0xE8590CFF, kDivider = 0x0B1117FF;

class RecordingHeaderDelegate : public QDGridHeaderViewDelegate {
public:
    bool didPressButton(const std::shared_ptr<UIButton>& button, long type) override {
        pressed.push_back(type);
        EXPECT_EQ(button ? button->tag() : -1, type);
        return true;
    }
    void didGoToPage(int page) override { pages.push_back(page); }
    std::vector<long> pressed;
    std::vector<int> pages;
};

class NoLoads : public QDCardListLoaderDelegate {
public:
    void loadFailure(const std::shared_ptr<NSError>&) override {}
};

class QDGridHeaderViewTest : public UITestFixture {
protected:
    // The header is released before the base fixture's teardown runs, so it goes away while the UI
    // environment it was built in still exists.
    void TearDown() override {
        header.reset();
        UITestFixture::TearDown();
    }

    // The header laid out at the width of the screen in the current orientation.
    void layOut(CGFloat width) {
        // The height is always 44. Constraints are marked for update, then layout is marked and
        // forced with layoutIfNeeded, so every subview frame can be read right after this call
        // returns without spinning the run loop.
        header->setFrame(CGRectMake(0, 0, width, 44));
        header->setNeedsUpdateConstraints();
        header->setNeedsLayout();
        header->layoutIfNeeded();
    }

    // A button counts as selected only by its drawn background colour being near kSelected, not by
    // selectedButton(). Tags come back in buttons() order, so an empty vector means nothing is
    // drawn selected.
    std::vector<long> selectedTags() const {
        std::vector<long> tags;
        for (const auto& button : header->buttons())
            if (colorNear(button->backgroundColor(), kSelected)) tags.push_back(button->tag());
        return tags;
    }

    std::shared_ptr<QDCardList> makeCardList() { return std::make_shared<QDCardList>(loads); }

    // The header is 768 points wide from the start, the same width the portrait layout uses.
    std::shared_ptr<QDGridHeaderView> header = QDGridHeaderView::create(CGRectMake(0, 0, 768, 44));
    std::shared_ptr<RecordingHeaderDelegate> delegate = std::make_shared<RecordingHeaderDelegate>();
    std::shared_ptr<NoLoads> loads = std::make_shared<NoLoads>();
};

TEST_F(QDGridHeaderViewTest, HoldsTheNineButtonsInOrderWithTheirPicturesAndTitles) {
    struct Row {
        long tag;
        const char* image;
        const char* title;
    };
    // Rows follow buttons() order. Only the first row, the hamburger, starts with the selected
    // colour. "99,999" is the pagination title before any page is known.
    const std::array<Row, 9> rows{{
        {QDGridHeaderButtonHamburger, "header-loggedout", ""},
        {QDGridHeaderButtonShare, "header-share", ""},
        {QDGridHeaderButtonHome, "header-home", ""},
        {QDGridHeaderButtonFavorites, "header-29-heart", "favorites"},
        {QDGridHeaderButtonCategories, "header-categories", "categories"},
        {QDGridHeaderButtonPagination, "header-410-page", "99,999"},
        {QDGridHeaderButtonSearch, "header-06-magnify", "search"},
        {QDGridHeaderButtonDate, "header-11-clock", "last month"},
        {QDGridHeaderButtonSort, "header-423-sort-ascending", "most favorited"},
    }};
    ASSERT_EQ(header->buttons().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].image);
        const auto& button = header->buttons()[i];
        EXPECT_EQ(button->tag(), rows[i].tag);
        // The image must exist first, or the next comparison could pass with two null images.
        ASSERT_TRUE(UIImage::imageNamed(rows[i].image));
        EXPECT_EQ(button->imageForState(UIControlStateNormal), UIImage::imageNamed(rows[i].image));
        EXPECT_EQ(button->titleForState(UIControlStateNormal), rows[i].title);
        // Only index 0, the hamburger, is drawn selected as built, which matches the "as built"
        // row of SelectionTable (tag 8).
        EXPECT_TRUE(colorNear(button->backgroundColor(), i == 0 ? kSelected : kBackground));
    }
    EXPECT_TRUE(colorNear(header->backgroundColor(), kDivider));
    // With no card list attached, the logo shows in place of the title.
    EXPECT_FALSE(header->logoView()->isHidden());
    EXPECT_TRUE(header->titleView()->isHidden());

    // Both directions are checked, so logging out restores the logged-out picture and does not
    // keep the logged-in one.
    header->authenticationChanged(true);
    EXPECT_EQ(header->hamburgerButton()->imageForState(UIControlStateNormal), UIImage::imageNamed("header-loggedin"));
    header->authenticationChanged(false);
    EXPECT_EQ(header->hamburgerButton()->imageForState(UIControlStateNormal), UIImage::imageNamed("header-loggedout"));
}

// The grid screen selects the button whose popover it opens and the site-menu
// button (8) when none is open.
TEST_F(QDGridHeaderViewTest, SelectionTable) {
    // tagsSet is applied in order. selected is what selectedButton() then returns, and
    // shownSelected is the list of tags drawn with the selected colour.
    struct Row {
        const char* name;
        std::vector<long> tagsSet;
        long selected;
        std::vector<long> shownSelected;
    };
    // The rows show the rules. The last call wins. Selecting the same button twice keeps it
    // selected rather than toggling it off. Tag 0 selects nothing. An unknown tag also clears the
    // selection: 6 followed by 42 ends at 0 with nothing drawn, not at 6.
    const std::vector<Row> rows{
        {"as built", {}, 8, {8}},
        {"sort popover open", {1}, 1, {1}},
        {"sort popover closed again", {1, 8}, 8, {8}},
        {"time period after sort", {1, 2}, 2, {2}},
        {"categories, then home", {5, 9}, 9, {9}},
        {"the same button twice", {3, 3}, 3, {3}},
        {"no button", {0}, 0, {}},
        {"a tag no button has", {6, 42}, 0, {}},
        {"share after none", {0, 7}, 7, {7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh header, so no selection carries over from an earlier row.
        header = QDGridHeaderView::create(CGRectMake(0, 0, 768, 44));
        for (long tag : row.tagsSet) header->setSelectedButton(tag);
        settle();
        EXPECT_EQ(header->selectedButton(), row.selected);
        EXPECT_EQ(selectedTags(), row.shownSelected);
    }
}

TEST_F(QDGridHeaderViewTest, ShowsTheSortPeriodAndTitleOfItsCardList) {
    auto list = makeCardList();
    const auto& description = list->cardListDescription();
    // Sort and period are set before the list is attached, so setCardList must read the
    // description's current values.
    description->setSort(2);
    description->setTimePeriod(1);
    header->setCardList(list);
    EXPECT_EQ(header->sortButton()->titleForState(UIControlStateNormal), QDSort::stringForSortType(2));
    EXPECT_EQ(header->dateButton()->titleForState(UIControlStateNormal), QDTimePeriod::stringForTimePeriodType(1));

    // No second setCardList call is made, so these titles can only change if the header follows
    // the description's changes.
    description->setSort(3);
    description->setTimePeriod(2);
    EXPECT_EQ(header->sortButton()->titleForState(UIControlStateNormal), QDSort::stringForSortType(3));
    EXPECT_EQ(header->dateButton()->titleForState(UIControlStateNormal), QDTimePeriod::stringForTimePeriodType(2));

    // A forced title swaps the logo for the title label.
    description->setForcedTitle(std::string("beaches at dusk"));
    EXPECT_EQ(header->titleView()->text(), "beaches at dusk");
    EXPECT_FALSE(header->titleView()->isHidden());
    EXPECT_TRUE(header->logoView()->isHidden());

    description->setForcedTitle(std::nullopt);
    // This assertion confirms the description has no title left at all, so the label hides because
    // the title is absent.
    ASSERT_FALSE(description->title());
    EXPECT_TRUE(header->titleView()->isHidden());
    EXPECT_FALSE(header->logoView()->isHidden());
}

TEST_F(QDGridHeaderViewTest, FollowsOnlyTheLatestCardList) {
    auto first = makeCardList();
    auto second = makeCardList();
    header->setCardList(first);
    header->setCardList(second);
    // Changes to the replaced list are no longer followed. stringForSortType(1) is the sort the
    // test expects a freshly made list to have.
    first->cardListDescription()->setSort(3);
    EXPECT_EQ(header->sortButton()->titleForState(UIControlStateNormal), QDSort::stringForSortType(1));

    // No list: the titles stay and changes of the old one are not followed.
    header->setCardList(nullptr);
    second->cardListDescription()->setSort(3);
    second->cardListDescription()->setForcedTitle(std::string("ignored"));
    // Setting a null list clears cardList() but keeps the last titles shown.
    EXPECT_EQ(header->cardList(), nullptr);
    EXPECT_EQ(header->sortButton()->titleForState(UIControlStateNormal), QDSort::stringForSortType(1));
    EXPECT_TRUE(header->titleView()->isHidden());
}

TEST_F(QDGridHeaderViewTest, ThePageChangedNotificationSetsThePageNumber) {
    // The page number arrives as the notification's value and is shown grouped: 1234 becomes
    // "1,234".
    NSNotificationCenter::defaultCenter()->postNotificationName("PageChanged", nullptr, Value(1234));
    settle();
    EXPECT_EQ(header->paginationButton()->titleForState(UIControlStateNormal), "1,234");

    // Anything but a number leaves the page as it is.
    NSNotificationCenter::defaultCenter()->postNotificationName("PageChanged", nullptr, Value("three"));
    // A post with no value at all, like the text value above, must leave "1,234" in place.
    NSNotificationCenter::defaultCenter()->postNotificationName("PageChanged");
    settle();
    EXPECT_EQ(header->paginationButton()->titleForState(UIControlStateNormal), "1,234");

    // A header that is gone no longer listens.
    header.reset();
    // Nothing is expected here. The post must simply reach no header that has been released.
    NSNotificationCenter::defaultCenter()->postNotificationName("PageChanged", nullptr, Value(5));
    settle();
}

TEST_F(QDGridHeaderViewTest, PageNumbersAreGroupedAsTheCurrentLocaleDoes) {
    // ScopedEnvironment sets LC_ALL only for this test's scope, so the locale change does not leak
    // into later tests.
    ScopedEnvironment environment;
    environment.set("LC_ALL", "de_DE.UTF-8");
    auto german = QDGridHeaderView::create(CGRectMake(0, 0, 768, 44));
    // Even the initial title follows the locale in force when the header is made: 99999 becomes
    // "99.999".
    EXPECT_EQ(german->paginationButton()->titleForState(UIControlStateNormal), "99.999");
    NSNotificationCenter::defaultCenter()->postNotificationName("PageChanged", nullptr, Value(1234567));
    settle();
    EXPECT_EQ(german->paginationButton()->titleForState(UIControlStateNormal), "1.234.567");
    // The fixture's header was made before LC_ALL changed and keeps comma grouping, so each header
    // uses the locale it was created under. Both headers hear the same notification.
    EXPECT_EQ(header->paginationButton()->titleForState(UIControlStateNormal), "1,234,567");
}

TEST_F(QDGridHeaderViewTest, PortraitLayout) {
    application->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    layOut(768);
    const auto& views = header->viewBindings();
    // The hamburger fills 0..44, and the container starts at 45, leaving a 1-point gap.
    EXPECT_TRUE(CGRectEqualToRect(views.at("hamburgerButton")->frame(), CGRectMake(0, 0, 44, 44)));
    EXPECT_EQ(views.at("containerView")->frame().origin.x, 45);
    EXPECT_EQ(views.at("containerView")->frame().size.height, 44);
    EXPECT_EQ(views.at("homeButton")->frame().size.width, 44);
    // In portrait the favorites and share buttons collapse to zero width at the right edge (x
    // 768). This makes categories the last visible button, ending at 768.
    EXPECT_TRUE(CGRectEqualToRect(views.at("favoritesButton")->frame(), CGRectMake(768, 0, 0, 44)));
    EXPECT_TRUE(CGRectEqualToRect(views.at("shareButton")->frame(), CGRectMake(768, 0, 0, 44)));
    EXPECT_EQ(CGRectGetMaxX(views.at("categoriesButton")->frame()), 768);
    EXPECT_GE(views.at("searchButton")->frame().size.width, 44);
    EXPECT_GE(views.at("categoriesButton")->frame().size.width, 44);
    // Each button follows the previous one after a 1-point gap.
    const char* const chain[] = {"containerView", "homeButton", "sortButton", "dateButton",
                                 "searchButton", "paginationButton", "categoriesButton"};
    for (std::size_t i = 1; i < std::size(chain); ++i) {
        SCOPED_TRACE(chain[i]);
        // Each button's origin is the previous one's maxX plus 1, and every button spans the full
        // 44-point height.
        EXPECT_EQ(views.at(chain[i])->frame().origin.x, CGRectGetMaxX(views.at(chain[i - 1])->frame()) + 1);
        EXPECT_EQ(views.at(chain[i])->frame().origin.y, 0);
        EXPECT_EQ(views.at(chain[i])->frame().size.height, 44);
    }
    EXPECT_GT(header->containerView()->frame().size.width, 150);
    // Portrait hides the search and categories titles and gives search no extra width. Landscape
    // shows them with extraWidth 10.
    EXPECT_EQ(header->searchButton()->titleForState(UIControlStateNormal), "");
    EXPECT_EQ(header->categoriesButton()->titleForState(UIControlStateNormal), "");
    EXPECT_EQ(header->searchButton()->extraWidth(), 0);
    const CGFloat containerWidth = header->containerView()->frame().size.width;
    // The logo is inset 10 points from the container's left and fills the rest of its width at
    // full height.
    EXPECT_TRUE(CGRectEqualToRect(header->logoView()->frame(), CGRectMake(10, 0, containerWidth - 10, 44)));
    const auto image = screenshotOf(*header, "grid-header-portrait");
    ASSERT_TRUE(image);
    // Pixel (2,2) lies inside the hamburger, which is drawn selected as built. Pixel 766 lies
    // inside categories, the last button.
    EXPECT_TRUE(pixelNear(*image, 2, 2, kSelected));
    EXPECT_TRUE(pixelNear(*image, 766, 2, kBackground)) << "the categories button ends the bar";
}

TEST_F(QDGridHeaderViewTest, LandscapeLayoutAndRotatingBack) {
    application->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
    layOut(1024);
    const auto& views = header->viewBindings();
    // At 1024 points the share button takes 980..1024, and favorites ends at 979 after a 1-point
    // gap. Categories must then end at 978.
    EXPECT_TRUE(CGRectEqualToRect(views.at("shareButton")->frame(), CGRectMake(980, 0, 44, 44)));
    EXPECT_GT(views.at("favoritesButton")->frame().size.width, 44);
    EXPECT_EQ(CGRectGetMaxX(views.at("favoritesButton")->frame()), 979);
    EXPECT_EQ(CGRectGetMaxX(views.at("categoriesButton")->frame()) + 1, views.at("favoritesButton")->frame().origin.x);
    EXPECT_EQ(header->searchButton()->titleForState(UIControlStateNormal), "search");
    EXPECT_EQ(header->categoriesButton()->titleForState(UIControlStateNormal), "categories");
    EXPECT_EQ(header->searchButton()->extraWidth(), 10);

    // Rotating back to portrait collapses favorites and share again and drops the search title.
    // The views map still refers to the same subviews.
    application->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    layOut(768);
    EXPECT_EQ(views.at("favoritesButton")->frame().size.width, 0);
    EXPECT_EQ(views.at("shareButton")->frame().size.width, 0);
    EXPECT_EQ(header->searchButton()->titleForState(UIControlStateNormal), "");

    // LandscapeRight is treated like LandscapeLeft.
    application->setStatusBarOrientation(UIInterfaceOrientationLandscapeRight);
    layOut(1024);
    EXPECT_EQ(views.at("shareButton")->frame().size.width, 44);
    EXPECT_EQ(header->categoriesButton()->titleForState(UIControlStateNormal), "categories");
}

TEST_F(QDGridHeaderViewTest, TapsReachTheDelegate) {
    // The header is put in a key window so the driver's taps can hit its views.
    auto window = makeKeyWindow();
    window->addSubview(header);
    layOut(768);
    HeadlessDriver driver;
    header->setDelegate(delegate);
    // These are only the buttons with width in portrait. Favorites and share are zero wide at 768
    // and are left out.
    const long visible[] = {QDGridHeaderButtonHamburger, QDGridHeaderButtonHome,   QDGridHeaderButtonSort,
                            QDGridHeaderButtonDate,      QDGridHeaderButtonSearch, QDGridHeaderButtonPagination,
                            QDGridHeaderButtonCategories};
    for (long tag : visible) driver.tapView(header->buttonWithTag(tag));
    // Each tap reports its own tag, in tap order, and RecordingHeaderDelegate also checks that the
    // button passed carries that tag.
    EXPECT_EQ(delegate->pressed, std::vector<long>(std::begin(visible), std::end(visible)));
    EXPECT_TRUE(delegate->pages.empty());

    // Tapping the logo requests page 1 rather than reporting a button press.
    driver.tapView(header->logoView());
    EXPECT_EQ(delegate->pages, std::vector<int>{1});

    // Without a delegate a tap goes nowhere.
    header->setDelegate(nullptr);
    driver.tapView(header->sortButton());
    driver.tapView(header->containerView());
    EXPECT_EQ(delegate->pressed.size(), std::size(visible));
    EXPECT_EQ(delegate->pages.size(), 1u);
    // The window is hidden so it does not stay on screen after the test.
    window->setHidden(true);
}

TEST_F(QDGridHeaderViewTest, Screenshot) {
    application->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
    auto list = makeCardList();
    header->setCardList(list);
    layOut(1024);
    // The sort button is selected after layout, which moves the selection colour off the
    // hamburger.
    header->setSelectedButton(QDGridHeaderButtonSort);
    settle();
    const auto image = screenshotOf(*header, "grid-header-landscape");
    ASSERT_TRUE(image);
    const CGRect sort = header->sortButton()->frame();
    const CGRect logo = header->logoView()->frame();
    // Pixel (2,2) is in the hamburger, now drawn in the plain background colour because sort holds
    // the selection.
    EXPECT_TRUE(pixelNear(*image, 2, 2, kBackground)) << std::hex << pixelRGBA(*image, 2, 2);
    // x 44 is the 1-point gap between the hamburger (0..44) and the container (from 45), where the
    // header's own divider colour shows through.
    EXPECT_TRUE(pixelNear(*image, 44, 20, kDivider)) << std::hex << pixelRGBA(*image, 44, 20);
    // One point inside the sort button's left edge, so the pixel is within its selected
    // background.
    const int sortX = int(sort.origin.x) + 1;
    EXPECT_TRUE(pixelNear(*image, sortX, 2, kSelected)) << std::hex << pixelRGBA(*image, sortX, 2);
    // The logo's round mark, turned white.
    EXPECT_TRUE(pixelNear(*image, 45 + int(logo.origin.x) + 15, 22, 0xFFFFFFFF, 24))
        << std::hex << pixelRGBA(*image, 45 + int(logo.origin.x) + 15, 22);
    // Three points left of the container's right end, near the bottom, only the background colour
    // should show.
    EXPECT_TRUE(pixelNear(*image, int(CGRectGetMaxX(header->containerView()->frame())) - 3, 40, kBackground));
    // The orientation is put back to portrait so later tests do not start in landscape.
    application->setStatusBarOrientation(UIInterfaceOrientationPortrait);
}

}  // namespace
