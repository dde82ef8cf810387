#pragma once
// UICollectionViewLayoutAttributes: where and how a collection view shows one
// element: a cell (at an item's index path), a supplementary view (a header,
// of a kind the layout names) or a decoration view (the layout's own
// ornament, of a kind it registered). A layout makes them; the collection
// view places the element's view by them and hands them to the view's
// applyLayoutAttributes, so a layout can pass its own extra properties
// through a subclass.
//
// A subclass that adds properties overrides copy() (calling copyAttributesTo)
// and isEqual, so that the collection view sees changed values. Plain value
// objects; main thread only, like the layouts that make them.

#include <memory>
#include <string>

#include "platform/foundation/NSIndexPath.h"
#include "platform/foundation/NSObject.h"
#include "platform/graphics/CATransform3D.h"
#include "platform/graphics/CGGeometry.h"

enum UICollectionElementCategory : unsigned long {
    UICollectionElementCategoryCell,
    UICollectionElementCategorySupplementaryView,
    UICollectionElementCategoryDecorationView,
};

class UICollectionViewLayoutAttributes : public NSObject {
public:
    // The factories, for this class or a subclass T of it.
    template <typename T = UICollectionViewLayoutAttributes>
    static std::shared_ptr<T> layoutAttributesForCellWithIndexPath(NSIndexPathPtr indexPath) {
        auto attributes = std::make_shared<T>();
        attributes->setElement(UICollectionElementCategoryCell, "", std::move(indexPath));
        return attributes;
    }
    template <typename T = UICollectionViewLayoutAttributes>
    static std::shared_ptr<T> layoutAttributesForSupplementaryViewOfKind(std::string kind, NSIndexPathPtr indexPath) {
        auto attributes = std::make_shared<T>();
        attributes->setElement(UICollectionElementCategorySupplementaryView, std::move(kind), std::move(indexPath));
        return attributes;
    }
    template <typename T = UICollectionViewLayoutAttributes>
    static std::shared_ptr<T> layoutAttributesForDecorationViewOfKind(std::string kind, NSIndexPathPtr indexPath) {
        auto attributes = std::make_shared<T>();
        attributes->setElement(UICollectionElementCategoryDecorationView, std::move(kind), std::move(indexPath));
        return attributes;
    }

    // The frame is the box of the centre and size (before the transform).
    CGRect frame() const;
    void setFrame(CGRect frame);
    CGPoint center() const { return center_; }
    void setCenter(CGPoint center) { center_ = center; }
    CGSize size() const { return size_; }
    void setSize(CGSize size) { size_ = size; }
    const CATransform3D& transform3D() const { return transform3D_; }
    void setTransform3D(const CATransform3D& transform) { transform3D_ = transform; }
    CGFloat alpha() const { return alpha_; }
    void setAlpha(CGFloat alpha) { alpha_ = alpha; }
    // Higher draws in front; cells stand at 0.
    long zIndex() const { return zIndex_; }
    void setZIndex(long zIndex) { zIndex_ = zIndex; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

    const NSIndexPathPtr& indexPath() const { return indexPath_; }
    void setIndexPath(NSIndexPathPtr indexPath) { indexPath_ = std::move(indexPath); }
    UICollectionElementCategory representedElementCategory() const { return category_; }
    // The kind of a supplementary or decoration view; empty for cells.
    const std::string& representedElementKind() const { return kind_; }

    virtual std::shared_ptr<UICollectionViewLayoutAttributes> copy() const;
    bool isEqual(const NSObject& other) const override;

    void setElement(UICollectionElementCategory category, std::string kind, NSIndexPathPtr indexPath);

protected:
    // Copies the base's values into `other` (a subclass's copy starts here).
    void copyAttributesTo(UICollectionViewLayoutAttributes& other) const;

private:
    CGPoint center_;
    CGSize size_;
    CATransform3D transform3D_ = CATransform3DIdentity;
    CGFloat alpha_ = 1;
    long zIndex_ = 0;
    bool hidden_ = false;
    NSIndexPathPtr indexPath_;
    UICollectionElementCategory category_ = UICollectionElementCategoryCell;
    std::string kind_;
};

using UICollectionViewLayoutAttributesPtr = std::shared_ptr<UICollectionViewLayoutAttributes>;
