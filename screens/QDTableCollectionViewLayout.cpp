/*
 * Lays a table out from a collection view in which sections are rows and items are columns.
 * prepareLayout takes the row count, the width and the column count (from section 0), then asks
 * generateColumnRects for the column rectangles. The other methods read those cached figures.
 * Items take their column's x, width and height at y = (cellHeight + 1) × line. Headers take their
 * column's rectangle unchanged. The empty decoration spans the full width. numberOfSections_ is
 * only a stored property and is not used in the layout.
 */
#include "screens/QDTableCollectionViewLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/UICollectionView.h"
#include "screens/QDTableEmptyCell.h"
#include "screens/QDTableLayoutAttributes.h"

namespace {

long sectionsOf(const std::shared_ptr<UICollectionView>& collectionView) {
    // A layout not yet attached to a collection view counts zero rows.
    return collectionView ? collectionView->numberOfSections() : 0;
}

}  // namespace

QDTableCollectionViewLayout::QDTableCollectionViewLayout() {
    // The "empty" decoration is drawn by QDTableEmptyCell.
    registerClassForDecorationViewOfKind<QDTableEmptyCell>(kEmptyKind);
}

void QDTableCollectionViewLayout::prepareLayout() {
    UICollectionViewLayout::prepareLayout();
    auto collectionView = this->collectionView();
    isEmpty_ = sectionsOf(collectionView) == 0;
    // The width is truncated to whole points, so 320.7 becomes 320.
    collectionWidth_ = collectionView ? long(std::trunc(collectionView->bounds().size.width)) : 0;
    if (isEmpty_) {
        numberOfColumns_ = 0;
        // Cleared so an empty pass does not keep the rectangles of an earlier, filled one.
        columnWidths_.clear();
        return;
    }
    // Only section 0 is asked, so the first row sets the column count.
    numberOfColumns_ = collectionView->numberOfItemsInSection(0);
    // Asked on every pass, so the columns follow the width.
    columnWidths_ = generateColumnRects();
}

// The base gives no rectangles, so every column's rectangle is CGRectZero unless a subclass
// overrides this.
std::vector<CGRect> QDTableCollectionViewLayout::generateColumnRects() { return {}; }

CGSize QDTableCollectionViewLayout::collectionViewContentSize() {
    const CGFloat width = CGFloat(collectionWidth_), height = CGFloat(cellHeight_);
    const long rows = sectionsOf(collectionView());
    // An empty table is one row high across the full width.
    if (isEmpty_ || rows == 0) return CGSizeMake(width, height);
    // One row's height more than the rows, but never less than the last
    // row's bottom: rows stand a line apart, and with a header row above
    // them a long table would otherwise end before its last row does.
    const long lines = rows + (withHeader_ ? 1 : 0);
    // Example: with cellHeight 40, 3 rows and a header, lines = 4 and lastRowBottom = 41 × 3 + 40
    // = 163, which beats 4 × 40 = 160. Without the header, lastRowBottom = 122, so the height is
    // 160.
    const CGFloat lastRowBottom = (height + 1) * CGFloat(lines - 1) + height;
    return CGSizeMake(width, std::max(CGFloat(rows + 1) * height, lastRowBottom));
}

std::vector<UICollectionViewLayoutAttributesPtr> QDTableCollectionViewLayout::layoutAttributesForElementsInRect(CGRect) {
    std::vector<UICollectionViewLayoutAttributesPtr> all;
    auto collectionView = this->collectionView();
    const long rows = sectionsOf(collectionView);
    if (isEmpty_ || rows == 0) {
        // The decoration appears only when an empty string is set; otherwise an empty table shows
        // nothing.
        if (emptyString_) all.push_back(layoutAttributesForDecorationViewOfKind(kEmptyKind, NSIndexPath::indexPathWithIndex(0)));
        return all;
    }
    const long columns = collectionView->numberOfItemsInSection(0);
    for (long column = 0; column < columns; ++column) {
        // One header per column is reported, even when withHeader_ is false.
        all.push_back(layoutAttributesForSupplementaryViewOfKind(kHeaderKind, NSIndexPath::indexPathWithIndex(column)));
        for (long row = 0; row < rows; ++row) {
            // A row shorter than the first has no cell in that column.
            if (column >= collectionView->numberOfItemsInSection(row)) continue;
            all.push_back(layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(column, row)));
        }
    }
    return all;
}

CGRect QDTableCollectionViewLayout::columnRect(long column) const {
    if (column < 0 || column >= long(columnWidths_.size())) return CGRectZero;
    return columnWidths_[std::size_t(column)];
}

UICollectionViewLayoutAttributesPtr QDTableCollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const NSIndexPathPtr& indexPath) {
    auto attributes = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath<QDTableLayoutAttributes>(indexPath);
    const CGRect column = columnRect(indexPath->item());
    const long line = indexPath->section() + (withHeader_ ? 1 : 0);
    // The height comes from the column's rectangle, not from cellHeight.
    attributes->setFrame(CGRectMake(column.origin.x, CGFloat(cellHeight_ + 1) * CGFloat(line), column.size.width,
                                    column.size.height));
    return attributes;
}

UICollectionViewLayoutAttributesPtr QDTableCollectionViewLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, const NSIndexPathPtr& indexPath) {
    auto attributes =
        UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind<QDTableLayoutAttributes>(kind, indexPath);
    // The header keeps its column rectangle as it is, including its y, while items get their y
    // from their line.
    if (kind == kHeaderKind) attributes->setFrame(columnRect(indexPath->indexAtPosition(0)));
    return attributes;
}

UICollectionViewLayoutAttributesPtr QDTableCollectionViewLayout::layoutAttributesForDecorationViewOfKind(
    const std::string& kind, const NSIndexPathPtr& indexPath) {
    auto attributes =
        UICollectionViewLayoutAttributes::layoutAttributesForDecorationViewOfKind<QDTableLayoutAttributes>(kind, indexPath);
    // Any other kind gets attributes with no frame set.
    if (kind == kEmptyKind) {
        attributes->setFrame(CGRectMake(0, 0, CGFloat(collectionWidth_), CGFloat(cellHeight_)));
        attributes->setEmptyString(emptyString_);
    }
    return attributes;
}
