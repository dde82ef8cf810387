/*
 * Keeps live views only for the elements the layout places inside the visible bounds, and recycles
 * the rest through reuse queues keyed by element category and identifier. Each layout pass in
 * layoutSubviews runs prepareIfNeeded, which refreshes the item counts from the data source and
 * prepares the layout when it is invalid. It then runs updateVisibleViews, which sends departing
 * views to the queues before it makes or repositions the wanted ones. Views are made through
 * makeView: cells and supplementary views come from the data source's dequeue calls, and
 * decoration views come from factories the layout supplies. Selection and highlight state live in
 * index-path sets here and are pushed onto whichever cell currently shows that item.
 */
#include "platform/ui/UICollectionView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NSException.h"
#include "platform/ui/UINib.h"
#include "platform/ui/UIWindow.h"

namespace {

// The newline separator keeps kind and identifier apart in the combined key; this key serves both
// supplementaryRegistrations_ and the supplementary queue names.
std::string supplementaryKey(const std::string& kind, const std::string& identifier) { return kind + "\n" + identifier; }

// Reuse queues: cells by identifier, supplementary views by kind and
// identifier, decoration views by kind (a layout gives each kind one class).
std::string cellQueue(const std::string& identifier) { return "c\n" + identifier; }
// The prefixes keep the three categories in separate queues even when names collide: cell "x" is
// queue "c\nx", while kind "header" with identifier "x" is "s\nheader\nx".
std::string supplementaryQueue(const std::string& kind, const std::string& identifier) {
    return "s\n" + supplementaryKey(kind, identifier);
}
// Decoration views are queued by kind alone; dequeue stores the kind as their reuse identifier.
std::string decorationQueue(const std::string& kind) { return "d\n" + kind; }

// The comparisons are strict, so a frame that only touches an edge does not count: a frame
// spanning x 100 to 150 is excluded from a visible rect starting at x 150.
bool intersectsVisibly(CGRect frame, CGRect visible) {
    return frame.origin.x < CGRectGetMaxX(visible) && CGRectGetMaxX(frame) > visible.origin.x &&
           frame.origin.y < CGRectGetMaxY(visible) && CGRectGetMaxY(frame) > visible.origin.y;
}

}  // namespace

// Orders keys by category, then kind, then the index path's indexes compared lexicographically.
// The shown_ map is therefore iterated section by section, item by item, within each category.
bool UICollectionView::ElementKey::operator<(const ElementKey& other) const {
    if (category != other.category) return category < other.category;
    if (kind != other.kind) return kind < other.kind;
    return path < other.path;
}

// The layout is not attached to this view here; prepareIfNeeded attaches it on the first pass.
UICollectionView::UICollectionView(CGRect frame, UICollectionViewLayoutPtr layout)
    : UIScrollView(frame), layout_(std::move(layout)) {}

UICollectionView::~UICollectionView() = default;

// Assigning the layout already in use does nothing. Otherwise the old layout is detached, and the
// new one is prepared at the next layout pass.
void UICollectionView::setCollectionViewLayout(UICollectionViewLayoutPtr layout) {
    if (layout == layout_) return;
    if (layout_) layout_->setCollectionView(nullptr);
    layout_ = std::move(layout);
    layoutWasInvalidated();
}

// Assigning a data source always reloads, so stale views and counts from the previous source are
// dropped.
void UICollectionView::setDataSource(const std::shared_ptr<UICollectionViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    reloadData();
}

void UICollectionView::setDelegate(const std::shared_ptr<UICollectionViewDelegate>& delegate) {
    delegate_ = delegate;
    UIScrollView::setDelegate(delegate);
}

// Registration and reuse.

void UICollectionView::registerClassForCellWithReuseIdentifier(ViewFactory factory, const std::string& identifier) {
    // Clearing the queue discards views already kept for this identifier, so later dequeues build
    // from the new factory.
    cellRegistrations_[identifier] = Registration{std::move(factory)};
    reuseQueues_.erase(cellQueue(identifier));
}

void UICollectionView::registerNib(const std::shared_ptr<UINib>& nib, const std::string& identifier) {
    registerClassForCellWithReuseIdentifier(UICollectionViewLayout::factoryForNib(nib), identifier);
}

