// The small tables of the account forms: rows a line apart under an optional
// header row, columns where a subclass puts them, the empty-table row, and
// the cells that take their alignment and colour from the layout.
#include "screens/QDTableCollectionViewLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/graphics/UIColor.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UICollectionViewDataSource.h"
#include "screens/ILInsetLabel.h"
#include "screens/QDHeaderTableCell.h"
#include "screens/QDTableCell.h"
#include "screens/QDTableEmptyCell.h"
#include "screens/QDTableLayoutAttributes.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

// Two columns: a narrow one and the rest, a line between them.
class TwoColumnLayout : public QDTableCollectionViewLayout {
public:
    // The first column is 100 wide and the second starts at 101, leaving a 1-point line between
    // them and taking the rest. At width 500 that is 500 − 101 = 399. Both take their height from
    // cellHeight.
    std::vector<CGRect> generateColumnRects() override {
        ++generated;
        const CGFloat width = CGFloat(collectionWidth()), height = CGFloat(cellHeight());
        return {CGRectMake(0, 0, 100, height), CGRectMake(101, 0, width - 101, height)};
    }
    // Counts calls to generateColumnRects.
    int generated = 0;
};

// Each section is one table row with two items, one per column. `rows` sets the section count.
class RowsDataSource : public UICollectionViewDataSource {
public:
    long rows = 0;
    long numberOfSectionsInCollectionView(UICollectionView&) override { return rows; }
    long numberOfItemsInSection(UICollectionView&, long) override { return 2; }
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& view,
                                                                 const NSIndexPathPtr& indexPath) override {
        // Registered under "cell" by Table, so the cast yields a QDTableCell.
        auto cell = std::dynamic_pointer_cast<QDTableCell>(view.dequeueReusableCellWithReuseIdentifier("cell", indexPath));
        cell->setText("row " + std::to_string(indexPath->section()) + " column " + std::to_string(indexPath->item()));
        return cell;
    }
    std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView& view,
                                                                               const std::string& kind,
                                                                               const NSIndexPathPtr& indexPath) override {
        // Without headers, no supplementary view is made.
        if (!headers) return nullptr;
        auto header = std::dynamic_pointer_cast<QDTableCell>(view.dequeueReusableSupplementaryViewOfKind(kind, "header", indexPath));
        // A header's index path has one index, its column: column 0 reads "when" and every other
        // column "what".
        header->setText(indexPath->indexAtPosition(0) == 0 ? "when" : "what");
        return header;
    }
    bool headers = false;
};

// A collection view 400 high at the given width, with the cell classes registered. It is laid out
// once, so rows and headers are subviews on return.
struct Table {
    std::shared_ptr<TwoColumnLayout> layout = std::make_shared<TwoColumnLayout>();
    std::shared_ptr<RowsDataSource> dataSource = std::make_shared<RowsDataSource>();
    std::shared_ptr<UICollectionView> view;

    Table(long rows, bool withHeader, CGFloat width = 500) {
        // Cell height and header flag are set before the view exists, so its first layout pass
        // already uses them.
        layout->setCellHeight(44);
        layout->setWithHeader(withHeader);
        dataSource->rows = rows;
        dataSource->headers = withHeader;
        view = std::make_shared<UICollectionView>(CGRectMake(0, 0, width, 400), layout);
        view->setBackgroundColor(UIColor::blackColor());
        view->registerClass<QDTableCell>("cell");
        view->registerClassForSupplementaryViewOfKind<QDHeaderTableCell>(QDTableCollectionViewLayout::kHeaderKind, "header");
        view->setDataSource(dataSource);
        view->layoutIfNeeded();
    }

    template <typename T>
    std::vector<std::shared_ptr<T>> shown() const {
        std::vector<std::shared_ptr<T>> found;
        for (const auto& subview : view->subviews())
            if (auto typed = std::dynamic_pointer_cast<T>(subview)) found.push_back(typed);
        return found;
    }
};

}  // namespace

