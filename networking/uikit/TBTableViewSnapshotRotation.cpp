/*
 * The table rotation acts as its own delegate and passes the view questions to a weakly held
 * forwarding delegate. Only the fixed insets are worked out here, from the first visible cell, and
 * only when the forwarding delegate gives none.
 */
#include "networking/uikit/TBTableViewSnapshotRotation.h"

#include <algorithm>

#include "platform/ui/UITableView.h"
#include "platform/ui/UITableViewCell.h"

std::shared_ptr<TBTableViewSnapshotRotation> TBTableViewSnapshotRotation::create(
    const std::shared_ptr<TBSnapshotRotationDelegate>& forwardingDelegate) {
    auto rotation = std::make_shared<TBTableViewSnapshotRotation>();
    // The base setter is named explicitly because the override here stores only the forwarding
    // delegate, never delegate_. Since delegate_ is weak, this self-reference makes no cycle.
    rotation->TBSnapshotRotation::setDelegate(rotation);
    rotation->forwardingDelegate_ = forwardingDelegate;
    return rotation;
}

void TBTableViewSnapshotRotation::setDelegate(const std::shared_ptr<TBSnapshotRotationDelegate>& delegate) {
    if (delegate.get() != static_cast<TBSnapshotRotationDelegate*>(this)) forwardingDelegate_ = delegate;
}

std::shared_ptr<UIView> TBTableViewSnapshotRotation::containerViewForSnapshotRotation(TBSnapshotRotation& rotation) {
    auto forward = forwardingDelegate();
    return forward ? forward->containerViewForSnapshotRotation(rotation) : nullptr;
}

std::shared_ptr<UIView> TBTableViewSnapshotRotation::rotatingViewForSnapshotRotation(TBSnapshotRotation& rotation) {
    auto forward = forwardingDelegate();
    return forward ? forward->rotatingViewForSnapshotRotation(rotation) : nullptr;
}

std::optional<UIEdgeInsets> TBTableViewSnapshotRotation::fixedInsetsForSnapshotRotation(TBSnapshotRotation& rotation) {
    auto forward = forwardingDelegate();
    // Zero insets rather than nullopt, so the images still become stretchable, with nothing fixed.
    if (!forward) return UIEdgeInsets{};
    if (auto insets = forward->fixedInsetsForSnapshotRotation(rotation)) return insets;

    auto table = std::dynamic_pointer_cast<UITableView>(forward->rotatingViewForSnapshotRotation(rotation));
    if (!table) return UIEdgeInsets{};
    const auto cells = table->visibleCells();
    if (cells.empty() || !cells.front()) return UIEdgeInsets{};
    const auto& content = cells.front()->contentView();
    const CGPoint contentEnd =
        content->convertPointToView(CGPointMake(content->bounds().size.width, 0), table.get());
    // "right" is the width to the right of the cell's content view, and "left" is the narrower
    // frame width minus right minus one. For example, a 320-point table whose content ends at x
    // 280 gives right 40; with frames 320 and 480 wide, left is 320 - 40 - 1 = 279. That leaves
    // the single point from 279 to 280 to stretch.
    const CGFloat right = table->bounds().size.width - contentEnd.x;
    const CGFloat left = std::min(frameBeforeRotation().size.width, frameAfterRotation().size.width) - right - 1.0;
    return UIEdgeInsetsMake(0, left, 0, right);
}
