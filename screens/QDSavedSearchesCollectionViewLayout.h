#pragma once
// The saved pages table: rows 44 high without a header row, "no saved pages"
// while there are none, and four columns across the width W: the page's name
// (left-aligned, all the width the others leave), the homepage toggle (130),
// "edit" (55) and "delete" (65), the last three centred, every text in the
// link colour. Main thread only.

#include "screens/QDTableCollectionViewLayout.h"

class QDSavedSearchesCollectionViewLayout : public QDTableCollectionViewLayout {
public:
    static constexpr long kCellHeight = 44;

    QDSavedSearchesCollectionViewLayout();

    std::vector<CGRect> generateColumnRects() override;
    UICollectionViewLayoutAttributesPtr layoutAttributesForItemAtIndexPath(const NSIndexPathPtr& indexPath) override;
};