TEST(QDTableCollectionViewLayout, RowsStandALineApartUnderTheHeaderRow) {
    struct Row {
        const char* name;
        bool withHeader;
        CGFloat row0, row2;
        CGFloat contentHeight;
    };
    const std::array<Row, 2> rows{{
        {"without header", false, 0, 90, 4 * 44},
        // The last row ends at 3 × 45 + 44: the content must reach it.
        {"with header", true, 45, 135, 3 * 45 + 44},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Table table(3, row.withHeader);
        EXPECT_FALSE(table.layout->isEmpty());
        EXPECT_EQ(table.layout->numberOfColumns(), 2);
        EXPECT_EQ(table.layout->collectionWidth(), 500);
        const auto first = table.layout->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0));
        // Item 1 of section 2 is the second column of the third row: x 101, width 399.
        const auto last = table.layout->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(1, 2));
        EXPECT_EQ(first->frame(), CGRectMake(0, row.row0, 100, 44));
        EXPECT_EQ(last->frame(), CGRectMake(101, row.row2, 399, 44));
        EXPECT_EQ(table.layout->collectionViewContentSize(), CGSizeMake(500, row.contentHeight));
        // Headers stand in row 0's place, whether or not the table shows them.
        EXPECT_EQ(table.layout
                      ->layoutAttributesForSupplementaryViewOfKind(QDTableCollectionViewLayout::kHeaderKind,
                                                                  NSIndexPath::indexPathWithIndex(1))
                      ->frame(),
                  CGRectMake(101, 0, 399, 44));
        // Each of the two columns gets a header when headers are shown.
        EXPECT_EQ(table.shown<QDHeaderTableCell>().size(), row.withHeader ? 2u : 0u);
        // Three rows of two cells make 6. The two headers are counted here too, since they also
        // cast to QDTableCell.
        EXPECT_EQ(table.shown<QDTableCell>().size(), 6u + (row.withHeader ? 2u : 0u));
    }
}

TEST(QDTableCollectionViewLayout, ReportsEachColumnsHeaderThenItsCells) {
    Table table(2, true);
    std::vector<std::string> order;
    // A 1×1 rect still yields all six elements, so the layout returns every element whatever rect
    // it is asked for.
    for (const auto& attributes : table.layout->layoutAttributesForElementsInRect(CGRectMake(0, 0, 1, 1))) {
        const auto& path = attributes->indexPath()->indexes();
        std::string name = attributes->representedElementKind().empty() ? "cell" : attributes->representedElementKind();
        // A header's path holds its column. A cell's path holds section then item, so "cell 1 0"
        // is row 1 of column 0.
        for (long index : path) name += " " + std::to_string(index);
        order.push_back(name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"header 0", "cell 0 0", "cell 1 0", "header 1", "cell 0 1", "cell 1 1"}));
}

TEST(QDTableCollectionViewLayout, AnEmptyTableShowsOneRowWithTheEmptyTextOrNothing) {
    for (bool withText : {true, false}) {
        SCOPED_TRACE(withText ? "with an empty text" : "without");
        Table table(0, false);
        if (withText) table.layout->setEmptyString("no saved pages");
        // The reload after setting the empty text makes the layout prepare again with zero rows.
        table.view->reloadData();
        table.view->layoutIfNeeded();
        EXPECT_TRUE(table.layout->isEmpty());
        EXPECT_EQ(table.layout->numberOfColumns(), 0);
        EXPECT_TRUE(table.layout->columnWidths().empty());
        // Even with nothing to show, the content keeps one 44-high row across the full 500-point
        // width.
        EXPECT_EQ(table.layout->collectionViewContentSize(), CGSizeMake(500, 44));
        const auto elements = table.layout->layoutAttributesForElementsInRect(CGRectMake(0, 0, 500, 400));
        const auto empties = table.shown<QDTableEmptyCell>();
        if (!withText) {
            EXPECT_TRUE(elements.empty());
            EXPECT_TRUE(empties.empty());
            continue;
        }
        ASSERT_EQ(elements.size(), 1u);
        EXPECT_EQ(elements[0]->representedElementKind(), QDTableCollectionViewLayout::kEmptyKind);
        ASSERT_EQ(empties.size(), 1u);
        EXPECT_EQ(empties[0]->frame(), CGRectMake(0, 0, 500, 44));
        EXPECT_EQ(empties[0]->text(), "no saved pages");
        // The empty row's text is left-aligned.
        EXPECT_EQ(empties[0]->label()->textAlignment(), NSTextAlignmentLeft);
    }
}