void UICollectionView::registerClassForSupplementaryViewOfKind(ViewFactory factory, const std::string& kind,
                                                               const std::string& identifier) {
    supplementaryRegistrations_[supplementaryKey(kind, identifier)] = Registration{std::move(factory)};
    reuseQueues_.erase(supplementaryQueue(kind, identifier));
}

void UICollectionView::registerNibForSupplementaryViewOfKind(const std::shared_ptr<UINib>& nib, const std::string& kind,
                                                             const std::string& identifier) {
    registerClassForSupplementaryViewOfKind(UICollectionViewLayout::factoryForNib(nib), kind, identifier);
}

// Reuse is last in, first out. A kept view is returned as it stands after prepareForReuse, with
// its old frame; the caller's later place call sets the new geometry.
std::shared_ptr<UICollectionReusableView> UICollectionView::dequeue(const std::string& queueKey, const ViewFactory& factory,
                                                                    const std::string& identifier,
                                                                    const NSIndexPathPtr& indexPath,
                                                                    UICollectionElementCategory category,
                                                                    const std::string& kind) {
    auto& queue = reuseQueues_[queueKey];
    if (!queue.empty()) {
        auto view = std::move(queue.back());
        queue.pop_back();
        view->prepareForReuse();
        return view;
    }
    // A new view starts at the frame the layout gives the element.
    CGRect frame = CGRectZero;
    // While makeView is running for this same path, its attributes are used directly instead of
    // asking the layout again.
    if (making_ && NSIndexPathEqual(making_->indexPath(), indexPath)) {
        frame = making_->frame();
    } else if (layout_) {
        prepareIfNeeded();
        UICollectionViewLayoutAttributesPtr attributes;
        if (category == UICollectionElementCategoryCell) attributes = layout_->layoutAttributesForItemAtIndexPath(indexPath);
        else if (category == UICollectionElementCategorySupplementaryView)
            attributes = layout_->layoutAttributesForSupplementaryViewOfKind(kind, indexPath);
        // Decoration views take neither branch above, so outside makeView they start at
        // CGRectZero.
        if (attributes) frame = attributes->frame();
    }
    // A missing factory and a factory that returns nullptr both end in the same exception.
    auto view = factory ? factory(frame) : nullptr;
    if (!view)
        NSException::raise("NSInternalInconsistencyException",
                           "could not make a view for the reuse identifier " + identifier);
    // enqueue relies on this identifier to pick the queue, and it drops views whose identifier is
    // empty.
    view->setReuseIdentifier(identifier);
    return view;
}

std::shared_ptr<UICollectionViewCell> UICollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                                               const NSIndexPathPtr& indexPath) {
    auto it = cellRegistrations_.find(identifier);
    if (it == cellRegistrations_.end())
        NSException::raise("NSInternalInconsistencyException",
                           "could not dequeue a cell with identifier " + identifier +
                               ": register a class or an interface file for it");
    // The view is dequeued before the cast, so a registered factory that makes a non-cell raises
    // only after a view has been taken or made.
    auto view = dequeue(cellQueue(identifier), it->second.factory, identifier, indexPath, UICollectionElementCategoryCell, "");
    auto cell = std::dynamic_pointer_cast<UICollectionViewCell>(view);
    if (!cell) NSException::raise("NSInternalInconsistencyException", "the view registered as " + identifier + " is not a cell");
    return cell;
}

std::shared_ptr<UICollectionReusableView> UICollectionView::dequeueReusableSupplementaryViewOfKind(
    const std::string& kind, const std::string& identifier, const NSIndexPathPtr& indexPath) {
    auto it = supplementaryRegistrations_.find(supplementaryKey(kind, identifier));
    if (it == supplementaryRegistrations_.end())
        NSException::raise("NSInternalInconsistencyException",
                           "could not dequeue a view of kind " + kind + " with identifier " + identifier);
    return dequeue(supplementaryQueue(kind, identifier), it->second.factory, identifier, indexPath,
                   UICollectionElementCategorySupplementaryView, kind);
}

