#pragma once
// The one row a small table shows while it has no rows (the layout's
// decoration of kind "empty"): the layout's empty text, in the cell's own
// alignment and colour. Main thread only.

#include "screens/QDTableCell.h"

class QDTableEmptyCell : public QDTableCell {
public:
    using QDTableCell::QDTableCell;

    // Takes the text only: alignment and colour stay the cell's.
    void applyLayoutAttributes(const UICollectionViewLayoutAttributesPtr& attributes) override;
};
