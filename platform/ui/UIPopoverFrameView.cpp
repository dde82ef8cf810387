/*
 * Draws a popover panel from a UIPopoverPlacement and hosts its content view. setPlacement sizes
 * this view to the body plus the arrow in superview coordinates. The private local helpers shift
 * placement rectangles by this frame's origin, so drawRect and layoutSubviews work in the view's
 * own coordinates.
 */
#include "platform/ui/UIPopoverFrameView.h"

#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIColor.h"

UIPopoverFrameView::UIPopoverFrameView() {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
}

void UIPopoverFrameView::setPlacement(const UIPopoverPlacement& placement) {
    placement_ = placement;
    CGRect frame = placement.bodyFrame;
    if (placement.arrowDirection != UIPopoverArrowDirectionUnknown) {
        // Bounding box of the arrow is the base segment as a rectangle joined with the tip point:
        // base (105,153)-(135,153) and tip (120,140) give (105,140,30,13), which the union below
        // adds to the body.
        const CGRect arrow = CGRectUnion(CGRectMake(placement.arrowTip.x, placement.arrowTip.y, 0, 0),
                                         CGRectMake(placement.arrowBaseStart.x, placement.arrowBaseStart.y,
                                                    placement.arrowBaseEnd.x - placement.arrowBaseStart.x,
                                                    placement.arrowBaseEnd.y - placement.arrowBaseStart.y));
        frame = CGRectUnion(frame, arrow);
    }
    setFrame(frame);
    setNeedsLayout();
    setNeedsDisplay();
}

void UIPopoverFrameView::setContentView(const std::shared_ptr<UIView>& view) {
    if (view == contentView_) return;
    // The old content is removed only while it is still a subview here, so a view already moved
    // elsewhere is left alone.
    if (contentView_ && contentView_->superview().get() == this) contentView_->removeFromSuperview();
    contentView_ = view;
    if (view) {
        // Uses local, so the frame must already be set by setPlacement; layoutSubviews reapplies
        // this after later placements.
        view->setFrame(local(placement_.contentFrame));
        addSubview(view);
    }
    setNeedsLayout();
}

CGRect UIPopoverFrameView::local(CGRect rect) const {
    const CGRect own = frame();
    return CGRectOffset(rect, -own.origin.x, -own.origin.y);
}

CGPoint UIPopoverFrameView::local(CGPoint point) const {
    const CGRect own = frame();
    return CGPointMake(point.x - own.origin.x, point.y - own.origin.y);
}

void UIPopoverFrameView::layoutSubviews() {
    if (contentView_) contentView_->setFrame(local(placement_.contentFrame));
}

void UIPopoverFrameView::drawRect(CGRect) {
    auto panel = UIBezierPath::bezierPathWithRoundedRect(local(placement_.bodyFrame), UIPopoverCornerRadius);
    if (placement_.arrowDirection != UIPopoverArrowDirectionUnknown) {
        auto arrow = UIBezierPath::bezierPath();
        arrow->moveToPoint(local(placement_.arrowBaseStart));
        arrow->addLineToPoint(local(placement_.arrowTip));
        arrow->addLineToPoint(local(placement_.arrowBaseEnd));
        arrow->closePath();
        panel->appendPath(*arrow);
    }
    UIColor::colorWithRed(0.11, 0.13, 0.17, 0.96)->setFill();
    panel->fill();
    // The content sits on a light ground behind its own views.
    UIColor::whiteColor()->setFill();
    UIBezierPath::bezierPathWithRoundedRect(local(placement_.contentFrame), 4)->fill();
}

// The whole bounds count, including the transparent corners beside the arrow, not just the painted
// shape.
bool UIPopoverFrameView::pointInside(CGPoint point, UIEvent*) const {
    return CGRectContainsPoint(bounds(), point);
}