// This counts both shown views and queued ones, including any shown view the data source made
// without registering it.
std::size_t UICollectionView::liveReusableViewCount() const {
    std::size_t count = shown_.size();
    for (const auto& [key, queue] : reuseQueues_) count += queue.size();
    return count;
}

// Counts.

void UICollectionView::refreshCounts() {
    // The flag is set before the data source is asked, so a count query made from inside these
    // callbacks reads what has been gathered so far instead of starting another refresh.
    itemCounts_.clear();
    countsValid_ = true;
    auto source = dataSource();
    if (!source) return;
    // Negative answers become zero: a section count of -1 gives no sections, and an item count of
    // -3 gives an empty section.
    const long sections = std::max(0L, source->numberOfSectionsInCollectionView(*this));
    itemCounts_.reserve(std::size_t(sections));
    for (long s = 0; s < sections; ++s) itemCounts_.push_back(std::max(0L, source->numberOfItemsInSection(*this, s)));
}

long UICollectionView::numberOfSections() {
    if (!countsValid_) refreshCounts();
    return long(itemCounts_.size());
}

long UICollectionView::numberOfItemsInSection(long section) {
    if (!countsValid_) refreshCounts();
    // A section out of range reports 0 items instead of raising.
    return section >= 0 && section < long(itemCounts_.size()) ? itemCounts_[std::size_t(section)] : 0;
}

// This checks against the cached counts without refreshing them. With counts {3, 0}, the path (0,
// 2) is valid, but (0, 3) and (1, 0) are not, and neither is a path with fewer than two indexes.
bool UICollectionView::isValidItem(const NSIndexPathPtr& indexPath) const {
    if (!indexPath || indexPath->length() < 2) return false;
    const long section = indexPath->section();
    return section >= 0 && section < long(itemCounts_.size()) && indexPath->item() >= 0 &&
           indexPath->item() < itemCounts_[std::size_t(section)];
}

// Reloading.

void UICollectionView::reloadData() {
    countsValid_ = false;
    // Selections of items that no longer exist are dropped at the next pass.
    for (auto& [key, shown] : std::map<ElementKey, Shown>(std::move(shown_))) enqueue(key, std::move(shown));
    shown_.clear();
    itemsToReload_.clear();
    // A highlight cannot outlive a reload, because the highlighted item may no longer exist.
    unhighlight();
    layoutWasInvalidated();
}

// Null paths are skipped. The counts stay valid, and only the listed cells are recycled and
// requested again at the next pass.
void UICollectionView::reloadItemsAtIndexPaths(const std::vector<NSIndexPathPtr>& indexPaths) {
    for (const auto& path : indexPaths)
        if (path) itemsToReload_.insert(path);
    layoutWasInvalidated();
}

void UICollectionView::reloadSections(const std::vector<long>& sections) {
    countsValid_ = false;
    // Every shown element whose first index is one of the sections goes back to the queues,
    // supplementary and decoration views included. Elements with empty paths are kept.
    for (auto it = shown_.begin(); it != shown_.end();) {
        const bool inSection = !it->first.path.empty() &&
                               std::find(sections.begin(), sections.end(), it->first.path.front()) != sections.end();
        if (inSection) {
            enqueue(it->first, std::move(it->second));
            it = shown_.erase(it);
        } else {
            ++it;
        }
    }
    layoutWasInvalidated();
}

// Only marks state; the actual work waits for the next layoutSubviews.
void UICollectionView::layoutWasInvalidated() {
    layoutValid_ = false;
    setNeedsLayout();
}

// Layout passes.

