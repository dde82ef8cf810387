/*
 * Implements the view tree on top of a layer tree. Each view owns a CALayer that holds its
 * geometry, opacity and visibility, and a bridge that sends the layer's draw requests to drawRect.
 * Adding, moving and removing subviews keep subviews_ and the sublayer order in step and send the
 * will/did-move callbacks around each change. Layout is lazy: setNeedsLayout marks a view, and
 * layoutIfNeeded runs updateConstraints, the root's constraint engine and layoutSubviews, from
 * parent to children. Hit testing and point conversion compose each layer's transform to its
 * superlayer.
 */
#include "platform/ui/UIView.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/foundation/NSLog.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/LayoutConstraintEngine.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIViewAnimationState.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIViewLayerBridge.h"
#include "platform/ui/UIWindow.h"

void UIViewLayerBridge::drawLayerInContext(CALayer&, CGContext& context) {
    // The context has to be shared to become the current context. If it isn't, nothing is drawn.
    auto shared = context.sharedFromThis<CGContext>();
    if (!shared) return;
    // The pushed context is what UIGraphicsGetCurrentContext returns inside drawRect. It is popped
    // again right after.
    UIGraphicsPushContext(shared);
    view_->drawRect(view_->bounds());
    UIGraphicsPopContext();
}

namespace {

// Shares a change of the superview's size out among the flexible parts of one
// axis (the margin before, the size, the margin after), in proportion to
// their present lengths, or equally when those are all zero.
void resizeAxis(CGFloat& origin, CGFloat& size, CGFloat oldExtent, CGFloat newExtent, bool flexibleBefore,
                bool flexibleSize, bool flexibleAfter) {
    const CGFloat delta = newExtent - oldExtent;
    const int flexibleCount = int(flexibleBefore) + int(flexibleSize) + int(flexibleAfter);
    // Nothing moves when the size is unchanged or no part of this axis is flexible.
    if (delta == 0 || flexibleCount == 0) return;
    const CGFloat before = std::max(CGFloat(0), origin);
    // The trailing margin is never written. It ends up as the new extent minus origin and size, so
    // it takes whatever the other parts leave. Example: origin 10, size 100, extent 200→300,
    // flexible width and right margin. Total is 100 + 90 = 190, the width grows by 100·100/190 ≈
    // 52.6, and the right margin takes the remaining ≈ 47.4.
    const CGFloat after = std::max(CGFloat(0), oldExtent - origin - size);
    const CGFloat length = std::max(CGFloat(0), size);
    const CGFloat total = (flexibleBefore ? before : 0) + (flexibleSize ? length : 0) + (flexibleAfter ? after : 0);
    // Negative parts count as zero in the proportion. When every flexible part is zero, the change
    // is split equally.
    auto share = [&](CGFloat part) { return total > 0 ? delta * part / total : delta / flexibleCount; };
    if (flexibleBefore) origin += share(before);
    if (flexibleSize) size += share(length);
}

// Only the 2D affine part of the layer's transform to its superlayer is kept.
CGAffineTransform toSuperview(const CALayer& layer) { return CATransform3DGetAffineTransform(layer.transformToSuperlayer()); }

}  // namespace

UIView::UIView() : UIView(CGRectZero) {}

// Every view has its own layer. The bridge holds this view and is set as the layer's delegate, so
// the layer's draw requests reach drawRect.
UIView::UIView(CGRect frame) : layer_(CALayer::layer()), layerBridge_(std::make_shared<UIViewLayerBridge>(this)) {
    layer_->setDelegate(layerBridge_);
    layer_->setFrame(frame);
}

UIView::~UIView() {
    // Subviews forget their superview pointer and recognizers lose their view before this view is
    // gone.
    for (auto& subview : subviews_) subview->superview_.reset();
    for (auto& recognizer : gestureRecognizers_) recognizer->setView(nullptr);
}

// Geometry.

CGRect UIView::frame() const { return layer_->frame(); }

