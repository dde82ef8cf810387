#pragma once
// A band behind the cells of the vertical layout, painted in the colour its
// layout attributes carry, so that the gaps between cells read as divider
// lines. Main thread only.

#include "platform/ui/UICollectionViewCell.h"

class QDBackgroundDivider : public UICollectionViewCell {
public:
    using UICollectionViewCell::UICollectionViewCell;

    void applyLayoutAttributes(const UICollectionViewLayoutAttributesPtr& attributes) override;
};
