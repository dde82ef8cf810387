#pragma once
// UICollectionView: a scroll view that shows items (in sections) where its
// layout puts them. It keeps views only for the elements that intersect its
// visible rectangle: as the content scrolls, views that leave it go into a
// reuse queue per identifier and come back, after prepareForReuse, for the
// elements that enter. So a collection of any length keeps about one
// screen's worth of views alive.
//
// Cell and supplementary-view "classes" (factories) and interface files are
// registered under reuse identifiers; the data source dequeues and fills
// them. Decoration views are registered with the layout and made here.
//
// Layout passes: layoutSubviews prepares the layout when it is invalid (first
// use, reloadData, invalidateLayout, or a bounds change the layout asks to
// follow), sets the content size, then places the views of the visible
// rectangle. reloadData drops every shown view (back to the queues) and asks
// the data source again at the next pass; reloadItemsAtIndexPaths does that
// for some items only.
//
// Selection: single (the default) or multiple; touches highlight and select
// as UICollectionViewDelegate.h describes; the selected state follows the
// item through reuse. Main thread only; made with std::make_shared. The data
// source and delegate are held weakly; the layout strongly.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/NSIndexPath.h"
#include "platform/ui/UICollectionViewCell.h"
#include "platform/ui/UICollectionViewDataSource.h"
#include "platform/ui/UICollectionViewDelegate.h"
#include "platform/ui/UICollectionViewLayout.h"
#include "platform/ui/UIScrollView.h"

class UINib;

enum UICollectionViewScrollPosition : unsigned long {
    UICollectionViewScrollPositionNone = 0,
    UICollectionViewScrollPositionTop = 1 << 0,
    UICollectionViewScrollPositionCenteredVertically = 1 << 1,
    UICollectionViewScrollPositionBottom = 1 << 2,
    UICollectionViewScrollPositionLeft = 1 << 3,
    UICollectionViewScrollPositionCenteredHorizontally = 1 << 4,
    UICollectionViewScrollPositionRight = 1 << 5,
};

class UICollectionView : public UIScrollView {
public:
    using ViewFactory = UICollectionViewLayout::ViewFactory;

    UICollectionView(CGRect frame, UICollectionViewLayoutPtr layout);
    ~UICollectionView() override;

    const UICollectionViewLayoutPtr& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(UICollectionViewLayoutPtr layout);

    std::shared_ptr<UICollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<UICollectionViewDataSource>& dataSource);
    std::shared_ptr<UICollectionViewDelegate> collectionDelegate() const { return delegate_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(const std::shared_ptr<UICollectionViewDelegate>& delegate);

    // Registration; a new registration replaces the old one for the identifier.
    void registerClassForCellWithReuseIdentifier(ViewFactory factory, const std::string& identifier);
    template <typename T>
    void registerClass(const std::string& identifier) {
        registerClassForCellWithReuseIdentifier(UICollectionViewLayout::factoryFor<T>(), identifier);
    }
    void registerNib(const std::shared_ptr<UINib>& nib, const std::string& identifier);
    void registerClassForSupplementaryViewOfKind(ViewFactory factory, const std::string& kind, const std::string& identifier);
    template <typename T>
    void registerClassForSupplementaryViewOfKind(const std::string& kind, const std::string& identifier) {
        registerClassForSupplementaryViewOfKind(UICollectionViewLayout::factoryFor<T>(), kind, identifier);
    }
    void registerNibForSupplementaryViewOfKind(const std::shared_ptr<UINib>& nib, const std::string& kind,
                                               const std::string& identifier);

    // A kept view of that identifier (after its prepareForReuse) or a new
    // one. An identifier never registered raises (NSInternalInconsistencyException).
    std::shared_ptr<UICollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                                  const NSIndexPathPtr& indexPath);
    std::shared_ptr<UICollectionReusableView> dequeueReusableSupplementaryViewOfKind(const std::string& kind,
                                                                                     const std::string& identifier,
                                                                                     const NSIndexPathPtr& indexPath);

    // The counts as of the last reload (asked from the data source once per reload).
    long numberOfSections();
    long numberOfItemsInSection(long section);

    void reloadData();
    void reloadItemsAtIndexPaths(const std::vector<NSIndexPathPtr>& indexPaths);
    void reloadSections(const std::vector<long>& sections);

    // Visible elements (as of the last layout pass).
    std::vector<std::shared_ptr<UICollectionViewCell>> visibleCells() const;
    std::vector<NSIndexPathPtr> indexPathsForVisibleItems() const;
    // The cell shown for the item; nullptr when it is not on screen.
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(const NSIndexPathPtr& indexPath) const;
    NSIndexPathPtr indexPathForCell(const UICollectionViewCell* cell) const;
    // The item whose cell covers the point (content coordinates), on screen or not.
    NSIndexPathPtr indexPathForItemAtPoint(CGPoint point);
    UICollectionViewLayoutAttributesPtr layoutAttributesForItemAtIndexPath(const NSIndexPathPtr& indexPath);
    void scrollToItemAtIndexPath(const NSIndexPathPtr& indexPath, UICollectionViewScrollPosition position, bool animated);

    // Selection.
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows);
    std::vector<NSIndexPathPtr> indexPathsForSelectedItems() const;
    // In code: no delegate calls. Single selection drops the previous one.
    void selectItemAtIndexPath(const NSIndexPathPtr& indexPath, bool animated, UICollectionViewScrollPosition position);
    void deselectItemAtIndexPath(const NSIndexPathPtr& indexPath, bool animated);

    // Views the collection view made and holds now, shown or queued for reuse.
    std::size_t liveReusableViewCount() const;

    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    // For UICollectionViewLayout::invalidateLayout.
    void layoutWasInvalidated();