void UIView::setFrame(CGRect frame) {
    // The old size is taken before the change so boundsSizeChanged can tell whether the size
    // really changed.
    const CGSize oldSize = layer_->bounds().size;
    {
        // These scopes close before subviews are resized and layout is requested.
        UIViewAnimatedChange position(*this, UIViewAnimatedProperty::Position);
        UIViewAnimatedChange bounds(*this, UIViewAnimatedProperty::Bounds);
        frame = CGRectStandardize(frame);
        // The frame of a transformed view sets the centre and keeps the
        // transform applied to the new size, as the platform does.
        if (CATransform3DIsIdentity(layer_->transform())) {
            layer_->setFrame(frame);
        } else {
            layer_->setBounds(CGRect{layer_->bounds().origin, frame.size});
            layer_->setPosition(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
        }
    }
    // Autoresizing and the layout request happen only if the size changed.
    boundsSizeChanged(oldSize);
    // A view the engine placed tells the engine that its geometry changed. This asks for an
    // update, not a rebuild.
    if (pinnedByLayoutEngine_) layoutConstraintsChanged(false);
}

CGRect UIView::bounds() const { return layer_->bounds(); }

void UIView::setBounds(CGRect bounds) {
    const CGSize oldSize = layer_->bounds().size;
    {
        UIViewAnimatedChange change(*this, UIViewAnimatedProperty::Bounds);
        layer_->setBounds(CGRectStandardize(bounds));
    }
    boundsSizeChanged(oldSize);
    if (pinnedByLayoutEngine_) layoutConstraintsChanged(false);
}

CGPoint UIView::center() const { return layer_->position(); }

void UIView::setCenter(CGPoint center) {
    {
        UIViewAnimatedChange change(*this, UIViewAnimatedProperty::Position);
        layer_->setPosition(center);
    }
    if (pinnedByLayoutEngine_) layoutConstraintsChanged(false);
}

CGAffineTransform UIView::transform() const { return layer_->affineTransform(); }

void UIView::setTransform(CGAffineTransform transform) {
    {
        UIViewAnimatedChange change(*this, UIViewAnimatedProperty::Transform);
        layer_->setAffineTransform(transform);
    }
    if (pinnedByLayoutEngine_) layoutConstraintsChanged(false);
}

void UIView::boundsSizeChanged(CGSize oldSize) {
    // A change of origin alone resizes nothing and asks for no layout.
    if (layer_->bounds().size == oldSize) return;
    if (autoresizesSubviews_) resizeSubviewsWithOldSize(oldSize);
    setNeedsLayout();
}

void UIView::resizeSubviewsWithOldSize(CGSize oldSize) {
    // The loop walks a copy, so a subview's resize that changes the list cannot break it.
    for (const auto& subview : std::vector<std::shared_ptr<UIView>>(subviews_)) subview->resizeWithOldSuperviewSize(oldSize);
}

void UIView::resizeWithOldSuperviewSize(CGSize oldSize) {
    const unsigned mask = autoresizingMask_;
    auto parent = superview();
    // A view placed by constraints leaves its mask unused.
    if (mask == UIViewAutoresizingNone || !parent || !translatesAutoresizingMask_) return;
    // The superview's bounds already hold the new size. oldSize is the size they had before.
    const CGSize newSize = parent->bounds().size;
    CGRect f = frame();
    resizeAxis(f.origin.x, f.size.width, oldSize.width, newSize.width, mask & UIViewAutoresizingFlexibleLeftMargin,
               mask & UIViewAutoresizingFlexibleWidth, mask & UIViewAutoresizingFlexibleRightMargin);
    resizeAxis(f.origin.y, f.size.height, oldSize.height, newSize.height, mask & UIViewAutoresizingFlexibleTopMargin,
               mask & UIViewAutoresizingFlexibleHeight, mask & UIViewAutoresizingFlexibleBottomMargin);
    f.size.width = std::max(CGFloat(0), f.size.width);
    f.size.height = std::max(CGFloat(0), f.size.height);
    // setFrame is called only for a real change, which keeps an unchanged subview from resizing
    // its own subtree again.
    if (f != frame()) setFrame(f);
}

// Appearance.

bool UIView::isHidden() const { return layer_->isHidden(); }
void UIView::setHidden(bool hidden) { layer_->setHidden(hidden); }

CGFloat UIView::alpha() const { return layer_->opacity(); }

void UIView::setAlpha(CGFloat alpha) {
    UIViewAnimatedChange change(*this, UIViewAnimatedProperty::Opacity);
    // Alpha is clamped and stored as float opacity. For example, 1.5 becomes 1 and -0.2 becomes 0.
    layer_->setOpacity(float(std::clamp(alpha, CGFloat(0), CGFloat(1))));
}

void UIView::setBackgroundColor(std::shared_ptr<UIColor> color) {
    UIViewAnimatedChange change(*this, UIViewAnimatedProperty::BackgroundColor);
    backgroundColor_ = std::move(color);
    // A null colour clears the layer's background.
    layer_->setBackgroundColor(backgroundColor_ ? backgroundColor_->CGColor() : nullptr);
}

bool UIView::clipsToBounds() const { return layer_->masksToBounds(); }
void UIView::setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }

