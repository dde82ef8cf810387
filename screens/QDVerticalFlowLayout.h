#pragma once
// Lays equal cells out in a fixed number of columns, filling each column
// from top to bottom before the next (the search popover's list of
// categories or tags). The first columns take one item more when the items
// do not divide evenly. The content is never shorter than maxRows rows, so
// a short list keeps the popover's height; a longer one grows and scrolls.
// Only section 0 is laid out, and every item is returned for any rectangle:
// the lists are a few dozen entries at most.
//
// Main thread only, like the collection view that uses it.

#include <vector>

#include "platform/ui/UICollectionViewLayout.h"

class QDVerticalFlowLayout : public UICollectionViewLayout {
public:
    CGSize cellSize() const { return cellSize_; }
    void setCellSize(CGSize cellSize) { cellSize_ = cellSize; }
    // Horizontal and vertical gap between cells.
    CGSize cellSpacing() const { return cellSpacing_; }
    void setCellSpacing(CGSize cellSpacing) { cellSpacing_ = cellSpacing; }
    int maxRows() const { return maxRows_; }
    void setMaxRows(int maxRows) { maxRows_ = maxRows; }
    int numCols() const { return numCols_; }
    void setNumCols(int numCols) { numCols_ = numCols; }

    // How many items each column holds, as of the last prepareLayout.
    const std::vector<int>& rowHeights() const { return rowHeights_; }

    void prepareLayout() override;
    CGSize collectionViewContentSize() override { return collectionContentSize_; }
    std::vector<UICollectionViewLayoutAttributesPtr> layoutAttributesForElementsInRect(CGRect rect) override;
    UICollectionViewLayoutAttributesPtr layoutAttributesForItemAtIndexPath(const NSIndexPathPtr& indexPath) override;

private:
    CGSize cellSize_ = CGSizeZero;
    CGSize cellSpacing_ = CGSizeZero;
    int maxRows_ = 0;
    int numCols_ = 0;
    int cellCount_ = 0;
    CGSize collectionContentSize_ = CGSizeZero;
    std::vector<int> rowHeights_;
};
