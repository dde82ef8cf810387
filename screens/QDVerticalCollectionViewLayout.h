#pragma once
// Lays out every section of a collection view as one column: a header row
// on top, then the section's items, then filler cells until every column is
// as long as the longest. Two background bands lie behind the cells (dark
// behind the header row, light behind the rest) and show only through the
// cellSpacing gaps, which thus read as divider lines. Columns share the
// collection view's width equally; the content is as wide as the whole
// application screen area.
//
// Decoration kinds: "fillerCell" (a light popover list cell) and
// "backgroundView" (QDBackgroundDivider). Headers are supplementary views of
// any kind. Everything is returned for any rectangle: the lists are short.
// Main thread only, like the collection view that uses it.

#include <atomic>
#include <string>

#include "platform/ui/UICollectionViewLayout.h"

class QDVerticalCollectionViewLayout : public UICollectionViewLayout {
public:
    // The kinds of this layout's elements.
    static constexpr const char* kHeaderKind = "UICollectionElementKindSectionHeader";
    static constexpr const char* kFillerCellKind = "fillerCell";
    static constexpr const char* kBackgroundViewKind = "backgroundView";

    QDVerticalCollectionViewLayout();

    float cellHeight() const { return cellHeight_; }
    void setCellHeight(float cellHeight) { cellHeight_ = cellHeight; }
    float cellSpacing() const { return cellSpacing_; }
    void setCellSpacing(float cellSpacing) { cellSpacing_ = cellSpacing; }

    long sectionCount() const { return sectionCount_; }
    long cellWidth() const { return cellWidth_; }
    long maxRowCount() const { return maxRowCount_; }

    void prepareLayout() override;
    // Prepares itself first: the answer never lags behind the data.
    CGSize collectionViewContentSize() override;
    std::vector<UICollectionViewLayoutAttributesPtr> layoutAttributesForElementsInRect(CGRect rect) override;
    UICollectionViewLayoutAttributesPtr layoutAttributesForItemAtIndexPath(const NSIndexPathPtr& indexPath) override;
    UICollectionViewLayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                                   const NSIndexPathPtr& indexPath) override;
    UICollectionViewLayoutAttributesPtr layoutAttributesForDecorationViewOfKind(const std::string& kind,
                                                                                const NSIndexPathPtr& indexPath) override;

private:
    // The frame on line `line` of column `section`: line 0 is the header row, item r lies on line r + 1.
    CGRect frameAt(long section, long line) const;

    std::atomic<float> cellHeight_{0};
    std::atomic<float> cellSpacing_{0};
    long sectionCount_ = 0;
    long cellWidth_ = 0;
    long maxRowCount_ = 0;
};