// The tree.

std::shared_ptr<UIWindow> UIView::window() const {
    const UIView* top = this;
    while (auto parent = top->superview_.lock()) top = parent.get();
    // The window is found by walking to the top of the superview chain, not read from a field.
    return const_cast<UIView*>(top)->sharedFromThis<UIWindow>();
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) { insertSubviewAt(view, subviews_.size()); }

void UIView::insertSubview(const std::shared_ptr<UIView>& view, std::size_t index) { insertSubviewAt(view, index); }

void UIView::insertSubviewBelow(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // The view cannot go below itself. If the sibling is not a subview, the view goes on top.
    if (view == sibling) return;
    std::size_t index = it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin());
    // Taking the view from this same superview first shifts the siblings above it.
    auto current = std::find(subviews_.begin(), subviews_.end(), view);
    // Example: with [A, B, C], putting A below C finds C at 2. A sits before C, so its removal
    // moves C to 1 and the index becomes 1, giving [B, A, C].
    if (current != subviews_.end() && current < it) --index;
    insertSubviewAt(view, index);
}

void UIView::insertSubviewAbove(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (view == sibling) return;
    // Example: with [A, B, C], putting A above B gives 2, which drops to 1 because A sits before
    // B, giving [B, A, C].
    std::size_t index = it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin()) + 1;
    auto current = std::find(subviews_.begin(), subviews_.end(), view);
    if (current != subviews_.end() && current < it) --index;
    insertSubviewAt(view, index);
}

void UIView::insertSubviewAt(const std::shared_ptr<UIView>& view, std::size_t index) {
    // The call is refused for null, for the view itself, and for an ancestor of this view, which
    // would make a cycle.
    if (!view || view.get() == this || isDescendantOfView(view.get())) return;
    auto self = sharedFromThis<UIView>();
    auto oldParent = view->superview();
    // When the view is already here, only its position changes. No move callbacks are sent.
    if (oldParent.get() == this) {
        // A move within this view: only the order changes.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        subviews_.erase(it);
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), view);
        placeLayerOf(*view, index);
        return;
    }
    // Both windows and the former layout root are read before the tree changes, for the callbacks
    // and the constraint bookkeeping below.
    auto oldWindow = view->window();
    auto newWindow = window();
    UIView* formerRoot = oldParent ? oldParent->layoutRoot() : nullptr;
    // The will-move callbacks and the resigning of a first responder that leaves its window all
    // happen while the view is still in its old place.
    view->willMoveToSuperview(self);
    if (oldWindow != newWindow) view->notifyWillMoveToWindow(newWindow);
    if (oldParent) {
        oldParent->willRemoveSubview(view);
        if (oldWindow && oldWindow != newWindow) oldWindow->resignFirstResponderWithin(*view);
        auto& siblings = oldParent->subviews_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), view), siblings.end());
    }
    // An index past the end adds the view on top.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), view);
    view->superview_ = self;
    // Subviews added in the view's constructor, before it was shared, could
    // not name their superview then; now they can.
    for (const auto& orphan : view->subviews_)
        if (orphan->superview_.expired()) orphan->superview_ = view;
    placeLayerOf(*view, index);
    // Once the view is in place, constraints that named its subtree are dropped from the old tree,
    // the engines are told, and the did-move and did-add callbacks follow in that order.
    if (oldParent) view->dropConstraintsReferringToSubtreeFrom(*oldParent, *formerRoot);
    view->treeChangedForConstraints(formerRoot);
    view->setNeedsLayout();
    view->didMoveToSuperview();
    if (oldWindow != newWindow) view->notifyDidMoveToWindow();
    didAddSubview(view);
}