void UICollectionView::prepareIfNeeded() {
    // Without a layout there is nothing to prepare, and the counts are not refreshed either.
    if (!layout_) return;
    if (!layout_->collectionView()) layout_->setCollectionView(sharedFromThis<UICollectionView>());
    if (!countsValid_) {
        refreshCounts();
        // Keep only selections of items that still exist.
        for (auto it = selected_.begin(); it != selected_.end();)
            it = isValidItem(*it) ? std::next(it) : selected_.erase(it);
    }
    const CGRect b = bounds();
    // The bounds check is made only when the layout is otherwise valid and earlier bounds exist.
    // Scrolling changes the bounds origin each step, so the layout decides whether that costs a
    // new prepareLayout.
    if (layoutValid_ && !CGRectIsNull(preparedBounds_) && b != preparedBounds_ &&
        layout_->shouldInvalidateLayoutForBoundsChange(b))
        layoutValid_ = false;
    // The prepared bounds are recorded on every call, so each bounds change is compared with the
    // previous call's bounds, not with those of the last prepare.
    preparedBounds_ = b;
    if (layoutValid_) return;
    layoutValid_ = true;
    // The size is stored on the layout before prepareLayout runs. The content size is read only
    // afterwards, from the freshly prepared layout.
    layout_->preparedSize_ = b.size;
    layout_->prepareLayout();
    setContentSize(layout_->collectionViewContentSize());
}

void UICollectionView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    // The strong reference keeps this view alive through data-source and delegate callbacks, even
    // if they drop every other reference.
    auto self = sharedFromThis<UICollectionView>();  // data sources may drop the view
    prepareIfNeeded();
    updateVisibleViews();
}

// After each scroll step the layout pass brings the visible rectangle's views in.
UICollectionView::ElementKey UICollectionView::keyOf(const UICollectionViewLayoutAttributes& attributes) {
    // Attributes without an index path get an empty path. cellForItemAtIndexPath looks cells up
    // with an empty kind, so that lookup matches only cell attributes that carry an empty kind.
    return ElementKey{attributes.representedElementCategory(), attributes.representedElementKind(),
                      attributes.indexPath() ? attributes.indexPath()->indexes() : std::vector<long>{}};
}

void UICollectionView::updateVisibleViews() {
    // The flag blocks re-entry, for instance a data-source callback that triggers another layout
    // pass while views are being made.
    if (!layout_ || updatingViews_) return;
    updatingViews_ = true;
    const CGRect visible = bounds();
    std::vector<UICollectionViewLayoutAttributesPtr> wanted;
    for (auto& attributes : layout_->layoutAttributesForElementsInRect(visible)) {
        // Hidden elements, elements outside the strict visible rect, and cells for items beyond
        // the cached counts get no view.
        if (!attributes || attributes->isHidden() || !intersectsVisibly(attributes->frame(), visible)) continue;
        if (attributes->representedElementCategory() == UICollectionElementCategoryCell &&
            !isValidItem(attributes->indexPath()))
            continue;
        wanted.push_back(std::move(attributes));
    }
    std::map<ElementKey, Shown> next;
    // First take back what left the rectangle (or is being reloaded), so the new elements can reuse it.
    std::map<ElementKey, bool> wantedKeys;
    for (const auto& attributes : wanted) wantedKeys[keyOf(*attributes)] = true;
    // Views are recycled before new ones are made, so a dequeue in this same pass can reuse a view
    // that just scrolled off. A cell marked for reload is recycled even when it is still wanted,
    // which makes the data source fill it again.
    for (auto it = shown_.begin(); it != shown_.end();) {
        const bool reload = !itemsToReload_.empty() && it->first.category == UICollectionElementCategoryCell &&
                            itemsToReload_.count(NSIndexPath::indexPathWithIndexes(it->first.path));
        if (!wantedKeys.count(it->first) || reload) {
            enqueue(it->first, std::move(it->second));
            it = shown_.erase(it);
        } else {
            ++it;
        }
    }
    // Reload marks are spent in this pass, whether or not their items were visible.
    itemsToReload_.clear();
    for (const auto& attributes : wanted) {
        const ElementKey key = keyOf(*attributes);
        // When the layout reports the same element twice, the first set of attributes wins.
        if (next.count(key)) continue;
        auto it = shown_.find(key);
        if (it != shown_.end()) {
            // A view is placed again only when its attributes differ from those it was last placed
            // with. Unchanged elements are left untouched as they scroll.
            const bool changed = !it->second.attributes || !it->second.attributes->isEqual(*attributes);
            if (changed) place(*it->second.view, attributes);
            next[key] = Shown{it->second.view, changed ? attributes : it->second.attributes};
            continue;
        }
        auto view = makeView(attributes);
        if (!view) continue;
        // A view the data source returned still attached here, for instance one it kept, is not
        // added a second time.
        if (view->superview().get() != this) addSubview(view);
        place(*view, attributes);
        next[key] = Shown{view, attributes};
    }
    // Any shown_ entry that was neither wanted nor recycled above cannot remain, since shown_ is
    // rebuilt from this pass's elements only.
    shown_ = std::move(next);
    orderSubviews();
    updatingViews_ = false;
}

