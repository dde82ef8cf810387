/*
 * Tests the vertical grid layout, in which each section is a column with a header cell on top, its
 * items below, and filler decorations padding shorter columns to the longest one. Grid builds a
 * collection view with the layout and a data source of per-section item counts, then lays it out
 * once so the layout is prepared before any query. The tests read the layout's column width, row
 * count and content size, and check the ordered list of attributes it reports. That list includes
 * the two coloured background bands behind the header row and the rows.
 */
#include "screens/QDVerticalCollectionViewLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/graphics/UIColor.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UICollectionViewCell.h"
#include "platform/ui/UICollectionViewDataSource.h"
#include "screens/QDVerticalCollectionViewLayoutAttributes.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

// Each entry of items_ is one section's item count. The cells are blank, since only the geometry
// is checked.
class SectionsDataSource : public UICollectionViewDataSource {
public:
    explicit SectionsDataSource(std::vector<long> items) : items_(std::move(items)) {}
    long numberOfSectionsInCollectionView(UICollectionView&) override { return long(items_.size()); }
    long numberOfItemsInSection(UICollectionView&, long section) override { return items_[section]; }
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView&, const NSIndexPathPtr&) override {
        return std::make_shared<UICollectionViewCell>(CGRectZero);
    }

private:
    std::vector<long> items_;
};

struct Grid {
    std::shared_ptr<QDVerticalCollectionViewLayout> layout = std::make_shared<QDVerticalCollectionViewLayout>();
    std::shared_ptr<SectionsDataSource> dataSource;
    std::shared_ptr<UICollectionView> view;

    // 44-high cells with 1-point gaps, in a view 300 high.
    Grid(std::vector<long> items, CGFloat width) : dataSource(std::make_shared<SectionsDataSource>(std::move(items))) {
        layout->setCellHeight(44);
        layout->setCellSpacing(1);
        view = std::make_shared<UICollectionView>(CGRectMake(0, 0, width, 300), layout);
        view->setDataSource(dataSource);
        // A layout pass attaches the layout to its view, which prepares it.
        view->layoutIfNeeded();
    }
};

std::string describe(const UICollectionViewLayoutAttributesPtr& attributes) {
    // Indexed by the element's category; items have an empty kind, which leaves two spaces in
    // "item  0,0".
    const char* category[] = {"item", "header", "decoration"};
    return std::string(category[attributes->representedElementCategory()]) + " " + attributes->representedElementKind() +
           " " + std::to_string(attributes->indexPath()->item()) + "," +
           std::to_string(attributes->indexPath()->section());
}

}  // namespace

TEST(QDVerticalCollectionViewLayout, ColumnsRowsAndContentHeight) {
    struct Row {
        const char* name;
        std::vector<long> items;
        CGFloat width;
        long cellWidth, maxRowCount;
        CGFloat contentHeight;
    };
    const std::array<Row, 4> rows{{
        {"three uneven columns", {2, 4, 3}, 500, 166, 4, 44 + 4 * 44 + 3},
        {"one column", {5}, 333, 333, 5, 44 + 5 * 44 + 4},
        {"empty columns", {0, 0}, 400, 200, 0, 44 - 1},
        {"no sections", {}, 400, 0, 0, 44 - 1},
    }};
    // Set once before the loop, so the screen-width content width expected below holds for every
    // row.
    UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Grid grid(row.items, row.width);
        EXPECT_EQ(grid.layout->sectionCount(), long(row.items.size()));
        EXPECT_EQ(grid.layout->cellWidth(), row.cellWidth);
        EXPECT_EQ(grid.layout->maxRowCount(), row.maxRowCount);
        const CGSize content = grid.layout->collectionViewContentSize();
        // The whole screen area's width, not the collection view's.
        EXPECT_DOUBLE_EQ(content.width, 768);
        EXPECT_DOUBLE_EQ(content.height, row.contentHeight);
    }
}

TEST(QDVerticalCollectionViewLayout, HeadersItemsFillersAndBandsInOrder) {
    Grid grid({2, 4, 3}, 500);
    // A 1×1 rect still yields all 17 elements, in order: per column its header, items and fillers,
    // then the two bands.
    const auto all = grid.layout->layoutAttributesForElementsInRect(CGRectMake(0, 0, 1, 1));
    struct Expected {
        std::string element;
        CGRect frame;
    };
    const std::vector<Expected> expected{
        {"header UICollectionElementKindSectionHeader 0,0", CGRectMake(0, 0, 166, 44)},
        {"item  0,0", CGRectMake(0, 45, 166, 44)},
        {"item  1,0", CGRectMake(0, 90, 166, 44)},
        {"decoration fillerCell 2,0", CGRectMake(0, 135, 166, 44)},
        {"decoration fillerCell 3,0", CGRectMake(0, 180, 166, 44)},
        {"header UICollectionElementKindSectionHeader 0,1", CGRectMake(167, 0, 166, 44)},
        {"item  0,1", CGRectMake(167, 45, 166, 44)},
        {"item  1,1", CGRectMake(167, 90, 166, 44)},
        {"item  2,1", CGRectMake(167, 135, 166, 44)},
        {"item  3,1", CGRectMake(167, 180, 166, 44)},
        {"header UICollectionElementKindSectionHeader 0,2", CGRectMake(334, 0, 166, 44)},
        {"item  0,2", CGRectMake(334, 45, 166, 44)},
        {"item  1,2", CGRectMake(334, 90, 166, 44)},
        {"item  2,2", CGRectMake(334, 135, 166, 44)},
        {"decoration fillerCell 3,2", CGRectMake(334, 180, 166, 44)},
        {"decoration backgroundView 0,0", CGRectMake(0, 0, 768, 44)},
        {"decoration backgroundView 0,1", CGRectMake(0, 44, 768, 223)},
    };
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(expected[i].element);
        EXPECT_EQ(describe(all[i]), expected[i].element);
        EXPECT_TRUE(CGRectEqualToRect(all[i]->frame(), expected[i].frame)) << ::testing::PrintToString(all[i]->frame());
    }
    // The bands lie behind the cells, dark behind the header row and light behind the rest.
    auto dark = std::dynamic_pointer_cast<QDVerticalCollectionViewLayoutAttributes>(all[15]);
    auto light = std::dynamic_pointer_cast<QDVerticalCollectionViewLayoutAttributes>(all[16]);
    ASSERT_TRUE(dark && light && dark->color() && light->color());
    EXPECT_EQ(dark->zIndex(), -1);
    EXPECT_EQ(light->zIndex(), -1);
    EXPECT_TRUE(colorNear(dark->color(), 0x25303AFF));
    EXPECT_TRUE(colorNear(light->color(), 0xD0D4D8FF));
    // A copy carries the colour.
    auto copied = std::dynamic_pointer_cast<QDVerticalCollectionViewLayoutAttributes>(dark->copy());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->color(), dark->color());
    // Another section or kind gets attributes without a frame or colour.
    auto other = std::dynamic_pointer_cast<QDVerticalCollectionViewLayoutAttributes>(
        grid.layout->layoutAttributesForDecorationViewOfKind("backgroundView", NSIndexPath::indexPathForItem(0, 2)));
    ASSERT_TRUE(other);
    EXPECT_TRUE(CGRectIsEmpty(other->frame()));
    EXPECT_EQ(other->color(), nullptr);
}

TEST(QDVerticalCollectionViewLayout, NoSectionsGiveNoElements) {
    Grid grid({}, 300);
    // Without sections there are no headers, items, fillers or bands.
    EXPECT_TRUE(grid.layout->layoutAttributesForElementsInRect(CGRectMake(0, 0, 300, 300)).empty());
}
