// The search and categories popovers' column-first grid and the list that
// flashes its indicators after switching content.
#include "screens/QDVerticalFlowLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/ui/UICollectionView.h"
#include "platform/ui/UICollectionViewCell.h"
#include "platform/ui/UICollectionViewDataSource.h"
#include "screens/QDFlashingCollectionView.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

// Reports the same item count for every section it is asked about and hands out blank zero-frame
// cells, since the tests read only the layout's geometry.
class ItemsDataSource : public UICollectionViewDataSource {
public:
    explicit ItemsDataSource(long items) : items_(items) {}
    long numberOfItemsInSection(UICollectionView&, long) override { return items_; }
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView&, const NSIndexPathPtr&) override {
        return std::make_shared<UICollectionViewCell>(CGRectZero);
    }

private:
    long items_;
};

// A laid-out grid of 135 by 44 cells with 1-point gaps in a 543 by 359 view: four columns fill the
// width exactly (4 × 135 + 3 = 543) and eight rows the height (8 × 44 + 7 = 359).
struct Grid {
    std::shared_ptr<QDVerticalFlowLayout> layout = std::make_shared<QDVerticalFlowLayout>();
    std::shared_ptr<ItemsDataSource> dataSource;
    std::shared_ptr<QDFlashingCollectionView> view;

    Grid(long items, int columns, int maxRows) : dataSource(std::make_shared<ItemsDataSource>(items)) {
        layout->setCellSize(CGSizeMake(135, 44));
        layout->setCellSpacing(CGSizeMake(1, 1));
        layout->setNumCols(columns);
        layout->setMaxRows(maxRows);
        view = std::make_shared<QDFlashingCollectionView>(CGRectMake(0, 0, 543, 359), layout);
        view->setDataSource(dataSource);
        // The layout pass runs last, so rowHeights and the attributes are ready when a test reads
        // them.
        view->layoutIfNeeded();
    }
    // Frame origin of an item of section 0, taken from the layout's attributes rather than from a
    // cell.
    CGPoint originOf(long item) const {
        return layout->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0))->frame().origin;
    }
};

}  // namespace

TEST(QDVerticalFlowLayout, FillsColumnsTopDownAndSpansAtLeastMaxRows) {
    struct Row {
        const char* name;
        long items;
        int columns, maxRows;
        // Items per column, left to right; 10 items in 4 columns give 3, 3, 2, 2 because the 10
        // mod 4 = 2 leftmost columns take one more.
        std::vector<int> rowHeights;
        // Height is at least maxRows rows: one item with maxRows 2 gives 2 × 44 + 1 = 89, while 40
        // items in 10 rows give 10 × 44 + 9 = 449.
        CGSize contentSize;
    };
    const std::array<Row, 7> rows{{
        {"ten in four columns: two long columns", 10, 4, 8, {3, 3, 2, 2}, {543, 359}},
        {"a multiple of the columns", 12, 4, 8, {3, 3, 3, 3}, {543, 359}},
        {"fewer items than columns", 3, 4, 8, {1, 1, 1, 0}, {543, 359}},
        {"more rows than maxRows grow the content", 40, 4, 8, {10, 10, 10, 10}, {543, 10 * 44 + 9}},
        {"one item", 1, 4, 2, {1, 0, 0, 0}, {543, 89}},
        {"no items", 0, 4, 8, {}, {0, 0}},
        {"no columns", 5, 0, 8, {}, {0, 0}},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Grid grid(row.items, row.columns, row.maxRows);
        EXPECT_EQ(grid.layout->rowHeights(), row.rowHeights);
        EXPECT_EQ(grid.layout->collectionViewContentSize(), row.contentSize);
        // Every item is listed, even without columns to place it in.
        EXPECT_EQ(grid.layout->layoutAttributesForElementsInRect(CGRectZero).size(), std::size_t(row.items));
    }
}

TEST(QDVerticalFlowLayout, PlacesItemsColumnByColumn) {
    Grid grid(10, 4, 8);
    struct Row {
        long item;
        CGPoint origin;
    };
    // Items 0-2 fill column 0, 3-5 column 1, 6-7 column 2, 8-9 column 3.
    const std::array<Row, 6> rows{{{0, {0, 0}}, {2, {0, 90}}, {3, {136, 0}}, {5, {136, 90}}, {7, {272, 45}}, {9, {408, 45}}}};
    // Origins step by cell plus gap: item 7 is column 2, row 1, so (2 × 136, 45) = (272, 45); item
    // 2 is row 2 of column 0, at y 90.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        EXPECT_EQ(grid.originOf(row.item), row.origin);
    }
    // Every item in the rectangle query, whatever the rectangle.
    EXPECT_EQ(grid.layout->layoutAttributesForElementsInRect(CGRectMake(1000, 1000, 1, 1)).size(), 10u);
}

TEST(QDFlashingCollectionView, FlashesOnceAtTheNextLayoutPass) {
    Grid grid(10, 4, 8);
    // The constructor's own layout pass leaves the flag unset.
    EXPECT_FALSE(grid.view->flashIndicatorsOnLayout());
    grid.view->setFlashIndicatorsOnLayout(true);
    // setNeedsLayout marks the view so that layoutIfNeeded really runs a pass, the one expected to
    // clear the flag.
    grid.view->setNeedsLayout();
    grid.view->layoutIfNeeded();
    EXPECT_FALSE(grid.view->flashIndicatorsOnLayout()) << "the flag is spent by the layout pass";
}
