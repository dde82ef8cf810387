/*
 * Lays out the grid's single section as pages of fixed-size cells that follow each other
 * horizontally. prepareLayout reads the item count and bounds from the collection view. From them
 * it derives the columns, rows, cells per page, margins and content width. frameForItem turns an
 * item index into a frame using only those stored values, and both attribute queries go through
 * it. prepareLayout must run before any query: until it does, the counts are 0 and every frame
 * falls at the margins.
 */
#include "screens/QDCollectionViewLayout.h"

#include <cmath>

#include "platform/ui/UIApplication.h"
#include "platform/ui/UICollectionView.h"

namespace {

// Integer division where a zero divisor gives 0.
long divide(long numerator, long denominator) { return denominator == 0 ? 0 : numerator / denominator; }

// Whole points, rounded down to even so that cells sit on whole pixels at both screen scales.
CGFloat evenPoints(CGFloat value) { return CGFloat(long(value) & ~1L); }

}  // namespace

QDCollectionViewLayout::QDCollectionViewLayout() { setup(); }

void QDCollectionViewLayout::awakeFromNib() { setup(); }

// Runs from both the constructor and awakeFromNib, so a layout loaded from a nib also starts at
// 100 x 100.
void QDCollectionViewLayout::setup() { cellSize_ = CGSizeMake(100, 100); }

void QDCollectionViewLayout::prepareLayout() {
    UICollectionViewLayout::prepareLayout();
    auto grid = collectionView();
    if (grid) {
        grid->setPagingEnabled(true);
        // Only section 0 is laid out; a grid with no sections counts as empty.
        cellCount_ = int(grid->numberOfSections() > 0 ? grid->numberOfItemsInSection(0) : 0);
        collectionSize_ = grid->bounds().size;
    } else {
        cellCount_ = 0;
        collectionSize_ = CGSizeZero;
    }
    // Only whole cells count: a 1024 x 768 grid with 220 x 220 cells gives 4 columns, 3 rows and
    // 12 cells per page.
    columnsPerPage_ = cellSize_.width > 0 ? int(collectionSize_.width / cellSize_.width) : 0;
    rowsPerPage_ = cellSize_.height > 0 ? int(collectionSize_.height / cellSize_.height) : 0;
    perPage_ = rowsPerPage_ * columnsPerPage_;
    cellSpacing_ = CGSizeMake(13, 13);

    switch (UIApplication::sharedApplication()->statusBarOrientation()) {
        case UIInterfaceOrientationPortrait:
        case UIInterfaceOrientationPortraitUpsideDown:
            topSpacing_ = 20;
            leftSpacing_ = 41;
            break;
        case UIInterfaceOrientationLandscapeLeft:
        case UIInterfaceOrientationLandscapeRight:
            topSpacing_ = 9;
            leftSpacing_ = 53;
            break;
        default:
            topSpacing_ = 0;
            break;
    }

    // Ceiling division: 30 cells at 12 per page give (30 + 11) / 12 = 3 pages, so the content is 3
    // x 1024 = 3072 wide.
    const long pages = divide(cellCount_ + perPage_ - 1, perPage_);
    contentSize_ = CGSizeMake(CGFloat(pages) * collectionSize_.width, collectionSize_.height);
}

CGRect QDCollectionViewLayout::frameForItem(long item) const {
    // For item 13 with 4 columns and 12 per page, this gives page 1, column 1, row 0. In landscape
    // x = 1024 + 220 + 13 + 53 = 1310 and y = 9, which evenPoints turns into 1310 and 8.
    const long page = divide(item, perPage_);
    const long column = item - divide(item, columnsPerPage_) * columnsPerPage_;
    const long row = divide(item - page * perPage_, columnsPerPage_);
    const CGFloat x = CGFloat(page) * collectionSize_.width + CGFloat(column) * cellSize_.width +
                      CGFloat(column) * cellSpacing_.width + leftSpacing_;
    const CGFloat y = topSpacing_ + CGFloat(row) * cellSpacing_.height + CGFloat(long(CGFloat(row) * cellSize_.height));
    return CGRectMake(evenPoints(x), evenPoints(y), cellSize_.width, cellSize_.height);
}

UICollectionViewLayoutAttributesPtr QDCollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const NSIndexPathPtr& indexPath) {
    auto attributes = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(indexPath);
    attributes->setFrame(frameForItem(indexPath->item()));
    return attributes;
}

std::vector<UICollectionViewLayoutAttributesPtr> QDCollectionViewLayout::layoutAttributesForElementsInRect(CGRect rect) {
    std::vector<UICollectionViewLayoutAttributesPtr> visible;
    // For a rect at x 1100 that is 1024 wide, 5 columns are visited, starting on page 1 (items
    // from 12). The start is column 0, since 76 points into the page is less than one cell. The
    // fifth column wraps to page 2.
    const long columnsToVisit = cellSize_.width > 0 ? long(std::ceil(rect.size.width / cellSize_.width)) : 0;
    const long pageIndex = collectionSize_.width > 0 ? long(std::floor(rect.origin.x / collectionSize_.width)) : 0;
    long pageStart = std::max(0L, pageIndex * perPage_);
    const long pageWidth = long(collectionSize_.width);
    const long offsetInPage = pageWidth == 0 ? 0 : long(rect.origin.x) % pageWidth;
    long column = cellSize_.width > 0 ? std::max(0L, long(std::floor(CGFloat(offsetInPage) / cellSize_.width))) : 0;
    for (long visited = 0; visited < columnsToVisit; ++visited) {
        for (long row = 0; row < rowsPerPage_; ++row) {
            const long item = pageStart + column + columnsPerPage_ * row;
            // The last page may be only partly filled; indices past the count are skipped.
            if (item < cellCount_)
                visible.push_back(layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0)));
        }
        // Past the last column of a page the next page begins.
        if (++column == columnsPerPage_) {
            pageStart += perPage_;
            column = 0;
        }
    }
    return visible;
}
