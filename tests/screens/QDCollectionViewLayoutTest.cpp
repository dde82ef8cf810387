/*
 * Checks a paged grid layout for collection views: cells of a set size in columns and rows per
 * page, pages side by side horizontally, with paging on. The Grid helper sets the status bar
 * orientation, which the spacings depend on, builds a view of the given size around the layout,
 * lays it out and then calls prepareLayout, and every test reads results only after that order of
 * calls. The orientation is app-wide state, so Grid's destructor puts it back to portrait for the
 * next test.
 */
#include "screens/QDCollectionViewLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/ui/UIApplication.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UICollectionViewCell.h"
#include "platform/ui/UICollectionViewDataSource.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

// Reports a fixed number of items and hands out blank cells; these tests only look at the count.
class CardsDataSource : public UICollectionViewDataSource {
public:
    explicit CardsDataSource(long count) : count_(count) {}
    long numberOfItemsInSection(UICollectionView&, long) override { return count_; }
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView&, const NSIndexPathPtr&) override {
        return std::make_shared<UICollectionViewCell>(CGRectZero);
    }

private:
    long count_;
};

// A grid of `cards` 220-point cells in the given orientation and size, prepared.
struct Grid {
    std::shared_ptr<QDCollectionViewLayout> layout = std::make_shared<QDCollectionViewLayout>();
    std::shared_ptr<CardsDataSource> dataSource;
    std::shared_ptr<UICollectionView> view;

    // The orientation is set before the view is built, so both the layout pass and prepareLayout
    // see it.
    Grid(long cards, UIInterfaceOrientation orientation, CGSize size)
        : dataSource(std::make_shared<CardsDataSource>(cards)) {
        UIApplication::sharedApplication()->setStatusBarOrientation(orientation);
        layout->setCellSize(CGSizeMake(220, 220));
        view = std::make_shared<UICollectionView>(CGRectMake(0, 0, size.width, size.height), layout);
        view->setDataSource(dataSource);
        view->layoutIfNeeded();
        layout->prepareLayout();
    }
    // Restores portrait so one test's orientation doesn't leak into the next.
    ~Grid() { UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationPortrait); }
};

const CGSize kPortrait = CGSizeMake(768, 900), kLandscape = CGSizeMake(1024, 700);

}  // namespace

TEST(QDCollectionViewLayout, StartsWithHundredPointCells) {
    QDCollectionViewLayout layout;
    EXPECT_TRUE(CGSizeEqualToSize(layout.cellSize(), CGSizeMake(100, 100)));
}

