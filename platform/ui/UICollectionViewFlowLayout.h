#pragma once
// UICollectionViewFlowLayout: items of one fixed size in lines, like text.
// Scrolling vertically, items fill rows left to right and rows run down the
// content; scrolling horizontally, items fill columns top to bottom and
// columns run to the right. Each section starts a new line, inset by
// sectionInset; lines stand minimumLineSpacing apart. Within a line items
// stand at least minimumInteritemSpacing apart: a full line spreads its
// leftover room evenly between its items, and every line of the section
// keeps the spacing of a full one, so items line up in columns.
//
// Main thread only, like every layout.

#include <vector>

#include "platform/graphics/UIEdgeInsets.h"
#include "platform/ui/UICollectionViewLayout.h"

enum UICollectionViewScrollDirection : long {
    UICollectionViewScrollDirectionVertical,
    UICollectionViewScrollDirectionHorizontal,
};

class UICollectionViewFlowLayout : public UICollectionViewLayout {
public:
    CGSize itemSize() const { return itemSize_; }
    void setItemSize(CGSize size);
    CGFloat minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(CGFloat spacing);
    CGFloat minimumInteritemSpacing() const { return interitemSpacing_; }
    void setMinimumInteritemSpacing(CGFloat spacing);
    UIEdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(UIEdgeInsets insets);
    UICollectionViewScrollDirection scrollDirection() const { return scrollDirection_; }
    void setScrollDirection(UICollectionViewScrollDirection direction);

    void prepareLayout() override;
    CGSize collectionViewContentSize() override { return contentSize_; }
    std::vector<UICollectionViewLayoutAttributesPtr> layoutAttributesForElementsInRect(CGRect rect) override;
    UICollectionViewLayoutAttributesPtr layoutAttributesForItemAtIndexPath(const NSIndexPathPtr& indexPath) override;

private:
    // One section's geometry along the scroll axis ("lines") and across it.
    struct Section {
        long items = 0;
        long perLine = 1;
        CGFloat lineStart = 0;  // where its first line begins, along the scroll axis
        CGFloat lineLength = 0; // the scroll-axis extent of a line (item height or width)
        CGFloat step = 0;       // from one item to the next within a line
        CGFloat crossStart = 0; // where the first item of a line begins, across
        long lines = 0;
    };
    CGRect frameOf(const Section& section, long item) const;

    CGSize itemSize_{50, 50};
    CGFloat lineSpacing_ = 10;
    CGFloat interitemSpacing_ = 10;
    UIEdgeInsets sectionInset_;
    UICollectionViewScrollDirection scrollDirection_ = UICollectionViewScrollDirectionVertical;
    std::vector<Section> sections_;
    CGSize contentSize_;
};