// The layer goes just below the layer of the next subview, so that layers
// added by hand (gradients, shapes) keep their places among the views'.
void UIView::placeLayerOf(const UIView& view, std::size_t index) {
    // Example: placing V at index 0 of [V, B] puts V's layer just below B's. The last subview's
    // layer goes on top of all sublayers.
    if (index + 1 < subviews_.size())
        layer_->insertSublayerBelow(view.layer_, subviews_[index + 1]->layer_.get());
    else
        layer_->addSublayer(view.layer_);
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    // Only this view's own subviews are moved, through insertSubviewAt's reordering path, so no
    // callbacks are sent.
    if (view && view->superview().get() == this) insertSubviewAt(view, subviews_.size());
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view) {
    if (view && view->superview().get() == this) insertSubviewAt(view, 0);
}

void UIView::exchangeSubviewAtIndex(std::size_t index1, std::size_t index2) {
    // Out-of-range indexes and equal indexes are ignored.
    if (index1 >= subviews_.size() || index2 >= subviews_.size() || index1 == index2) return;
    std::swap(subviews_[index1], subviews_[index2]);
    // Both layers are placed again so the layer order matches the swapped list.
    placeLayerOf(*subviews_[index1], index1);
    placeLayerOf(*subviews_[index2], index2);
}

void UIView::removeFromSuperview() {
    auto parent = superview();
    if (!parent) return;
    // The superview's list may hold the last strong reference to this view, so self keeps the view
    // alive until the removal is done.
    auto self = sharedFromThis<UIView>();
    auto oldWindow = window();
    UIView* formerRoot = parent->layoutRoot();
    parent->willRemoveSubview(self);
    willMoveToSuperview(nullptr);
    // A view with no window gets no window callbacks. Otherwise a first responder inside it is
    // resigned before it leaves.
    if (oldWindow) {
        notifyWillMoveToWindow(nullptr);
        oldWindow->resignFirstResponderWithin(*this);
    }
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](const auto& v) { return v.get() == this; }),
                   siblings.end());
    layer_->removeFromSuperlayer();
    superview_.reset();
    // formerRoot was found before superview_ was reset, because afterwards this view is its own
    // root.
    dropConstraintsReferringToSubtreeFrom(*parent, *formerRoot);
    treeChangedForConstraints(formerRoot);
    didMoveToSuperview();
    if (oldWindow) notifyDidMoveToWindow();
}

bool UIView::isDescendantOfView(const UIView* view) const {
    if (!view) return false;
    // The loop starts at this view, so every view counts as a descendant of itself.
    for (const UIView* v = this; v; v = v->superview_.lock().get())
        if (v == view) return true;
    return false;
}

std::shared_ptr<UIView> UIView::viewWithTag(long tag) {
    // The search is depth-first: this view first, then each subview in order. The first match is
    // returned.
    if (tag_ == tag) return sharedFromThis<UIView>();
    for (const auto& subview : subviews_)
        if (auto found = subview->viewWithTag(tag)) return found;
    return nullptr;
}

void UIView::notifyWillMoveToWindow(const std::shared_ptr<UIWindow>& newWindow) {
    willMoveToWindow(newWindow);
    // Parents are told before their children, and each level iterates a copy of subviews_.
    for (const auto& subview : std::vector<std::shared_ptr<UIView>>(subviews_)) subview->notifyWillMoveToWindow(newWindow);
}

void UIView::notifyDidMoveToWindow() {
    didMoveToWindow();
    for (const auto& subview : std::vector<std::shared_ptr<UIView>>(subviews_)) subview->notifyDidMoveToWindow();
}

// Layout.

void UIView::setNeedsLayout() { needsLayout_ = true; }

