/*
 * Provides the shared base for layouts. It makes view factories from interface files, keeps one
 * decoration factory per kind, and reports invalidation to the collection view it is attached to.
 */
#include "platform/ui/UICollectionViewLayout.h"

#include "platform/ui/UICollectionView.h"
#include "platform/ui/UINib.h"

UICollectionViewLayout::~UICollectionViewLayout() = default;

UICollectionViewLayout::ViewFactory UICollectionViewLayout::factoryForNib(const std::shared_ptr<UINib>& nib) {
    // The lambda captures the nib by value, so the factory keeps it alive. Each call instantiates
    // the file again.
    return [nib](CGRect frame) -> std::shared_ptr<UICollectionReusableView> {
        if (!nib) return nullptr;
        for (const auto& object : nib->instantiateWithOwner(nullptr)) {
            if (auto view = std::dynamic_pointer_cast<UICollectionReusableView>(object)) {
                // An empty frame leaves the view with the frame it has in the file.
                if (!CGRectIsEmpty(frame)) view->setFrame(frame);
                return view;
            }
        }
        return nullptr;
    };
}

bool UICollectionViewLayout::shouldInvalidateLayoutForBoundsChange(CGRect newBounds) {
    // Only the size is compared, so a scroll, which changes only the origin, returns false.
    return newBounds.size != preparedSize_;
}

void UICollectionViewLayout::invalidateLayout() {
    // Nothing happens once the weakly held collection view is gone.
    if (auto view = collectionView()) view->layoutWasInvalidated();
}

void UICollectionViewLayout::registerClassForDecorationViewOfKind(ViewFactory factory, const std::string& kind) {
    // An empty factory removes the kind's registration.
    if (factory) decorationFactories_[kind] = std::move(factory);
    else decorationFactories_.erase(kind);
}

void UICollectionViewLayout::registerNibForDecorationViewOfKind(const std::shared_ptr<UINib>& nib, const std::string& kind) {
    registerClassForDecorationViewOfKind(factoryForNib(nib), kind);
}

UICollectionViewLayout::ViewFactory UICollectionViewLayout::decorationViewFactory(const std::string& kind) const {
    auto it = decorationFactories_.find(kind);
    return it == decorationFactories_.end() ? ViewFactory() : it->second;
}
