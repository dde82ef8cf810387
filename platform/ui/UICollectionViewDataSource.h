#pragma once
// UICollectionViewDataSource: what a collection view shows. It answers the
// counts and makes each visible cell by dequeuing one from the collection
// view (dequeueReusableCellWithReuseIdentifier) and filling it in; it may
// give supplementary views (headers) the same way. Main thread only; the
// collection view holds its data source weakly.

#include <memory>
#include <string>

#include "platform/foundation/NSIndexPath.h"

class UICollectionView;
class UICollectionViewCell;
class UICollectionReusableView;

class UICollectionViewDataSource {
public:
    virtual ~UICollectionViewDataSource() = default;

    virtual long numberOfSectionsInCollectionView(UICollectionView& collectionView) {
        (void)collectionView;
        return 1;
    }
    virtual long numberOfItemsInSection(UICollectionView& collectionView, long section) = 0;
    virtual std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                                         const NSIndexPathPtr& indexPath) = 0;
    // nullptr: no view for that element (it is left out).
    virtual std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(
        UICollectionView& collectionView, const std::string& kind, const NSIndexPathPtr& indexPath) {
        (void)collectionView;
        (void)kind;
        (void)indexPath;
        return nullptr;
    }
};