void UIView::layoutIfNeeded() {
    // layoutSubviews may change constraints or intrinsic sizes; a few rounds
    // settle any sane layout, and a layout that keeps changing itself must
    // not hang the main thread.
    constexpr int kMaxRounds = 8;
    auto self = sharedFromThis<UIView>();
    // Each round lets the root update its constraints and solve them, then lays out from this view
    // down. The loop stops as soon as nothing is pending.
    for (int round = 0; round < kMaxRounds; ++round) {
        layoutRoot()->prepareConstraintLayout();
        runLayout();
        if (!layoutRoot()->constraintLayoutPending()) return;
    }
    NSLog(fmt::format("Layout of {} did not settle: its constraints kept changing while it laid out",
                      description()));
}

void UIView::runLayout() {
    // The flag is cleared before layoutSubviews, so a setNeedsLayout during that call stays set
    // for the next pass. layingOut_ keeps a nested call from laying the same view out twice at
    // once.
    if (needsLayout_ && !layingOut_) {
        auto self = sharedFromThis<UIView>();  // layoutSubviews may remove this view
        needsLayout_ = false;
        layingOut_ = true;
        auto controller = viewController();
        // The controller's will/did-layout hooks run only for the view that is the controller's
        // loaded root view.
        if (controller && controller->isViewLoaded() && controller->view().get() == this) {
            controller->viewWillLayoutSubviews();
            layoutSubviews();
            controller->viewDidLayoutSubviews();
        } else {
            layoutSubviews();
        }
        layingOut_ = false;
    }
    if (subviews_.empty()) return;
    // Children are laid out after their parent, from a copy of the list.
    for (const auto& subview : std::vector<std::shared_ptr<UIView>>(subviews_)) subview->runLayout();
}

// Auto Layout.

UIView* UIView::layoutRoot() {
    // Only the topmost view of a tree keeps the constraint engine.
    UIView* root = this;
    while (auto parent = root->superview_.lock()) root = parent.get();
    return root;
}

void UIView::layoutConstraintsChanged(bool structure) {
    UIView* root = layoutRoot();
    // With structure true the engine rebuilds. With false it only updates values.
    if (!root->layoutEngine_) return;  // the first solve reads everything afresh
    if (structure)
        root->layoutEngine_->setNeedsRebuild();
    else
        root->layoutEngine_->setNeedsUpdate();
}

// This view just joined a tree (as a subview) or became a root of its own.
// Its subtree's constraints move with it: a tree whose solution involved
// the subtree, or that gains constraints with it, builds its solution anew
// (a subtree without constraints, such as a new cell, costs nothing), and
// views that have not run updateConstraints yet get their turn.
void UIView::treeChangedForConstraints(UIView* formerRoot) {
    UIView* root = layoutRoot();
    // Walked only where a solution exists that the move could touch.
    const bool formerEngine = formerRoot && formerRoot != root && formerRoot->layoutEngine_;
    // Only a view joining a tree whose root already has an engine can touch that engine's
    // solution.
    const bool newEngine = root != this && root->layoutEngine_;
    // The subtree is walked only when one of the two engines exists.
    const bool takesPart = (formerEngine || newEngine) && subtreeTakesPartInConstraints();
    if (formerEngine && takesPart) formerRoot->layoutEngine_->setNeedsRebuild();
    // The view has become a root of its own. It takes the former tree's constraint mode and queues
    // updateConstraints for the next layout.
    if (root == this) {
        usesConstraintLayout_ = formerRoot && formerRoot->usesConstraintLayout_;
        updateConstraintsPending_ = usesConstraintLayout_;
        return;
    }
    root->usesConstraintLayout_ = root->usesConstraintLayout_ || usesConstraintLayout_ ||
                                  (formerRoot && formerRoot->usesConstraintLayout_);
    root->updateConstraintsPending_ = true;
    // A tree whose engine has set constraints aside also rebuilds, since those constraints may now
    // resolve.
    if (newEngine && (takesPart || root->layoutEngine_->hasIgnoredConstraints()))
        root->layoutEngine_->setNeedsRebuild();
    // The view is no longer a root, so its own engine and root flags are dropped.
    layoutEngine_.reset();
    usesConstraintLayout_ = false;
    updateConstraintsPending_ = false;
}