std::shared_ptr<UICollectionReusableView> UICollectionView::makeView(const UICollectionViewLayoutAttributesPtr& attributes) {
    // This lets dequeue give a newly made view the frame of the element being made. making_ is
    // cleared on every exit, including before the exception below, so it never leaks into a later
    // dequeue.
    making_ = attributes;
    std::shared_ptr<UICollectionReusableView> view;
    const auto& path = attributes->indexPath();
    switch (attributes->representedElementCategory()) {
        case UICollectionElementCategoryCell: {
            auto source = dataSource();
            if (!source) break;
            auto cell = source->cellForItemAtIndexPath(*this, path);
            if (!cell) {
                making_.reset();
                NSException::raise("NSInternalInconsistencyException",
                                   "the data source gave no cell for " + path->description());
            }
            // Selection and highlight are pushed onto the cell on every make, so reused cells
            // carry no state from the item they showed before.
            cell->setSelected(selected_.count(path) > 0);
            cell->setHighlighted(highlighted_ && NSIndexPathEqual(highlighted_, path));
            view = cell;
            break;
        }
        case UICollectionElementCategorySupplementaryView: {
            if (auto source = dataSource())
                view = source->viewForSupplementaryElementOfKind(*this, attributes->representedElementKind(), path);
            break;
        }
        case UICollectionElementCategoryDecorationView: {
            const std::string& kind = attributes->representedElementKind();
            // A kind whose factory the layout does not return gets no view, and the element is
            // skipped.
            auto factory = layout_->decorationViewFactory(kind);
            if (!factory) break;
            view = dequeue(decorationQueue(kind), factory, kind, path, UICollectionElementCategoryDecorationView, kind);
            break;
        }
    }
    making_.reset();
    return view;
}

// Only the bounds size is changed, so any bounds origin the view has set is kept. The view is then
// centered and transformed, and applyLayoutAttributes runs last so subclasses see the final
// geometry.
void UICollectionView::place(UICollectionReusableView& view, const UICollectionViewLayoutAttributesPtr& attributes) {
    const CGSize size = attributes->size();
    CGRect b = view.bounds();
    if (b.size != size) view.setBounds(CGRectMake(b.origin.x, b.origin.y, size.width, size.height));
    view.setCenter(attributes->center());
    view.layer()->setTransform(attributes->transform3D());
    view.setAlpha(attributes->alpha());
    view.setHidden(attributes->isHidden());
    view.applyLayoutAttributes(attributes);
}

// A view is removed from its superview before it is queued. Each cell leaving the screen, whether
// by scrolling, reload or reloadData, produces one didEndDisplayingCell.
void UICollectionView::enqueue(const ElementKey& key, Shown shown) {
    auto view = std::move(shown.view);
    if (!view) return;
    view->removeFromSuperview();
    std::string queue;
    switch (key.category) {
        case UICollectionElementCategoryCell: {
            queue = cellQueue(view->reuseIdentifier());
            if (auto cell = std::dynamic_pointer_cast<UICollectionViewCell>(view))
                if (auto d = collectionDelegate())
                    d->didEndDisplayingCell(*this, cell, NSIndexPath::indexPathWithIndexes(key.path));
            break;
        }
        case UICollectionElementCategorySupplementaryView:
            queue = supplementaryQueue(key.kind, view->reuseIdentifier());
            break;
        case UICollectionElementCategoryDecorationView: queue = decorationQueue(key.kind); break;
    }
    // Views that were never registered (a data source's own) are not kept.
    if (view->reuseIdentifier().empty()) return;
    // Queues only grow here; views leave them only through dequeue or re-registration.
    reuseQueues_[queue].push_back(std::move(view));
}

