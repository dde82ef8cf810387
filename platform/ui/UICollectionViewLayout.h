#pragma once
// UICollectionViewLayout: decides where a collection view shows its
// elements. Subclasses override prepareLayout (compute what the questions
// below need, once per pass), collectionViewContentSize, and the attribute
// questions; they may return their own attribute subclasses. The collection
// view asks prepareLayout before the first use and after every
// invalidateLayout (reloading data invalidates too), then asks for the
// elements in its visible rectangle as it scrolls.
//
// Decoration views belong to the layout: it registers a view class (or an
// interface file) per kind, and the collection view makes and reuses them.
// When the collection view's bounds change it asks
// shouldInvalidateLayoutForBoundsChange; the base answers yes when the size
// changed (a layout derived from the size is stale then), no for a scroll.
//
// Main thread only. The collection view owns its layout; the layout holds
// its collection view weakly.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/ui/UICollectionReusableView.h"
#include "platform/ui/UICollectionViewLayoutAttributes.h"

class UICollectionView;
class UINib;

class UICollectionViewLayout : public NSObject {
public:
    // Makes a reusable view with a frame (a "class" registered with a collection view or layout).
    using ViewFactory = std::function<std::shared_ptr<UICollectionReusableView>(CGRect frame)>;
    template <typename T>
    static ViewFactory factoryFor() {
        return [](CGRect frame) { return std::make_shared<T>(frame); };
    }
    // A factory that instantiates the interface file and takes its first
    // top-level reusable view.
    static ViewFactory factoryForNib(const std::shared_ptr<UINib>& nib);

    UICollectionViewLayout() = default;
    ~UICollectionViewLayout() override;

    std::shared_ptr<UICollectionView> collectionView() const { return collectionView_.lock(); }

    virtual void prepareLayout() {}
    virtual CGSize collectionViewContentSize() { return CGSizeZero; }
    virtual std::vector<UICollectionViewLayoutAttributesPtr> layoutAttributesForElementsInRect(CGRect rect) {
        (void)rect;
        return {};
    }
    virtual UICollectionViewLayoutAttributesPtr layoutAttributesForItemAtIndexPath(const NSIndexPathPtr& indexPath) {
        (void)indexPath;
        return nullptr;
    }
    virtual UICollectionViewLayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                                           const NSIndexPathPtr& indexPath) {
        (void)kind;
        (void)indexPath;
        return nullptr;
    }
    virtual UICollectionViewLayoutAttributesPtr layoutAttributesForDecorationViewOfKind(const std::string& kind,
                                                                                        const NSIndexPathPtr& indexPath) {
        (void)kind;
        (void)indexPath;
        return nullptr;
    }
    virtual bool shouldInvalidateLayoutForBoundsChange(CGRect newBounds);
    // Asks for a new prepareLayout before the next use.
    virtual void invalidateLayout();

    void registerClassForDecorationViewOfKind(ViewFactory factory, const std::string& kind);
    template <typename T>
    void registerClassForDecorationViewOfKind(const std::string& kind) {
        registerClassForDecorationViewOfKind(factoryFor<T>(), kind);
    }
    void registerNibForDecorationViewOfKind(const std::shared_ptr<UINib>& nib, const std::string& kind);
    // The factory of a decoration kind; empty when none was registered.
    ViewFactory decorationViewFactory(const std::string& kind) const;

    // For UICollectionView: attaches the layout to it.
    void setCollectionView(const std::shared_ptr<UICollectionView>& collectionView) { collectionView_ = collectionView; }

private:
    friend class UICollectionView;
    std::weak_ptr<UICollectionView> collectionView_;
    // The collection view's size when the layout was last prepared.
    CGSize preparedSize_;
    std::map<std::string, ViewFactory> decorationFactories_;
};

using UICollectionViewLayoutPtr = std::shared_ptr<UICollectionViewLayout>;
