/*
 * Copies and compares table attributes: both extend the base class's work with colour, empty text
 * and alignment, and isEqual rejects objects of any other kind.
 */
#include "screens/QDTableLayoutAttributes.h"

#include "platform/graphics/UIColor.h"

std::shared_ptr<UICollectionViewLayoutAttributes> QDTableLayoutAttributes::copy() const {
    auto copied = std::make_shared<QDTableLayoutAttributes>();
    copyAttributesTo(*copied);
    copied->textColor_ = textColor_;
    copied->emptyString_ = emptyString_;
    copied->textAlignment_ = textAlignment_;
    return copied;
}

bool QDTableLayoutAttributes::isEqual(const NSObject& other) const {
    const auto* attributes = dynamic_cast<const QDTableLayoutAttributes*>(&other);
    if (!attributes || !UICollectionViewLayoutAttributes::isEqual(other)) return false;
    if (textAlignment_ != attributes->textAlignment_ || emptyString_ != attributes->emptyString_) return false;
    // Two null colours are equal and one null is not; two set colours are compared by value.
    if (!textColor_ || !attributes->textColor_) return textColor_ == attributes->textColor_;
    return textColor_->isEqual(*attributes->textColor_);
}