// A view that leaves its superview takes no constraint of the old
// superview or its ancestors along that names it or a view inside it.
void UIView::dropConstraintsReferringToSubtreeFrom(UIView& oldParent, const UIView& formerRoot) {
    // A tree that never used constraints has nothing to drop.
    if (!formerRoot.usesConstraintLayout_) return;
    auto refersToSubtree = [this](const std::shared_ptr<NSLayoutConstraint>& constraint) {
        auto first = constraint->firstItem();
        auto second = constraint->secondItem();
        return (first && first->isDescendantOfView(this)) || (second && second->isDescendantOfView(this));
    };
    // The walk goes from the old parent up to its root.
    for (UIView* ancestor = &oldParent; ancestor; ancestor = ancestor->superview_.lock().get()) {
        std::vector<std::shared_ptr<NSLayoutConstraint>> doomed;
        for (const auto& constraint : ancestor->constraints_)
            if (refersToSubtree(constraint)) doomed.push_back(constraint);
        // Constraints are collected first and removed afterwards, because removeConstraint erases
        // from the same constraints_ the loop reads.
        ancestor->removeConstraints(doomed);
    }
}

bool UIView::subtreeTakesPartInConstraints() const {
    // A subtree takes part if any view in it is in the engine or owns constraints.
    if (inLayoutEngine_ || !constraints_.empty()) return true;
    return std::any_of(subviews_.begin(), subviews_.end(),
                       [](const auto& subview) { return subview->subtreeTakesPartInConstraints(); });
}

void UIView::addConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint) {
    if (!constraint) return;
    auto owner = constraint->owner_.lock();
    // Adding a constraint the view already owns does nothing. A constraint owned by another view
    // moves here, so each constraint has only one owner.
    if (owner.get() == this) return;
    if (owner) owner->removeConstraint(constraint);
    constraints_.push_back(constraint);
    constraint->owner_ = sharedFromThis<UIView>();
    // Adding a constraint switches the whole tree to constraint layout and asks for a rebuild.
    layoutRoot()->usesConstraintLayout_ = true;
    layoutConstraintsChanged(true);
}

void UIView::addConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
    for (const auto& constraint : constraints) addConstraint(constraint);
}

void UIView::removeConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint) {
    auto it = std::find(constraints_.begin(), constraints_.end(), constraint);
    // A constraint this view does not own is ignored.
    if (it == constraints_.end()) return;
    constraints_.erase(it);
    constraint->owner_.reset();
    layoutConstraintsChanged(true);
}

void UIView::removeConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
    for (const auto& constraint : constraints) removeConstraint(constraint);
}

void UIView::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
    // Setting the same value again does not ask for a rebuild.
    if (translates == translatesAutoresizingMask_) return;
    translatesAutoresizingMask_ = translates;
    layoutConstraintsChanged(true);
}

void UIView::setNeedsUpdateConstraints() {
    needsUpdateConstraints_ = true;
    // The flags go on the root because prepareConstraintLayout reads them only there.
    UIView* root = layoutRoot();
    root->usesConstraintLayout_ = true;
    root->updateConstraintsPending_ = true;
}

void UIView::updateConstraintsIfNeeded() { runUpdateConstraints(); }

void UIView::runUpdateConstraints() {
    auto self = sharedFromThis<UIView>();  // updateConstraints may take this view out of its tree
    // Subviews update first and this view last, from a copy of the list. self keeps the view alive
    // if updateConstraints removes it from the tree.
    for (const auto& subview : std::vector<std::shared_ptr<UIView>>(subviews_)) subview->runUpdateConstraints();
    if (!needsUpdateConstraints_) return;
    needsUpdateConstraints_ = false;
    updateConstraints();
}

void UIView::invalidateIntrinsicContentSize() {
    intrinsicContentSizeChanged_ = true;
    layoutConstraintsChanged(false);
}

UILayoutPriority UIView::contentHuggingPriorityForAxis(UILayoutConstraintAxis axis) const {
    // Slot 0 is horizontal and slot 1 is vertical.
    return contentHugging_[axis == UILayoutConstraintAxisVertical ? 1 : 0];
}

void UIView::setContentHuggingPriority(UILayoutPriority priority, UILayoutConstraintAxis axis) {
    UILayoutPriority& slot = contentHugging_[axis == UILayoutConstraintAxisVertical ? 1 : 0];
    // The priority is clamped to [1, required], so 0 becomes 1. An unchanged value does not ask
    // for a rebuild.
    priority = std::clamp(priority, UILayoutPriority(1), UILayoutPriorityRequired);
    if (slot == priority) return;
    slot = priority;
    layoutConstraintsChanged(true);
}

