#pragma once
// TBTableViewSnapshotRotation: the snapshot rotation for a table view that
// keeps the cells' contents from being stretched: only a one-point column
// between the first visible cell's content and its right-hand accessories
// stretches. It is its own delegate; the delegate given to it (held weakly)
// becomes the forwarding delegate that names the views. Make it with
// create(). Main thread only.

#include <memory>

#include "networking/uikit/TBSnapshotRotation.h"

class TBTableViewSnapshotRotation : public TBSnapshotRotation, public TBSnapshotRotationDelegate {
public:
    static std::shared_ptr<TBTableViewSnapshotRotation> create(
        const std::shared_ptr<TBSnapshotRotationDelegate>& forwardingDelegate = nullptr);

    std::shared_ptr<TBSnapshotRotationDelegate> forwardingDelegate() const { return forwardingDelegate_.lock(); }
    // Stores any delegate but this object as the forwarding delegate.
    void setDelegate(const std::shared_ptr<TBSnapshotRotationDelegate>& delegate) override;

    std::shared_ptr<UIView> containerViewForSnapshotRotation(TBSnapshotRotation& rotation) override;
    std::shared_ptr<UIView> rotatingViewForSnapshotRotation(TBSnapshotRotation& rotation) override;
    // The forwarding delegate's insets when it has some; else, for a table
    // with visible cells, the insets that keep everything but that column
    // fixed; else all zero.
    std::optional<UIEdgeInsets> fixedInsetsForSnapshotRotation(TBSnapshotRotation& rotation) override;

private:
    std::weak_ptr<TBSnapshotRotationDelegate> forwardingDelegate_;
};