// Elements stand back to front by z-index, then in the layout's order; the
// scroll indicators stay on top.
void UICollectionView::orderSubviews() {
    // Pairs each shown view with its z-index; stable_sort keeps ElementKey order among equal
    // z-indexes.
    std::vector<std::pair<long, std::shared_ptr<UIView>>> order;
    order.reserve(shown_.size());
    for (const auto& [key, shown] : shown_) order.push_back({shown.attributes->zIndex(), shown.view});
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bool anyBelowZero = false;
    // Despite the name, this is true for any nonzero z-index. When every z-index is 0, the subview
    // order is left as it is.
    for (const auto& entry : order) anyBelowZero |= entry.first != 0;
    if (!anyBelowZero) return;  // all at one level: the order among them does not show
    std::size_t index = 0;
    // Shown views are moved to the lowest subview positions in sorted order, leaving every other
    // subview, such as the scroll indicators, above them. Example: a header at z -1 and cells at z
    // 0 gives the header index 0 and the cells 1 onward. A view already at the right position is
    // not moved.
    for (const auto& [z, view] : order) {
        const auto& subviews = this->subviews();
        if (index < subviews.size() && subviews[index] == view) {
            ++index;
            continue;
        }
        insertSubview(view, index++);
    }
}

// Questions.

std::vector<std::shared_ptr<UICollectionViewCell>> UICollectionView::visibleCells() const {
    // Cells come back in ElementKey order, section then item.
    std::vector<std::shared_ptr<UICollectionViewCell>> cells;
    for (const auto& [key, shown] : shown_)
        if (key.category == UICollectionElementCategoryCell)
            if (auto cell = std::dynamic_pointer_cast<UICollectionViewCell>(shown.view)) cells.push_back(cell);
    return cells;
}

std::vector<NSIndexPathPtr> UICollectionView::indexPathsForVisibleItems() const {
    std::vector<NSIndexPathPtr> paths;
    for (const auto& [key, shown] : shown_)
        if (key.category == UICollectionElementCategoryCell) paths.push_back(NSIndexPath::indexPathWithIndexes(key.path));
    return paths;
}

std::shared_ptr<UICollectionViewCell> UICollectionView::cellForItemAtIndexPath(const NSIndexPathPtr& indexPath) const {
    if (!indexPath) return nullptr;
    // This finds only cells that have a view at the moment; an item that is scrolled off returns
    // nullptr.
    auto it = shown_.find(ElementKey{UICollectionElementCategoryCell, "", indexPath->indexes()});
    return it == shown_.end() ? nullptr : std::dynamic_pointer_cast<UICollectionViewCell>(it->second.view);
}

// Matches by pointer identity against shown cells; a queued cell gives nullptr.
NSIndexPathPtr UICollectionView::indexPathForCell(const UICollectionViewCell* cell) const {
    for (const auto& [key, shown] : shown_)
        if (key.category == UICollectionElementCategoryCell && shown.view.get() == cell)
            return NSIndexPath::indexPathWithIndexes(key.path);
    return nullptr;
}

NSIndexPathPtr UICollectionView::indexPathForItemAtPoint(CGPoint point) {
    if (!layout_) return nullptr;
    prepareIfNeeded();
    UICollectionViewLayoutAttributesPtr best;
    // A 1 by 1 rect query lets the layout filter, and then each frame is tested half-open. A point
    // exactly on a frame's maximum x or y edge belongs to the next item.
    for (const auto& attributes : layout_->layoutAttributesForElementsInRect(CGRectMake(point.x, point.y, 1, 1))) {
        if (!attributes || attributes->representedElementCategory() != UICollectionElementCategoryCell ||
            attributes->isHidden() || !isValidItem(attributes->indexPath()))
            continue;
        const CGRect f = attributes->frame();
        if (point.x < f.origin.x || point.x >= CGRectGetMaxX(f) || point.y < f.origin.y || point.y >= CGRectGetMaxY(f))
            continue;
        // The highest z-index wins; on a tie the element later in the layout's list wins.
        if (!best || attributes->zIndex() >= best->zIndex()) best = attributes;
    }
    return best ? best->indexPath() : nullptr;
}

