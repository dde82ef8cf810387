/*
 * Copies the colour that the vertical layout's attributes carry onto the cell; attributes of any
 * other kind leave the background unchanged.
 */
#include "screens/QDBackgroundDivider.h"

#include "screens/QDVerticalCollectionViewLayoutAttributes.h"

void QDBackgroundDivider::applyLayoutAttributes(const UICollectionViewLayoutAttributesPtr& attributes) {
    UICollectionViewCell::applyLayoutAttributes(attributes);
    if (auto colored = std::dynamic_pointer_cast<QDVerticalCollectionViewLayoutAttributes>(attributes))
        setBackgroundColor(colored->color());
}
