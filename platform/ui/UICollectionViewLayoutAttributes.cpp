/*
 * Stores an element's geometry as a center and a size, and derives the frame from them.
 * copyAttributesTo copies every field of the base class. isEqual compares them all, but only
 * between objects of the same dynamic type.
 */
#include "platform/ui/UICollectionViewLayoutAttributes.h"

CGRect UICollectionViewLayoutAttributes::frame() const {
    // Example: a center of (100, 50) with a size of (40, 20) gives the frame (80, 40, 40, 20).
    return CGRectMake(center_.x - size_.width / 2, center_.y - size_.height / 2, size_.width, size_.height);
}

void UICollectionViewLayoutAttributes::setFrame(CGRect frame) {
    size_ = frame.size;
    center_ = CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
}

void UICollectionViewLayoutAttributes::setElement(UICollectionElementCategory category, std::string kind,
                                                   NSIndexPathPtr indexPath) {
    category_ = category;
    kind_ = std::move(kind);
    indexPath_ = std::move(indexPath);
}

std::shared_ptr<UICollectionViewLayoutAttributes> UICollectionViewLayoutAttributes::copy() const {
    // The copy made here is always a plain UICollectionViewLayoutAttributes.
    auto other = std::make_shared<UICollectionViewLayoutAttributes>();
    copyAttributesTo(*other);
    return other;
}

void UICollectionViewLayoutAttributes::copyAttributesTo(UICollectionViewLayoutAttributes& other) const {
    other.center_ = center_;
    other.size_ = size_;
    other.transform3D_ = transform3D_;
    other.alpha_ = alpha_;
    other.zIndex_ = zIndex_;
    other.hidden_ = hidden_;
    // Copying the shared pointer makes both attributes refer to the same index path object.
    other.indexPath_ = indexPath_;
    other.category_ = category_;
    other.kind_ = kind_;
}

bool UICollectionViewLayoutAttributes::isEqual(const NSObject& other) const {
    auto that = dynamic_cast<const UICollectionViewLayoutAttributes*>(&other);
    // The typeid check makes a subclass instance unequal to a base instance in either direction,
    // even when all of the base fields match.
    if (!that || typeid(*that) != typeid(*this)) return false;
    return center_ == that->center_ && size_ == that->size_ &&
           CATransform3DEqualToTransform(transform3D_, that->transform3D_) && alpha_ == that->alpha_ &&
           zIndex_ == that->zIndex_ && hidden_ == that->hidden_ && category_ == that->category_ &&
           kind_ == that->kind_ && NSIndexPathEqual(indexPath_, that->indexPath_);
}