TEST(QDCollectionViewLayout, PagesAndContentSize) {
    struct Row {
        const char* name;
        long cards;
        UIInterfaceOrientation orientation;
        CGSize size;
        int columns, rows;
        CGFloat contentWidth;
        float top, left;
    };
    // Pages are whole: 25 cards at 12 a page need 3 pages, so the content is 3 × 768 wide; 13
    // landscape cards at 4 × 3 need 2 × 1024; no cards give width 0. In every row the content
    // height is the view's height. Top and left spacing follow the orientation alone: even the
    // 200-point grid, too small for one 220-point cell, gets 20 and 41.
    const std::array<Row, 6> rows{{
        {"25 cards in portrait", 25, UIInterfaceOrientationPortrait, kPortrait, 3, 4, 3 * 768, 20, 41},
        {"one full page", 12, UIInterfaceOrientationPortraitUpsideDown, kPortrait, 3, 4, 768, 20, 41},
        {"13 cards in landscape", 13, UIInterfaceOrientationLandscapeLeft, kLandscape, 4, 3, 2 * 1024, 9, 53},
        {"landscape right", 24, UIInterfaceOrientationLandscapeRight, kLandscape, 4, 3, 2 * 1024, 9, 53},
        {"no cards", 0, UIInterfaceOrientationPortrait, kPortrait, 3, 4, 0, 20, 41},
        {"grid smaller than a cell", 5, UIInterfaceOrientationPortrait, CGSizeMake(200, 200), 0, 0, 0, 20, 41},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Grid grid(row.cards, row.orientation, row.size);
        EXPECT_EQ(grid.layout->cellCount(), row.cards);
        EXPECT_EQ(grid.layout->columnsPerPage(), row.columns);
        EXPECT_EQ(grid.layout->rowsPerPage(), row.rows);
        EXPECT_EQ(grid.layout->perPage(), row.columns * row.rows);
        EXPECT_TRUE(CGSizeEqualToSize(grid.layout->collectionViewContentSize(), CGSizeMake(row.contentWidth, row.size.height)));
        EXPECT_EQ(grid.layout->topSpacing(), row.top);
        EXPECT_EQ(grid.layout->leftSpacing(), row.left);
        EXPECT_TRUE(CGSizeEqualToSize(grid.layout->cellSpacing(), CGSizeMake(13, 13)));
        EXPECT_TRUE(grid.view->isPagingEnabled());
    }
}

TEST(QDCollectionViewLayout, ItemFramesRoundedDownToEvenPoints) {
    struct Row {
        const char* name;
        UIInterfaceOrientation orientation;
        long item;
        CGPoint origin;
    };
    // Each origin is page × view width + left spacing + column × 233, and top spacing + row × 233
    // (a 220-point cell plus 13), rounded down to an even number. Item 5 in portrait is row 1,
    // column 2: 41 + 466 = 507 becomes 506 and 20 + 233 = 253 becomes 252. Item 13 in landscape is
    // on page 1, column 1: 1024 + 53 + 233 = 1310, with 9 becoming 8.
    const std::array<Row, 7> rows{{
        {"first card, portrait: 41 becomes 40", UIInterfaceOrientationPortrait, 0, CGPointMake(40, 20)},
        {"column 2, row 1", UIInterfaceOrientationPortrait, 5, CGPointMake(506, 252)},
        {"last card of the first page: 719 becomes 718", UIInterfaceOrientationPortrait, 11, CGPointMake(506, 718)},
        {"first card of the second page", UIInterfaceOrientationPortrait, 12, CGPointMake(808, 20)},
        {"first card, landscape: 53 and 9 become 52 and 8", UIInterfaceOrientationLandscapeLeft, 0, CGPointMake(52, 8)},
        {"column 1, row 1, landscape", UIInterfaceOrientationLandscapeLeft, 5, CGPointMake(286, 242)},
        {"second page, landscape", UIInterfaceOrientationLandscapeRight, 13, CGPointMake(1024 + 286, 8)},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both portrait values are the lowest in the orientation enum, so this picks the view size
        // that matches the row's orientation.
        const bool portrait = row.orientation <= UIInterfaceOrientationPortraitUpsideDown;
        Grid grid(30, row.orientation, portrait ? kPortrait : kLandscape);
        const auto attributes = grid.layout->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(row.item, 0));
        EXPECT_TRUE(CGRectEqualToRect(attributes->frame(), CGRectMake(row.origin.x, row.origin.y, 220, 220)))
            << ::testing::PrintToString(attributes->frame());
    }
}

TEST(QDCollectionViewLayout, CellsInARectangleGoColumnByColumnAcrossPages) {
    struct Row {
        const char* name;
        long cards;
        CGRect rect;
        std::vector<long> items;
    };
    // Cards are numbered across each row and returned column by column: in portrait, column c of
    // page p holds p × 12 + c, then +3, +6 and +9. A query returns whole columns, all four cards
    // even for a rectangle one point tall. The first rectangle also brings in page 1's first
    // column, and with 14 cards that column holds only card 12.
    const std::array<Row, 5> rows{{
        {"the first page and the next page's first column", 25, CGRectMake(0, 0, 768, 900),
         {0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11, 12, 15, 18, 21}},
        {"from the middle of the last column into the next page", 25, CGRectMake(500, 0, 300, 1),
         {2, 5, 8, 11, 12, 15, 18, 21}},
        {"cards past the count are left out", 14, CGRectMake(500, 0, 300, 1), {2, 5, 8, 11, 12}},
        {"the second page", 25, CGRectMake(768, 0, 220, 1), {12, 15, 18, 21}},
        {"a rectangle left of the grid starts at the first page", 25, CGRectMake(-100, 0, 100, 1), {0, 3, 6, 9}},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Grid grid(row.cards, UIInterfaceOrientationPortrait, kPortrait);
        std::vector<long> items;
        // Indices are collected in the order the layout returns them, so the comparison checks
        // order as well as membership.
        for (const auto& attributes : grid.layout->layoutAttributesForElementsInRect(row.rect))
            items.push_back(attributes->indexPath()->item());
        EXPECT_EQ(items, row.items);
    }
}

// With no columns or rows the rectangle query finds nothing, yet frameForItem(3) still answers: 41
// + 3 × 233 = 740 across, and the top spacing of 20 down.
TEST(QDCollectionViewLayout, AGridSmallerThanACellShowsNothing) {
    Grid grid(5, UIInterfaceOrientationPortrait, CGSizeMake(200, 200));
    EXPECT_TRUE(grid.layout->layoutAttributesForElementsInRect(CGRectMake(0, 0, 200, 200)).empty());
    // Without columns every division gives 0: no crash, the card lies in a row of its own.
    EXPECT_TRUE(CGRectEqualToRect(grid.layout->frameForItem(3), CGRectMake(740, 20, 220, 220)));
}