private:
    struct ElementKey {
        UICollectionElementCategory category;
        std::string kind;
        std::vector<long> path;
        bool operator<(const ElementKey& other) const;
    };
    struct Shown {
        std::shared_ptr<UICollectionReusableView> view;
        UICollectionViewLayoutAttributesPtr attributes;
    };
    struct Registration {
        ViewFactory factory;
    };

    static ElementKey keyOf(const UICollectionViewLayoutAttributes& attributes);
    void prepareIfNeeded();
    void refreshCounts();
    void updateVisibleViews();
    std::shared_ptr<UICollectionReusableView> makeView(const UICollectionViewLayoutAttributesPtr& attributes);
    std::shared_ptr<UICollectionReusableView> dequeue(const std::string& queueKey, const ViewFactory& factory,
                                                      const std::string& identifier, const NSIndexPathPtr& indexPath,
                                                      UICollectionElementCategory category, const std::string& kind);
    // Sets the view's geometry and look from the attributes, then hands them to it.
    void place(UICollectionReusableView& view, const UICollectionViewLayoutAttributesPtr& attributes);
    void enqueue(const ElementKey& key, Shown shown);
    void orderSubviews();
    bool isValidItem(const NSIndexPathPtr& indexPath) const;
    NSIndexPathPtr itemOfTouch(const UITouchPtr& touch) const;
    void unhighlight();
    void userSelect(const NSIndexPathPtr& indexPath);
    void setCellSelected(const NSIndexPathPtr& indexPath, bool selected);

    UICollectionViewLayoutPtr layout_;
    std::weak_ptr<UICollectionViewDataSource> dataSource_;
    std::weak_ptr<UICollectionViewDelegate> delegate_;
    std::map<std::string, Registration> cellRegistrations_;
    std::map<std::string, Registration> supplementaryRegistrations_;  // key: kind + "\n" + identifier
    std::map<std::string, std::vector<std::shared_ptr<UICollectionReusableView>>> reuseQueues_;
    std::map<ElementKey, Shown> shown_;
    std::vector<long> itemCounts_;
    std::set<NSIndexPathPtr, NSIndexPathLess> selected_;
    std::set<NSIndexPathPtr, NSIndexPathLess> itemsToReload_;
    NSIndexPathPtr highlighted_;
    // The attributes of the element being made, so dequeue can size a new view.
    UICollectionViewLayoutAttributesPtr making_;
    CGRect preparedBounds_ = CGRectNull;
    bool countsValid_ = false;
    bool layoutValid_ = false;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool updatingViews_ = false;
};

using UICollectionViewPtr = std::shared_ptr<UICollectionView>;
