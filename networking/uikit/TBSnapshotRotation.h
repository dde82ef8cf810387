#pragma once
// TBSnapshotRotation: makes an interface rotation look smooth for one view
// that is costly to lay out again. Before the rotation a still image of the
// view is laid over it; inside the rotation animation a second still image
// of the view in its new layout is taken, and the two cross-fade and stretch
// between the old and the new frame while the real view is hidden; after the
// rotation both images go and the view shows again. A view controller
// forwards its three rotation callbacks here.
//
// The delegate (held weakly) names the container of the images and the
// rotating view; every step does nothing when they are the same view or
// either is missing. Main thread only; made with std::make_shared.

#include <memory>
#include <optional>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/UIEdgeInsets.h"
#include "platform/ui/UIInterfaceOrientation.h"

class TBSnapshotRotation;
class UIImage;
class UIImageView;
class UIView;

class TBSnapshotRotationDelegate {
public:
    virtual ~TBSnapshotRotationDelegate() = default;
    virtual std::shared_ptr<UIView> containerViewForSnapshotRotation(TBSnapshotRotation& rotation) = 0;
    virtual std::shared_ptr<UIView> rotatingViewForSnapshotRotation(TBSnapshotRotation& rotation) = 0;
    // The parts of the images that must not be stretched; nullopt when the
    // delegate has no such parts (the images then stretch as a whole).
    virtual std::optional<UIEdgeInsets> fixedInsetsForSnapshotRotation(TBSnapshotRotation&) { return std::nullopt; }
};

// The view's layer drawn into a new image the size of its bounds, at the
// main screen's scale; opaque unless `hasTransparency`.
std::shared_ptr<UIImage> SnapshotOfView(const std::shared_ptr<UIView>& view, bool hasTransparency);
// An image view with SnapshotOfView(view, false), placed at the view's frame
// (a zero frame for no view).
std::shared_ptr<UIImageView> SnapshotViewOfView(const std::shared_ptr<UIView>& view);

class TBSnapshotRotation : public NSObject {
public:
    explicit TBSnapshotRotation(const std::shared_ptr<TBSnapshotRotationDelegate>& delegate = nullptr);

    std::shared_ptr<TBSnapshotRotationDelegate> delegate() const { return delegate_.lock(); }
    virtual void setDelegate(const std::shared_ptr<TBSnapshotRotationDelegate>& delegate) { delegate_ = delegate; }
    // Resizable images are always available here.
    bool isSupportedOS() const { return true; }

    CGRect frameBeforeRotation() const { return frameBeforeRotation_; }
    CGRect frameAfterRotation() const { return frameAfterRotation_; }
    const std::shared_ptr<UIImageView>& snapshotViewBeforeRotation() const { return snapshotViewBeforeRotation_; }
    const std::shared_ptr<UIImageView>& snapshotViewAfterRotation() const { return snapshotViewAfterRotation_; }

    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration);
    // Called inside the rotation's animation.
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration);
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation orientation);

protected:
    // The delegate's views, or false when a step must do nothing.
    bool views(std::shared_ptr<UIView>& container, std::shared_ptr<UIView>& rotating);

private:
    std::weak_ptr<TBSnapshotRotationDelegate> delegate_;
    CGRect frameBeforeRotation_ = CGRectZero;
    CGRect frameAfterRotation_ = CGRectZero;
    std::shared_ptr<UIImageView> snapshotViewBeforeRotation_;
    std::shared_ptr<UIImageView> snapshotViewAfterRotation_;
};
