// The grid screen with its real header popovers: where they hang, what a
// choice in each does to the list, which popovers close after a change, the
// site menu giving way to the gestures guide, and the full-width popovers
// made anew after a rotation.
#include <gtest/gtest.h>

#include <array>

#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "common/QDQueryParameter.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UITextField.h"
#include "screens/QDCategoriesCollectionDataSource.h"
#include "screens/UIScrollView+CurrentPage.h"
#include "tests/screens/QDCardGridViewControllerTestFixture.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

class GridPopoversTest : public CardGridTest {
protected:
    // Presses a header button and lets the popover settle.
    bool press(long type) {
        // Answers didPressButton's result: true when the press opened a popover.
        const bool opened = screen->didPressButton(screen->headerView()->buttonWithTag(type), type);
        settleGrid();
        return opened;
    }
    // The popover's frame in the screen's coordinates (those of the
    // interface's orientation).
    CGRect popoverFrame(const std::shared_ptr<APPopoverController>& popover) const {
        // The popover's view frame is converted from its superview into the screen view's
        // coordinates, the same space buttonFrame uses, so edges can be compared directly.
        auto frame = popover->view();
        return frame->superview()->convertRectToView(frame->frame(), screen->view().get());
    }
    CGRect buttonFrame(long type) const {
        auto button = screen->headerView()->buttonWithTag(type);
        return button->superview()->convertRectToView(button->frame(), screen->view().get());
    }
};

}  // namespace

