#pragma once
// UICollectionViewDelegate: hears what the user does to a collection view's
// items, besides the scroll view's motion. A touch on an item highlights it
// (when shouldHighlight agrees) and lifting the finger on it selects it
// (shouldSelect, then the previous selection's didDeselect in single
// selection, then didSelect); in multiple selection a touch on a selected
// item deselects it instead. Selecting in code calls none of these. Every
// method is optional. Main thread only; held weakly.

#include <memory>

#include "platform/foundation/NSIndexPath.h"
#include "platform/ui/UIScrollViewDelegate.h"

class UICollectionView;
class UICollectionViewCell;

class UICollectionViewDelegate : public UIScrollViewDelegate {
public:
    virtual bool shouldHighlightItemAtIndexPath(UICollectionView& collectionView, const NSIndexPathPtr& indexPath) {
        (void)collectionView;
        (void)indexPath;
        return true;
    }
    virtual void didHighlightItemAtIndexPath(UICollectionView& collectionView, const NSIndexPathPtr& indexPath) {
        (void)collectionView;
        (void)indexPath;
    }
    virtual void didUnhighlightItemAtIndexPath(UICollectionView& collectionView, const NSIndexPathPtr& indexPath) {
        (void)collectionView;
        (void)indexPath;
    }
    virtual bool shouldSelectItemAtIndexPath(UICollectionView& collectionView, const NSIndexPathPtr& indexPath) {
        (void)collectionView;
        (void)indexPath;
        return true;
    }
    virtual void didSelectItemAtIndexPath(UICollectionView& collectionView, const NSIndexPathPtr& indexPath) {
        (void)collectionView;
        (void)indexPath;
    }
    virtual bool shouldDeselectItemAtIndexPath(UICollectionView& collectionView, const NSIndexPathPtr& indexPath) {
        (void)collectionView;
        (void)indexPath;
        return true;
    }
    virtual void didDeselectItemAtIndexPath(UICollectionView& collectionView, const NSIndexPathPtr& indexPath) {
        (void)collectionView;
        (void)indexPath;
    }
    // The cell left the screen (it goes back for reuse).
    virtual void didEndDisplayingCell(UICollectionView& collectionView, const std::shared_ptr<UICollectionViewCell>& cell,
                                      const NSIndexPathPtr& indexPath) {
        (void)collectionView;
        (void)cell;
        (void)indexPath;
    }
};
