
#include <algorithm>

#include "common/QDConfiguration.h"
#include "platform/ui/UICollectionView.h"
#include "screens/QDBackgroundDivider.h"
#include "screens/QDPopoverCollectionViewCellVariants.h"
#include "screens/QDVerticalCollectionViewLayout.h"
#include "screens/QDVerticalCollectionViewLayoutAttributes.h"
#include "screens/UIApplication+AppDimensions.h"

QDVerticalCollectionViewLayout::QDVerticalCollectionViewLayout() {
    registerClassForDecorationViewOfKind<QDLightPopoverCollectionViewCell>(kFillerCellKind);
    registerClassForDecorationViewOfKind<QDBackgroundDivider>(kBackgroundViewKind);
}

void QDVerticalCollectionViewLayout::prepareLayout() {
    UICollectionViewLayout::prepareLayout();
    auto collectionView = this->collectionView();
    // For example, a view 320 points wide with 3 sections gives sectionCount_ 3 and cellWidth_
    // 106, because the cast drops the fraction.
    sectionCount_ = collectionView ? collectionView->numberOfSections() : 0;
    // No sections, no columns: nothing to share the width among.
    cellWidth_ = sectionCount_ > 0 ? long(collectionView->bounds().size.width / CGFloat(sectionCount_)) : 0;
    // Reset before taking the maximum, so a section that lost items shrinks the grid.
    maxRowCount_ = 0;
    for (long section = 0; section < sectionCount_; ++section)
        maxRowCount_ = std::max(maxRowCount_, collectionView->numberOfItemsInSection(section));
}

CGSize QDVerticalCollectionViewLayout::collectionViewContentSize() {
    // Refreshes the counts before measuring. The height is the header row plus maxRowCount_ rows
    // and the gaps between them: cellHeight 40, spacing 1 and 5 rows give 40 + 200 + 4 = 244.
    prepareLayout();
    const CGFloat height = cellHeight_, spacing = cellSpacing_;
    const CGFloat rows = CGFloat(maxRowCount_);
    return CGSizeMake(UIApplicationAppDimensions::currentSize().width, height + rows * height + (rows - 1) * spacing);
}

CGRect QDVerticalCollectionViewLayout::frameAt(long section, long line) const {
    const CGFloat width = CGFloat(cellWidth_), height = cellHeight_, spacing = cellSpacing_;
    return CGRectMake((width + spacing) * CGFloat(section), (height + spacing) * CGFloat(line), width, height);
}

std::vector<UICollectionViewLayoutAttributesPtr> QDVerticalCollectionViewLayout::layoutAttributesForElementsInRect(CGRect) {
    std::vector<UICollectionViewLayoutAttributesPtr> all;
    auto collectionView = this->collectionView();
    if (!collectionView) return all;
    // Section and row counts come from the last prepareLayout; only each section's item count is
    // read afresh.
    for (long section = 0; section < sectionCount_; ++section) {
        all.push_back(layoutAttributesForSupplementaryViewOfKind(kHeaderKind, NSIndexPath::indexPathForItem(0, section)));
        const long items = collectionView->numberOfItemsInSection(section);
        for (long item = 0; item < items; ++item)
            all.push_back(layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(item, section)));
        for (long row = items; row < maxRowCount_; ++row)
            all.push_back(layoutAttributesForDecorationViewOfKind(kFillerCellKind, NSIndexPath::indexPathForItem(row, section)));
    }
    // The band index paths differ only by section: section 0 is the dark header band and section 1
    // the light band below it. With no sections there are no bands.
    if (sectionCount_ > 0) {
        all.push_back(layoutAttributesForDecorationViewOfKind(kBackgroundViewKind, NSIndexPath::indexPathForItem(0, 0)));
        all.push_back(layoutAttributesForDecorationViewOfKind(kBackgroundViewKind, NSIndexPath::indexPathForItem(0, 1)));
    }
    return all;
}

UICollectionViewLayoutAttributesPtr QDVerticalCollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const NSIndexPathPtr& indexPath) {
    auto attributes = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath<
        QDVerticalCollectionViewLayoutAttributes>(indexPath);
    // Item r goes one line down, below its column's header.
    attributes->setFrame(frameAt(indexPath->section(), indexPath->item() + 1));
    return attributes;
}

UICollectionViewLayoutAttributesPtr QDVerticalCollectionViewLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, const NSIndexPathPtr& indexPath) {
    auto attributes = UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind<
        QDVerticalCollectionViewLayoutAttributes>(kind, indexPath);
    attributes->setFrame(frameAt(indexPath->section(), 0));
    return attributes;
}

UICollectionViewLayoutAttributesPtr QDVerticalCollectionViewLayout::layoutAttributesForDecorationViewOfKind(
    const std::string& kind, const NSIndexPathPtr& indexPath) {
    auto attributes = UICollectionViewLayoutAttributes::layoutAttributesForDecorationViewOfKind<
        QDVerticalCollectionViewLayoutAttributes>(kind, indexPath);
    if (kind == kFillerCellKind) {
        attributes->setFrame(frameAt(indexPath->section(), indexPath->item() + 1));
    } else if (kind == kBackgroundViewKind && (indexPath->section() == 0 || indexPath->section() == 1)) {
        const CGSize content = collectionViewContentSize();
        const bool headerBand = indexPath->section() == 0;
        const CGFloat height = cellHeight_;
        attributes->setFrame(headerBand ? CGRectMake(0, 0, content.width, height)
                                        : CGRectMake(0, height, content.width, content.height));
        attributes->setColor(QDConfiguration::sharedConfiguration()->colorConfigValueForName(
            headerBand ? "colorDropdownDarkCellDivider" : "colorDropdownLightCellDivider"));
        // Behind the cells, so only the gaps between them show the band.
        attributes->setZIndex(-1);
    }
    // Other kinds, and band sections other than 0 and 1, come back without a frame or colour set
    // here.
    return attributes;
}