TEST_F(GridPopoversTest, PopoversHangUnderTheirButtonWithRightEdgesFlush) {
    showGrid();
    struct Row {
        const char* name;
        long type;
        CGSize size;  // the frame: content plus margins
    };
    const std::array<Row, 4> rows{{
        {"sort", 1, {198, 187}},
        {"time period", 2, {198, 187}},
        {"go to page", 4, {332, 52}},
        {"categories", 5, {551, 367}},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(press(row.type));
        const CGRect frame = popoverFrame(screen->lastPopover()), button = buttonFrame(row.type);
        EXPECT_EQ(frame.size, row.size);
        EXPECT_EQ(CGRectGetMinY(frame), CGRectGetMaxY(button));
        // Right edges flush, unless the popover would stick out at the left.
        EXPECT_EQ(CGRectGetMaxX(frame), std::max(CGRectGetMaxX(button), row.size.width));
    }
    // The full-width ones span the screen from its left edge.
    for (long type : {3L, 8L}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(press(type));
        const CGRect frame = popoverFrame(screen->lastPopover());
        EXPECT_EQ(frame.origin.x, 0);
        EXPECT_EQ(frame.size.width, 768);
        EXPECT_EQ(frame.size.height, type == 3 ? 491 + 8 : 44 + 7 * 44 + 6 + 44 + 8);
        EXPECT_EQ(CGRectGetMinY(frame), CGRectGetMaxY(buttonFrame(type)));
    }
}

TEST_F(GridPopoversTest, AChoiceChangesTheListAndClosesItsPopover) {
    showGrid();
    auto description = screen->cardList()->cardListDescription();
    auto header = screen->headerView();

    ASSERT_TRUE(press(1));
    // Choosing item 1 in the sort list sets sort 2, closes the popover and hands the selection
    // back to 8. Item 1 in the time-period list sets period 1.
    screen->sortController()->didSelectItemAtIndexPath(*screen->sortController()->collectionView(),
                                                       NSIndexPath::indexPathForItem(1, 0));
    settleGrid();
    EXPECT_EQ(description->sort(), 2);
    EXPECT_FALSE(screen->sortPopover()->isPopoverVisible());
    EXPECT_EQ(header->selectedButton(), 8);

    ASSERT_TRUE(press(2));
    screen->timePeriodController()->didSelectItemAtIndexPath(*screen->timePeriodController()->collectionView(),
                                                             NSIndexPath::indexPathForItem(1, 0));
    settleGrid();
    EXPECT_EQ(description->timePeriod(), 1);
    EXPECT_FALSE(screen->timePeriodPopover()->isPopoverVisible());

    ASSERT_TRUE(press(5));
    auto categories = screen->categoriesController();
    // Categories load asynchronously, so the test waits before taking the first name as its
    // choice.
    ASSERT_TRUE(waitFor([&] { return !categories->categoriesDataSource()->categories().empty(); }));
    const std::string chosen = categories->categoriesDataSource()->categories().front();
    categories->didSelectItemAtIndexPath(*categories->collectionView(), NSIndexPath::indexPathForItem(0, 0));
    settleGrid();
    EXPECT_FALSE(screen->categoriesPopover()->isPopoverVisible());
    // A category choice puts the list back on source 0, sort 1 and period 3, with a single
    // category parameter holding the chosen name.
    EXPECT_EQ(description->cardSource(), 0);
    EXPECT_EQ(description->sort(), 1);
    EXPECT_EQ(description->timePeriod(), 3);
    ASSERT_EQ(description->queryParameters().size(), 1u);
    auto category = std::dynamic_pointer_cast<QDCategoryQueryParameter>(description->queryParameters()[0]);
    ASSERT_TRUE(category);
    EXPECT_EQ(category->categories(), std::vector<std::string>{chosen});

    // Opened again, the popover marks that category.
    ASSERT_TRUE(press(5));
    // Reopened, the popover selects exactly one item, the chosen category.
    EXPECT_EQ(categories->collectionView()->indexPathsForSelectedItems().size(), 1u);
    EXPECT_EQ(categories->categoriesDataSource()->selectedCategory(), chosen);
    // Pressing another button while categories are open answers true, closes categories and
    // selects 3.
    ASSERT_TRUE(press(3)) << "another button takes over";
    EXPECT_FALSE(screen->categoriesPopover()->isPopoverVisible());
    EXPECT_EQ(header->selectedButton(), 3);
    // Starting a search closes its popover. The search adds a second parameter, so the category
    // stays alongside it.
    screen->searchController()->includeField()->setText("harbour");
    screen->searchController()->startSearch();
    settleGrid();
    EXPECT_FALSE(screen->searchPopover()->isPopoverVisible());
    ASSERT_EQ(description->queryParameters().size(), 2u) << "the category stays ticked in the search";
    EXPECT_EQ(header->selectedButton(), 8);
}

TEST_F(GridPopoversTest, GoToPageMovesTheGridAndCloses) {
    showGrid();
    // At least 36 cards are needed so that a third page exists to go to.
    ASSERT_TRUE(waitFor([&] { return screen->cardList()->count() >= 36; }));
    ASSERT_TRUE(press(4));
    auto pagination = screen->paginationController();
    EXPECT_TRUE(pagination->textField()->isFirstResponder()) << "the field has the keyboard at once";
    pagination->textField()->insertText("3");
    pagination->didPressGoButton();
    settleGrid();
    // Typing "3" goes to page index 2, because currentPage counts from 0.
    EXPECT_EQ(UIScrollViewCurrentPage::currentPage(*screen->gridView()), 2);
    EXPECT_FALSE(screen->paginationPopover()->isPopoverVisible());

    // Reopened, the field is empty again.
    ASSERT_TRUE(press(4));
    // The field is cleared on reopening. Go with an empty field only closes the popover and leaves
    // the grid on page index 2.
    EXPECT_EQ(pagination->textField()->text(), "");
    pagination->didPressGoButton();
    settleGrid();
    EXPECT_FALSE(screen->paginationPopover()->isPopoverVisible());
    EXPECT_EQ(UIScrollViewCurrentPage::currentPage(*screen->gridView()), 2);
}

TEST_F(GridPopoversTest, TheSiteMenuGivesWayToTheGesturesGuide) {
    showGrid();
    ASSERT_TRUE(press(8));
    auto menu = screen->hamburgerController();
    // The item at section 1, row 0 opens the gestures guide in its guide mode. The menu closes and
    // the header shows 8 selected.
    menu->didSelectItemAtIndexPath(*menu->collectionView(), NSIndexPath::indexPathForItem(0, 1));
    settleGrid();
    EXPECT_FALSE(screen->hamburgerPopover()->isPopoverVisible());
    ASSERT_TRUE(screen->gestureOverlay());
    EXPECT_EQ(screen->gestureOverlay()->gestureViewMode(), QDGestureView::kGesturesGuide);
    EXPECT_EQ(screen->headerView()->selectedButton(), 8);

    // "my favorites" is the owner's to close as well.
    screen->gestureOverlay()->hideView();
    settleGrid();
    logIn("demo", "demo");
    ASSERT_TRUE(press(8));
    // After logging in, viewWillAppear is called by hand so the menu reloads its items before row
    // 4 of section 0 is chosen. That choice switches to card source 1 and closes the menu.
    menu->viewWillAppear(false);
    menu->didSelectItemAtIndexPath(*menu->collectionView(), NSIndexPath::indexPathForItem(4, 0));
    settleGrid();
    EXPECT_FALSE(screen->hamburgerPopover()->isPopoverVisible());
    EXPECT_EQ(screen->cardList()->cardListDescription()->cardSource(), 1);
}

TEST_F(GridPopoversTest, FullWidthPopoversAreMadeAnewAfterARotation) {
    showGrid();
    struct Row {
        const char* name;
        long type;
        bool madeAnew;
    };
    // Search and the site menu are replaced on rotation by new popovers 1024 wide, while sort
    // keeps its own. Each stays shown under its button in the new orientation.
    const std::array<Row, 3> rows{{{"search", 3, true}, {"site menu", 8, true}, {"sort", 1, false}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(press(row.type));
        auto before = screen->lastPopover();
        driver.rotate(UIDeviceOrientationLandscapeLeft);
        settleGrid();
        auto after = screen->lastPopover();
        ASSERT_TRUE(after);
        EXPECT_TRUE(after->isPopoverVisible());
        EXPECT_EQ(after != before, row.madeAnew);
        EXPECT_EQ(screen->headerView()->selectedButton(), row.type);
        const CGRect frame = popoverFrame(after), button = buttonFrame(row.type);
        EXPECT_EQ(CGRectGetMinY(frame), CGRectGetMaxY(button)) << "under its button in the new orientation";
        if (row.madeAnew) {
            EXPECT_EQ(frame.size.width, 1024);
        }
        // Back in portrait a popover is still shown, and pressing the row's button closes it and
        // answers false.
        driver.rotate(UIDeviceOrientationPortrait);
        settleGrid();
        ASSERT_TRUE(screen->lastPopover());
        EXPECT_TRUE(screen->lastPopover()->isPopoverVisible());
        // Closed by its button again.
        EXPECT_FALSE(press(row.type));
        EXPECT_FALSE(screen->lastPopover()->isPopoverVisible());
    }
    // A closed search popover is dropped too, and made for the new width when next opened.
    ASSERT_TRUE(press(3));
    EXPECT_FALSE(press(3));
    driver.rotate(UIDeviceOrientationLandscapeLeft);
    settleGrid();
    EXPECT_FALSE(screen->searchController());
    ASSERT_TRUE(press(3));
    EXPECT_EQ(screen->searchController()->contentSizeForViewInPopover().width, 1024);
}