UILayoutPriority UIView::contentCompressionResistancePriorityForAxis(UILayoutConstraintAxis axis) const {
    return compressionResistance_[axis == UILayoutConstraintAxisVertical ? 1 : 0];
}

void UIView::setContentCompressionResistancePriority(UILayoutPriority priority, UILayoutConstraintAxis axis) {
    UILayoutPriority& slot = compressionResistance_[axis == UILayoutConstraintAxisVertical ? 1 : 0];
    priority = std::clamp(priority, UILayoutPriority(1), UILayoutPriorityRequired);
    if (slot == priority) return;
    slot = priority;
    layoutConstraintsChanged(true);
}

// At a tree's root, before the views lay out their subviews.
void UIView::prepareConstraintLayout() {
    if (!usesConstraintLayout_) return;
    if (updateConstraintsPending_) {
        updateConstraintsPending_ = false;
        // updateConstraints runs before the solve so the engine sees the new constraints.
        runUpdateConstraints();
    }
    // The engine is created on the first layout that needs it.
    if (!layoutEngine_) layoutEngine_ = std::make_unique<LayoutConstraintEngine>(*this);
    if (layoutEngine_->needsSolve()) layoutEngine_->solveAndApply();
}

bool UIView::constraintLayoutPending() const {
    // Layout is pending while updates are queued, while no engine exists yet, or while the engine
    // still needs a solve.
    return usesConstraintLayout_ && (updateConstraintsPending_ || !layoutEngine_ || layoutEngine_->needsSolve());
}

// By default a view fits its current size, so sizeToFit keeps the frame as it is.
CGSize UIView::sizeThatFits(CGSize) const { return bounds().size; }

void UIView::sizeToFit() {
    const CGSize size = sizeThatFits(bounds().size);
    CGRect f = frame();
    f.size = size;
    setFrame(f);
}

// Drawing.

void UIView::setNeedsDisplay() { layer_->setNeedsDisplay(); }
// The rectangle is ignored and the whole layer is redrawn.
void UIView::setNeedsDisplayInRect(CGRect) { layer_->setNeedsDisplay(); }

std::shared_ptr<UIImage> UIView::snapshotImage() {
    const CGRect b = bounds();
    // An empty bounds gives no image.
    if (CGRectIsEmpty(b)) return nullptr;
    layoutIfNeeded();
    UIGraphicsBeginImageContextWithOptions(b.size, false, 0);
    auto context = UIGraphicsGetCurrentContext();
    std::shared_ptr<UIImage> image;
    if (context) {
        // The translation puts the bounds' origin at the image's top-left corner.
        context->translateCTM(-b.origin.x, -b.origin.y);
        layer_->renderInContext(*context);
        image = UIGraphicsGetImageFromCurrentImageContext();
    }
    // The image context is ended even when no context could be made, in which case the image is
    // null.
    UIGraphicsEndImageContext();
    return image;
}

std::shared_ptr<UIView> UIView::snapshotViewAfterScreenUpdates(bool) {
    auto snapshot = std::make_shared<UIView>(frame());
    // The argument is ignored. The copy always comes from snapshotImage, laid out first.
    snapshot->layer()->setContents(snapshotImage());
    return snapshot;
}

// Hit testing.

bool UIView::isVisibleForHitTesting() const {
    // A hidden view, alpha below 0.01, disabled interaction or a running blocking animation all
    // hide the view from hit testing.
    return !isHidden() && alpha() >= 0.01 && userInteractionEnabled_ && interactionBlockingAnimations_ == 0;
}

bool UIView::pointInside(CGPoint point, UIEvent*) const { return CGRectContainsPoint(bounds(), point); }