UICollectionViewLayoutAttributesPtr UICollectionView::layoutAttributesForItemAtIndexPath(const NSIndexPathPtr& indexPath) {
    if (!layout_ || !indexPath) return nullptr;
    prepareIfNeeded();
    return layout_->layoutAttributesForItemAtIndexPath(indexPath);
}

void UICollectionView::scrollToItemAtIndexPath(const NSIndexPathPtr& indexPath, UICollectionViewScrollPosition position,
                                               bool animated) {
    auto attributes = layoutAttributesForItemAtIndexPath(indexPath);
    if (!attributes) return;
    const CGRect f = attributes->frame();
    const CGRect b = bounds();
    CGPoint offset = b.origin;
    // Within each axis the first matching flag wins (Left before Centered before Right, Top before
    // Centered before Bottom). An axis with no flag keeps its current offset.
    if (position & UICollectionViewScrollPositionLeft) offset.x = f.origin.x;
    else if (position & UICollectionViewScrollPositionCenteredHorizontally) offset.x = CGRectGetMidX(f) - b.size.width / 2;
    else if (position & UICollectionViewScrollPositionRight) offset.x = CGRectGetMaxX(f) - b.size.width;
    if (position & UICollectionViewScrollPositionTop) offset.y = f.origin.y;
    else if (position & UICollectionViewScrollPositionCenteredVertically) offset.y = CGRectGetMidY(f) - b.size.height / 2;
    else if (position & UICollectionViewScrollPositionBottom) offset.y = CGRectGetMaxY(f) - b.size.height;
    // With no position the scroll view only brings the frame into view, and the offset computed
    // above is unused.
    if (position == UICollectionViewScrollPositionNone) {
        scrollRectToVisible(f, animated);
        return;
    }
    // Held inside the content, so the item comes as near the place as it can.
    const UIEdgeInsets inset = contentInset();
    const CGSize content = contentSize();
    // The upper bound is raised to at least the lower one, which keeps std::clamp's precondition
    // when the content is smaller than the bounds. Example: content 1000 high, bounds 400, zero
    // insets, item at y 900 with Top gives offset 900 clamped to 600.
    offset.x = std::clamp(offset.x, -inset.left, std::max(-inset.left, content.width + inset.right - b.size.width));
    offset.y = std::clamp(offset.y, -inset.top, std::max(-inset.top, content.height + inset.bottom - b.size.height));
    setContentOffset(offset, animated);
}

// Selection.

void UICollectionView::setAllowsMultipleSelection(bool allows) {
    allowsMultipleSelection_ = allows;
    // Switching to single selection with one or no selected item changes nothing.
    if (allows || selected_.size() <= 1) return;
    // Back to single selection: keep only the first.
    const auto keep = *selected_.begin();
    for (const auto& path : std::vector<NSIndexPathPtr>(selected_.begin(), selected_.end()))
        if (path != keep) setCellSelected(path, false);
}

std::vector<NSIndexPathPtr> UICollectionView::indexPathsForSelectedItems() const {
    return std::vector<NSIndexPathPtr>(selected_.begin(), selected_.end());
}

void UICollectionView::setCellSelected(const NSIndexPathPtr& indexPath, bool selected) {
    // Off-screen items change only in the set; makeView applies the state when their cell is next
    // made.
    if (selected) selected_.insert(indexPath);
    else selected_.erase(indexPath);
    if (auto cell = cellForItemAtIndexPath(indexPath)) cell->setSelected(selected);
}

void UICollectionView::selectItemAtIndexPath(const NSIndexPathPtr& indexPath, bool animated,
                                             UICollectionViewScrollPosition position) {
    if (!indexPath || !allowsSelection_) return;
    // This iterates a copy of the selected paths, since setCellSelected erases from selected_.
    if (!allowsMultipleSelection_)
        for (const auto& path : indexPathsForSelectedItems())
            if (!NSIndexPathEqual(path, indexPath)) setCellSelected(path, false);
    setCellSelected(indexPath, true);
    if (position != UICollectionViewScrollPositionNone) scrollToItemAtIndexPath(indexPath, position, animated);
}

