#pragma once
// The layout of the small tables of the account forms (saved pages,
// submissions): every section of the collection view is one row, every item
// of a section one column of it. Rows are `cellHeight` high and stand
// cellHeight + 1 apart, an optional header row above row 0, so the collection
// view's background shows as a line between rows; the columns are the
// rectangles a subclass gives in generateColumnRects (x, width and height;
// the gaps it leaves between them show as vertical lines). A table without
// rows shows one row across the full width holding `emptyString` (nothing
// when that is unset).
//
// Element kinds: "header" (supplementary, one per column at the one-index
// path [column]; reported whether or not `withHeader` is set, so a data
// source that gives no header views shows none) and "empty" (decoration,
// QDTableEmptyCell, at [0]). Everything is returned for any rectangle: the
// tables are short. Every prepareLayout recomputes the row and column
// figures, so a reload after the data changed lays the table out anew.
// Main thread only, like the collection view that owns it.

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UICollectionViewLayout.h"

class QDTableCollectionViewLayout : public UICollectionViewLayout {
public:
    static constexpr const char* kHeaderKind = "header";
    static constexpr const char* kEmptyKind = "empty";

    QDTableCollectionViewLayout();

    bool isEmpty() const { return isEmpty_; }
    bool withHeader() const { return withHeader_; }
    void setWithHeader(bool withHeader) { withHeader_ = withHeader; }
    long cellHeight() const { return cellHeight_; }
    void setCellHeight(long cellHeight) { cellHeight_ = cellHeight; }
    const std::optional<std::string>& emptyString() const { return emptyString_; }
    void setEmptyString(std::optional<std::string> text) { emptyString_ = std::move(text); }
    long collectionWidth() const { return collectionWidth_; }
    // A plain property: the layout counts its rows itself.
    long numberOfSections() const { return numberOfSections_; }
    void setNumberOfSections(long sections) { numberOfSections_ = sections; }
    long numberOfColumns() const { return numberOfColumns_; }
    const std::vector<CGRect>& columnWidths() const { return columnWidths_; }

    void prepareLayout() override;
    // The column rectangles for the current collectionWidth(); none here.
    virtual std::vector<CGRect> generateColumnRects();

    // Tall enough for every row (and the header row); at least one row more
    // than the rows, so a short table keeps a blank row of room below.
    CGSize collectionViewContentSize() override;
    std::vector<UICollectionViewLayoutAttributesPtr> layoutAttributesForElementsInRect(CGRect rect) override;
    UICollectionViewLayoutAttributesPtr layoutAttributesForItemAtIndexPath(const NSIndexPathPtr& indexPath) override;
    UICollectionViewLayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                                   const NSIndexPathPtr& indexPath) override;
    UICollectionViewLayoutAttributesPtr layoutAttributesForDecorationViewOfKind(const std::string& kind,
                                                                                const NSIndexPathPtr& indexPath) override;

private:
    // The column's rectangle; empty for a column the subclass gave none.
    CGRect columnRect(long column) const;

    bool isEmpty_ = true;
    bool withHeader_ = false;
    long cellHeight_ = 0;
    std::optional<std::string> emptyString_;
    long collectionWidth_ = 0;
    long numberOfSections_ = 0;
    long numberOfColumns_ = 0;
    std::vector<CGRect> columnWidths_;
};
