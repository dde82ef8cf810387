/*
 * Runs a rotation in three steps. willRotate saves the view's frame and lays an image of it over
 * the view. willAnimate captures the new layout as a second image and sets both images' end frames
 * inside the animation. didRotate removes both images and shows the view again. Each step asks the
 * delegate afresh for its views through views(). The two frames and the two image views are the
 * state carried between steps, and willAnimate does nothing unless willRotate left a before-image.
 */
#include "networking/uikit/TBSnapshotRotation.h"

#include "platform/graphics/CALayer.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIView.h"

std::shared_ptr<UIImage> SnapshotOfView(const std::shared_ptr<UIView>& view, bool hasTransparency) {
    if (!view) return nullptr;
    const CGRect bounds = view->bounds();
    // The scale matches the main screen, so the image is as sharp as the view; the image is opaque
    // unless transparency is asked for.
    UIGraphicsBeginImageContextWithOptions(bounds.size, !hasTransparency, UIGraphicsGetMainScreenScale());
    std::shared_ptr<UIImage> image;
    if (auto context = UIGraphicsGetCurrentContext()) {
        // Shifting by the bounds origin makes a scrolled view draw its visible part at the image's
        // top-left: with a bounds origin of (0, 120), content at y 120 lands at y 0.
        context->translateCTM(-bounds.origin.x, -bounds.origin.y);
        view->layer()->renderInContext(*context);
        image = UIGraphicsGetImageFromCurrentImageContext();
    }
    // The context is ended even when none was current, which pairs it with the begin above; the
    // image is then nullptr.
    UIGraphicsEndImageContext();
    return image;
}

std::shared_ptr<UIImageView> SnapshotViewOfView(const std::shared_ptr<UIView>& view) {
    auto snapshot = std::make_shared<UIImageView>(view ? view->frame() : CGRectZero);
    snapshot->setImage(SnapshotOfView(view, false));
    return snapshot;
}

TBSnapshotRotation::TBSnapshotRotation(const std::shared_ptr<TBSnapshotRotationDelegate>& delegate)
    : delegate_(delegate) {}

bool TBSnapshotRotation::views(std::shared_ptr<UIView>& container, std::shared_ptr<UIView>& rotating) {
    auto delegate = this->delegate();
    if (!delegate) return false;
    container = delegate->containerViewForSnapshotRotation(*this);
    rotating = delegate->rotatingViewForSnapshotRotation(*this);
    return container && rotating && container != rotating;
}

void TBSnapshotRotation::willRotateToInterfaceOrientation(UIInterfaceOrientation, double) {
    std::shared_ptr<UIView> container, rotating;
    if (!views(container, rotating)) return;
    frameBeforeRotation_ = rotating->frame();
    snapshotViewBeforeRotation_ = SnapshotViewOfView(rotating);
    container->insertSubviewAbove(snapshotViewBeforeRotation_, rotating);
}

void TBSnapshotRotation::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation, double) {
    std::shared_ptr<UIView> container, rotating;
    if (!views(container, rotating) || !snapshotViewBeforeRotation_) return;
    frameAfterRotation_ = rotating->frame();

    // Animations are off while the after-image is built and put at its start frame. Otherwise,
    // inside the rotation animation, it would animate from its own frame to that start. The
    // previous setting is restored afterwards.
    const bool animationsWereEnabled = UIView::areAnimationsEnabled();
    UIView::setAnimationsEnabled(false);
    snapshotViewAfterRotation_ = SnapshotViewOfView(rotating);
    // The after-image starts at the old origin and width but keeps its new height. For example, a
    // view 320 wide before and 480 after starts this image 320 wide, and it grows to 480 below.
    CGRect start = snapshotViewAfterRotation_->frame();
    start.origin = frameBeforeRotation_.origin;
    start.size.width = frameBeforeRotation_.size.width;
    snapshotViewAfterRotation_->setFrame(start);
    if (auto delegate = this->delegate()) {
        // With fixed insets, both images become stretchable, so those edges keep their size while
        // the frames change.
        if (auto insets = delegate->fixedInsetsForSnapshotRotation(*this)) {
            auto stretchable = [&](const std::shared_ptr<UIImage>& image) {
                return image ? image->resizableImageWithCapInsets(*insets, UIImageResizingModeStretch) : nullptr;
            };
            snapshotViewBeforeRotation_->setImage(stretchable(snapshotViewBeforeRotation_->image()));
            snapshotViewAfterRotation_->setImage(stretchable(snapshotViewAfterRotation_->image()));
        }
    }
    UIView::setAnimationsEnabled(animationsWereEnabled);

    // The shorter layout fades in over the taller one, so the eye never sees
    // an empty band while the frames change.
    if (frameAfterRotation_.size.height < frameBeforeRotation_.size.height) {
        snapshotViewAfterRotation_->setAlpha(0);
        container->insertSubviewAbove(snapshotViewAfterRotation_, snapshotViewBeforeRotation_);
        snapshotViewAfterRotation_->setAlpha(1);
    } else {
        container->insertSubviewBelow(snapshotViewAfterRotation_, snapshotViewBeforeRotation_);
        snapshotViewBeforeRotation_->setAlpha(0);
    }

    // These frame changes happen inside the caller's rotation animation. The after-image moves to
    // the new frame, and the before-image takes the new origin and width while keeping its old
    // height.
    snapshotViewAfterRotation_->setFrame(frameAfterRotation_);
    CGRect end = snapshotViewBeforeRotation_->frame();
    end.origin = frameAfterRotation_.origin;
    end.size.width = frameAfterRotation_.size.width;
    snapshotViewBeforeRotation_->setFrame(end);
    // Hidden so that only the images show during the animation; didRotate shows it again.
    rotating->setHidden(true);
}

void TBSnapshotRotation::didRotateFromInterfaceOrientation(UIInterfaceOrientation) {
    std::shared_ptr<UIView> container, rotating;
    if (!views(container, rotating)) return;
    // Both image views are dropped, so the next willAnimate has no before-image until willRotate
    // makes one.
    if (snapshotViewBeforeRotation_) snapshotViewBeforeRotation_->removeFromSuperview();
    if (snapshotViewAfterRotation_) snapshotViewAfterRotation_->removeFromSuperview();
    snapshotViewBeforeRotation_.reset();
    snapshotViewAfterRotation_.reset();
    rotating->setHidden(false);
}
