/*
 * Copies the base fields through copyAttributesTo and then the colour pointer; equality also
 * requires the other object to be of the same kind.
 */
#include "screens/QDVerticalCollectionViewLayoutAttributes.h"

#include "platform/graphics/UIColor.h"

std::shared_ptr<UICollectionViewLayoutAttributes> QDVerticalCollectionViewLayoutAttributes::copy() const {
    auto copied = std::make_shared<QDVerticalCollectionViewLayoutAttributes>();
    copyAttributesTo(*copied);
    copied->color_ = color_;
    return copied;
}

bool QDVerticalCollectionViewLayoutAttributes::isEqual(const NSObject& other) const {
    const auto* attributes = dynamic_cast<const QDVerticalCollectionViewLayoutAttributes*>(&other);
    if (!attributes || !UICollectionViewLayoutAttributes::isEqual(other)) return false;
    // Two null colours match and one null does not; two set colours are compared by value.
    if (!color_ || !attributes->color_) return color_ == attributes->color_;
    return color_->isEqual(*attributes->color_);
}