// The animated flag is ignored.
void UICollectionView::deselectItemAtIndexPath(const NSIndexPathPtr& indexPath, bool) {
    if (indexPath && selected_.count(indexPath)) setCellSelected(indexPath, false);
}

// The strong reference keeps the view alive while delegate callbacks run. A tap on an already
// selected item deselects it only when multiple selection is on; in single mode the tap asks
// shouldSelect again.
void UICollectionView::userSelect(const NSIndexPathPtr& indexPath) {
    auto self = sharedFromThis<UICollectionView>();
    auto d = collectionDelegate();
    if (allowsMultipleSelection_ && selected_.count(indexPath)) {
        if (d && !d->shouldDeselectItemAtIndexPath(*this, indexPath)) return;
        setCellSelected(indexPath, false);
        if (d) d->didDeselectItemAtIndexPath(*this, indexPath);
        return;
    }
    if (d && !d->shouldSelectItemAtIndexPath(*this, indexPath)) return;
    if (!allowsMultipleSelection_) {
        // In single mode, each other selected item is deselected and reported with didDeselect
        // before the new item's didSelect.
        for (const auto& path : indexPathsForSelectedItems()) {
            if (NSIndexPathEqual(path, indexPath)) continue;
            setCellSelected(path, false);
            if (d) d->didDeselectItemAtIndexPath(*this, path);
        }
    }
    setCellSelected(indexPath, true);
    if (d) d->didSelectItemAtIndexPath(*this, indexPath);
}

// Touches on the items (those no control or recognizer took).

NSIndexPathPtr UICollectionView::itemOfTouch(const UITouchPtr& touch) const {
    // Walks up from the touched view toward this view, taking the nearest ancestor cell that is
    // currently shown.
    for (auto view = touch->view(); view && view.get() != this; view = view->superview())
        if (auto cell = std::dynamic_pointer_cast<UICollectionViewCell>(view))
            if (auto path = indexPathForCell(cell.get())) return path;
    return nullptr;
}

void UICollectionView::unhighlight() {
    if (!highlighted_) return;
    // highlighted_ is cleared before any callback, so a delegate that re-enters sees no highlight.
    auto path = std::move(highlighted_);
    highlighted_.reset();
    if (auto cell = cellForItemAtIndexPath(path)) cell->setHighlighted(false);
    if (auto d = collectionDelegate()) d->didUnhighlightItemAtIndexPath(*this, path);
}

void UICollectionView::touchesBegan(const UITouchSet& touches, UIEvent*) {
    // Only the first touch counts, and no new highlight starts while one is active.
    if (!allowsSelection_ || touches.empty() || highlighted_) return;
    auto path = itemOfTouch(touches.front());
    if (!path) return;
    auto self = sharedFromThis<UICollectionView>();
    if (auto d = collectionDelegate(); d && !d->shouldHighlightItemAtIndexPath(*this, path)) return;
    highlighted_ = path;
    if (auto cell = cellForItemAtIndexPath(path)) cell->setHighlighted(true);
    if (auto d = collectionDelegate()) d->didHighlightItemAtIndexPath(*this, path);
}

// Moving does nothing; whether the touch still counts as a tap is decided only when it ends.
void UICollectionView::touchesMoved(const UITouchSet&, UIEvent*) {}

void UICollectionView::touchesEnded(const UITouchSet& touches, UIEvent*) {
    if (!highlighted_ || touches.empty()) return;
    auto self = sharedFromThis<UICollectionView>();
    auto path = highlighted_;
    // Lifted over the same item: it is chosen.
    const CGPoint point = touches.front()->locationInView(this);
    auto cell = cellForItemAtIndexPath(path);
    const bool inside = cell && CGRectContainsPoint(cell->frame(), point);
    // The item is unhighlighted before it is selected, so the delegate sees didUnhighlight before
    // the selection calls.
    unhighlight();
    if (inside) userSelect(path);
}

// A cancelled touch only removes the highlight; it never selects.
void UICollectionView::touchesCancelled(const UITouchSet&, UIEvent*) { unhighlight(); }