TEST(QDTableCollectionViewLayout, ColumnsFollowTheWidthAndTheRowsFollowTheData) {
    Table table(3, false);
    table.view->setFrame(CGRectMake(0, 0, 700, 400));
    table.view->layoutIfNeeded();
    EXPECT_EQ(table.layout->collectionWidth(), 700);
    // After widening to 700, the second column grows to 700 − 101 = 599.
    EXPECT_EQ(table.layout->columnWidths().at(1), CGRectMake(101, 0, 599, 44));

    // A row deleted, then all: each reload lays the table out anew.
    table.dataSource->rows = 1;
    // Reloaded with one row, only that row's two cells remain.
    table.view->reloadData();
    table.view->layoutIfNeeded();
    EXPECT_EQ(table.shown<QDTableCell>().size(), 2u);
    table.dataSource->rows = 0;
    table.layout->setEmptyString("nothing");
    table.view->reloadData();
    table.view->layoutIfNeeded();
    EXPECT_TRUE(table.layout->isEmpty());
    ASSERT_EQ(table.shown<QDTableEmptyCell>().size(), 1u);
    // Any QDTableCell still among the subviews has to be the empty cell.
    for (const auto& cell : table.shown<QDTableCell>())
        EXPECT_TRUE(std::dynamic_pointer_cast<QDTableEmptyCell>(cell)) << "no row cells left";
}

TEST(QDTableCell, TakesAlignmentAndColourFromItsAttributesAndMarksATouch) {
    auto cell = std::make_shared<QDTableCell>(CGRectMake(0, 0, 130, 44));
    // By default the label takes two lines and is inset 10 points on each side.
    EXPECT_EQ(cell->label()->numberOfLines(), 2);
    EXPECT_EQ(cell->label()->insets().left, 10);
    EXPECT_EQ(cell->label()->insets().right, 10);
    cell->setText("make homepage");
    EXPECT_EQ(cell->label()->text(), "make homepage");

    auto attributes = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath<QDTableLayoutAttributes>(
        NSIndexPath::indexPathForItem(1, 0));
    attributes->setFrame(CGRectMake(0, 0, 130, 44));
    attributes->setTextAlignment(NSTextAlignmentCenter);
    attributes->setTextColor(UIColor::colorWithRed(0, 0, 1, 1));
    cell->applyLayoutAttributes(attributes);
    EXPECT_EQ(cell->label()->textAlignment(), NSTextAlignmentCenter);
    EXPECT_TRUE(colorNear(cell->label()->textColor(), 0x0000FFFF));

    // Attributes without a colour leave the text's colour as it was.
    auto plain = std::static_pointer_cast<QDTableLayoutAttributes>(attributes->copy());
    EXPECT_TRUE(plain->isEqual(*attributes)) << "a copy carries the table's fields";
    plain->setTextColor(nullptr);
    plain->setTextAlignment(NSTextAlignmentLeft);
    EXPECT_FALSE(plain->isEqual(*attributes));
    // The null colour leaves the blue from the earlier attributes in place, while the alignment
    // still changes.
    cell->applyLayoutAttributes(plain);
    EXPECT_EQ(cell->label()->textAlignment(), NSTextAlignmentLeft);
    EXPECT_TRUE(colorNear(cell->label()->textColor(), 0x0000FFFF));

    // Laid out, the label covers the cell; touched, its background marks it.
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->label()->frame(), CGRectMake(0, 0, 130, 44));
    // A null colour reads as alpha 0, the same as a clear background.
    const auto alphaOf = [](const std::shared_ptr<UIColor>& color) {
        CGFloat red = 0, green = 0, blue = 0, alpha = 0;
        if (color) color->getRed(&red, &green, &blue, &alpha);
        return alpha;
    };
    // Highlighted, the label gets an opaque background; unhighlighted, its alpha is back to 0.
    cell->setHighlighted(true);
    EXPECT_EQ(alphaOf(cell->label()->backgroundColor()), 1);
    cell->setHighlighted(false);
    EXPECT_EQ(alphaOf(cell->label()->backgroundColor()), 0);
}