std::shared_ptr<UIView> UIView::hitTest(CGPoint point, UIEvent* event) {
    if (!isVisibleForHitTesting() || !pointInside(point, event)) return nullptr;
    auto self = sharedFromThis<UIView>();
    const auto subviews = subviews_;
    // The last subview is tested first because it is frontmost. The point is mapped into each
    // subview's coordinates through the inverse of that subview's transform to this view.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        const CGPoint inSubview = CGPointApplyAffineTransform(point, CGAffineTransformInvert(toSuperview(*(*it)->layer_)));
        if (auto hit = (*it)->hitTest(inSubview, event)) return hit;
    }
    // When no subview claims the point, this view is the hit.
    return self;
}

// Coordinate conversion.

CGAffineTransform UIView::transformToScreen() const {
    CGAffineTransform t = CGAffineTransformIdentity;
    // The result combines the transforms of this view first and then each ancestor, up to the top
    // of the chain.
    for (const UIView* v = this; v; v = v->superview_.lock().get()) t = CGAffineTransformConcat(t, toSuperview(*v->layer_));
    return t;
}

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const {
    std::shared_ptr<UIWindow> ownWindow;
    if (!view) {
        ownWindow = window();
        view = ownWindow.get();
    }
    const CGPoint onScreen = CGPointApplyAffineTransform(point, transformToScreen());
    // With no target view and no window, the result is the point in the coordinate space above the
    // root.
    if (!view) return onScreen;
    return CGPointApplyAffineTransform(onScreen, CGAffineTransformInvert(view->transformToScreen()));
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const {
    std::shared_ptr<UIWindow> ownWindow;
    if (!view) {
        ownWindow = window();
        view = ownWindow.get();
    }
    // When there is no source view or window, the point is taken to be in the space above the root
    // already.
    const CGPoint onScreen = view ? CGPointApplyAffineTransform(point, view->transformToScreen()) : point;
    return CGPointApplyAffineTransform(onScreen, CGAffineTransformInvert(transformToScreen()));
}

CGRect UIView::convertRectToView(CGRect rect, const UIView* view) const {
    std::shared_ptr<UIWindow> ownWindow;
    if (!view) {
        ownWindow = window();
        view = ownWindow.get();
    }
    CGAffineTransform t = transformToScreen();
    if (view) t = CGAffineTransformConcat(t, CGAffineTransformInvert(view->transformToScreen()));
    // The result is the bounding box of the transformed rectangle, which is larger than the
    // rectangle under a rotation.
    return CGRectApplyAffineTransform(rect, t);
}

CGRect UIView::convertRectFromView(CGRect rect, const UIView* view) const {
    std::shared_ptr<UIWindow> ownWindow;
    if (!view) {
        ownWindow = window();
        view = ownWindow.get();
    }
    CGAffineTransform t = view ? view->transformToScreen() : CGAffineTransformIdentity;
    t = CGAffineTransformConcat(t, CGAffineTransformInvert(transformToScreen()));
    return CGRectApplyAffineTransform(rect, t);
}

// Editing and recognizers.

bool UIView::endEditing(bool force) {
    auto w = window();
    if (!w) return true;
    auto responder = w->firstResponder();
    auto view = std::dynamic_pointer_cast<UIView>(responder);
    // If there is no window, or the first responder is not a view inside this one, there is
    // nothing to end.
    if (!view || !view->isDescendantOfView(this)) return true;
    if (force) {
        // In forced mode, a responder that refuses or stays first responder is cleared by the
        // window directly.
        if (!responder->resignFirstResponder() || w->firstResponder() == responder) w->setFirstResponder(nullptr);
        return true;
    }
    // Without force, a responder that cannot resign makes this call return false.
    if (!responder->canResignFirstResponder()) return false;
    return responder->resignFirstResponder();
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recognizer belongs to one view at a time, so it leaves its old view first.
    if (auto old = recognizer->view()) old->removeGestureRecognizer(recognizer);
    gestureRecognizers_.push_back(recognizer);
    recognizer->setView(sharedFromThis<UIView>());
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    auto it = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
    if (it == gestureRecognizers_.end()) return;
    gestureRecognizers_.erase(it);
    recognizer->setView(nullptr);
}

std::shared_ptr<UIResponder> UIView::nextResponder() const {
    auto controller = viewController();
    // The controller comes next only for its own root view. Every other view passes to its
    // superview.
    if (controller && controller->isViewLoaded() && controller->view().get() == this) return controller;
    return superview();
}
