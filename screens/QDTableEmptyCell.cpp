/*
 * Sets the cell's text to the layout's empty text; attributes of another kind, or without text,
 * give an empty string.
 */
#include "screens/QDTableEmptyCell.h"

#include "screens/QDTableLayoutAttributes.h"

void QDTableEmptyCell::applyLayoutAttributes(const UICollectionViewLayoutAttributesPtr& attributes) {
    auto table = std::dynamic_pointer_cast<QDTableLayoutAttributes>(attributes);
    setText(table && table->emptyString() ? *table->emptyString() : std::string());
}
