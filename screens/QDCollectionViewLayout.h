#pragma once
// The card grid's layout: fixed-size cells in screen pages that follow each
// other horizontally, each page filled row by row, with paging on so that
// the grid stops on whole pages. Columns and rows follow from the grid's
// size and the cell size; the page margins from the interface orientation.
//
// Everything is computed from the stored properties on demand; nothing is
// kept per item. Any division by zero (a grid smaller than a cell, no cells)
// counts as 0, so such a grid simply shows nothing. Main thread only.

#include "platform/ui/UICollectionViewLayout.h"

class QDCollectionViewLayout : public UICollectionViewLayout {
public:
    QDCollectionViewLayout();

    // 100 x 100 after set-up; the grid screen sets 220 x 220.
    CGSize cellSize() const { return cellSize_; }
    void setCellSize(CGSize cellSize) { cellSize_ = cellSize; }
    int cellCount() const { return cellCount_; }
    int columnsPerPage() const { return columnsPerPage_; }
    int rowsPerPage() const { return rowsPerPage_; }
    int perPage() const { return perPage_; }
    CGSize collectionSize() const { return collectionSize_; }
    CGSize cellSpacing() const { return cellSpacing_; }
    float topSpacing() const { return topSpacing_; }
    float leftSpacing() const { return leftSpacing_; }

    void awakeFromNib();
    void prepareLayout() override;
    CGSize collectionViewContentSize() override { return contentSize_; }
    // The cells of every column that the rectangle's horizontal extent
    // touches, column by column, top to bottom; its y and height are not used.
    std::vector<UICollectionViewLayoutAttributesPtr> layoutAttributesForElementsInRect(CGRect rect) override;
    UICollectionViewLayoutAttributesPtr layoutAttributesForItemAtIndexPath(const NSIndexPathPtr& indexPath) override;

    // The frame of item `item` (without asking the grid).
    CGRect frameForItem(long item) const;

private:
    void setup();

    CGSize cellSize_ = CGSizeMake(100, 100);
    int cellCount_ = 0;
    int columnsPerPage_ = 0;
    int rowsPerPage_ = 0;
    int perPage_ = 0;
    CGSize collectionSize_ = CGSizeZero;
    CGSize cellSpacing_ = CGSizeMake(13, 13);
    float topSpacing_ = 0;
    float leftSpacing_ = 0;
    CGSize contentSize_ = CGSizeZero;
};
