/*
 * prepareLayout counts section 0's items and stores how many items each column holds.
 * layoutAttributesForItemAtIndexPath walks those counts to find an item's column and row. The
 * content size and cell count are cached in the same step, so the attribute calls need
 * prepareLayout to have run first.
 */
#include "screens/QDVerticalFlowLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/UICollectionView.h"
#include "platform/ui/UICollectionViewLayoutAttributes.h"

void QDVerticalFlowLayout::prepareLayout() {
    UICollectionViewLayout::prepareLayout();
    auto collectionView = this->collectionView();
    const int count = collectionView && collectionView->numberOfSections() > 0
                          ? int(collectionView->numberOfItemsInSection(0))
                          : 0;
    const int columns = numCols_;
    cellCount_ = count;
    rowHeights_.clear();
    // With no items or no columns the content size is zero and no column counts are kept, so no
    // elements are reported.
    if (count < 1 || columns < 1) {
        collectionContentSize_ = CGSizeZero;
        return;
    }
    const int rows = int(std::ceil(double(count) / double(columns)));
    // maxRows_ only pads the height; each column still holds at most `rows` items.
    const int shownRows = std::max(rows, maxRows_);
    const CGSize size = cellSize_, spacing = cellSpacing_;
    collectionContentSize_ = CGSizeMake(columns * size.width + (columns - 1) * spacing.width,
                                        shownRows * size.height + (shownRows - 1) * spacing.height);
    // Filled row by row, the last row would hold `last` items: the first
    // `longColumns` columns hold one more than the others.
    const int last = count - columns * (rows - 1);
    // Example: 10 items in 3 columns give rows 4, last 1 and longColumns 1, so the columns hold 4,
    // 3 and 3. Nine items give last 3 and longColumns 0, so every column holds 3.
    const int longColumns = last % columns;
    for (int column = 0; column < columns; ++column)
        rowHeights_.push_back(longColumns == 0 || column < longColumns ? rows : rows - 1);
}

std::vector<UICollectionViewLayoutAttributesPtr> QDVerticalFlowLayout::layoutAttributesForElementsInRect(CGRect) {
    std::vector<UICollectionViewLayoutAttributesPtr> all;
    for (int item = 0; item < cellCount_; ++item)
        all.push_back(layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0)));
    return all;
}

UICollectionViewLayoutAttributesPtr QDVerticalFlowLayout::layoutAttributesForItemAtIndexPath(
    const NSIndexPathPtr& indexPath) {
    long row = indexPath->item();
    std::size_t column = 0;
    // Subtracts each full column: item 5 with columns of 4, 3 and 3 passes column 0 and ends as
    // row 1 of column 1.
    while (row > 0 && column < rowHeights_.size()) {
        if (row < rowHeights_[column]) break;
        row -= rowHeights_[column];
        ++column;
    }
    const CGSize size = cellSize_, spacing = cellSpacing_;
    auto attributes = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(indexPath);
    attributes->setFrame(CGRectMake(CGFloat(column) * (size.width + spacing.width),
                                    CGFloat(row) * (size.height + spacing.height), size.width, size.height));
    return attributes;
}
