/*
 * Lays out the saved pages table: the constructor sets the row height, drops the header row and
 * sets the empty text, the column rectangles are derived from the collection width, and each table
 * item is given the link colour, left-aligned in the first column and centred in the others.
 */
#include "screens/QDSavedSearchesCollectionViewLayout.h"

#include "common/QDConfiguration.h"
#include "screens/QDTableLayoutAttributes.h"

QDSavedSearchesCollectionViewLayout::QDSavedSearchesCollectionViewLayout() {
    setCellHeight(kCellHeight);
    setWithHeader(false);
    setEmptyString("no saved pages");
}

// The three fixed columns are measured from the right edge with 1-point gaps between all four; at
// width 676 they span 0–423, 424–554, 555–610 and 611–676.
std::vector<CGRect> QDSavedSearchesCollectionViewLayout::generateColumnRects() {
    const CGFloat width = CGFloat(collectionWidth()), height = CGFloat(cellHeight());
    return {
        CGRectMake(0, 0, width - 253, height),
        CGRectMake(width - 252, 0, 130, height),
        CGRectMake(width - 121, 0, 55, height),
        CGRectMake(width - 65, 0, 65, height),
    };
}

UICollectionViewLayoutAttributesPtr QDSavedSearchesCollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const NSIndexPathPtr& indexPath) {
    auto attributes = QDTableCollectionViewLayout::layoutAttributesForItemAtIndexPath(indexPath);
    if (auto table = std::dynamic_pointer_cast<QDTableLayoutAttributes>(attributes)) {
        table->setTextColor(QDConfiguration::sharedConfiguration()->colorConfigValueForName("colorLink"));
        table->setTextAlignment(indexPath->item() == 0 ? NSTextAlignmentLeft : NSTextAlignmentCenter);
    }
    return attributes;
}
