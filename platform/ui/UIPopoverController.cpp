/*
 * Shows a popover as two views added over a host view. A full-size dismissal layer catches touches
 * outside the panel and holds the frame view, which draws the panel and hosts the content
 * controller's view. present records the anchor and the placement options and then calls layOut.
 * layOut gets a placement from UIPopoverPlace or UIPopoverPlaceCentered and shifts it into the
 * layer's coordinates; it runs again when the content size or content controller changes while
 * shown. takeDown detaches both views at once and lets a fade remove them, and presentationCount_
 * tells that fade whether a newer presentation has started.
 */
#include "platform/ui/UIPopoverController.h"

#include <algorithm>

#include "platform/foundation/NSException.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIPopoverDismissalView.h"
#include "platform/ui/UIPopoverFrameView.h"
#include "platform/ui/UIPopoverPlacement.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

namespace {

// The length in seconds of both the fade-in in present and the fade-out in takeDown.
constexpr double kFadeDuration = 0.2;
// Space kept between a popover and the edges of the interface.
constexpr CGFloat kScreenMargin = 10;

// The view the popover covers: the top-level view of the window that holds
// `view` when it fills the window (a root controller's view, turned with the
// interface), else the window itself.
std::shared_ptr<UIView> hostViewFor(const std::shared_ptr<UIView>& view) {
    std::shared_ptr<UIView> window = view->window();
    auto top = view;
    while (top->superview() && top->superview() != window) top = top->superview();
    // The half-point outset lets a frame that is off by rounding still count as filling the
    // window. For example, a root view framed 768x1024 in a 768x1024 window qualifies, while a
    // 320-wide sidebar does not, so the window hosts instead.
    if (top != window && CGRectContainsRect(CGRectInset(top->frame(), -0.5, -0.5), window->bounds())) return top;
    return window;
}

// Where in `host` a popover may lie: its bounds less a margin and the status bar.
CGRect displayAreaIn(const UIView& host) {
    CGRect area = CGRectInset(host.bounds(), kScreenMargin, kScreenMargin);
    const CGRect statusBar = UIApplication::sharedApplication()->statusBarFrame();
    if (!CGRectIsEmpty(statusBar) && host.window()) {
        // The status bar frame is in window coordinates, so it is converted into the host first.
        const CGRect inHost = host.convertRectFromView(statusBar, nullptr);
        // The area is trimmed only by a bar that overlaps it and starts at or above its top. For
        // example, an area from y 10 to 1014 and a bar from 0 to 20 give a new top of 25 and a
        // height of 989.
        if (CGRectIntersectsRect(inHost, area) && CGRectGetMinY(inHost) <= CGRectGetMinY(area)) {
            const CGFloat top = CGRectGetMaxY(inHost) + kScreenMargin / 2;
            area.size.height -= top - area.origin.y;
            area.origin.y = top;
        }
    }
    return area;
}

}  // namespace

UIPopoverController::UIPopoverController(std::shared_ptr<UIViewController> contentViewController)
    : contentViewController_(std::move(contentViewController)) {}

UIPopoverController::~UIPopoverController() {
    // Nothing on screen may outlive the controller that answers its touches.
    const bool shown = visible_ && contentViewController_;
    // The appearance calls bracket the removal only when the popover was showing. removeViews
    // takes everything down at once, with no fade and no delegate call.
    if (shown) contentViewController_->beginAppearanceTransition(false, false);
    removeViews();
    if (shown) contentViewController_->endAppearanceTransition();
}

void UIPopoverController::setContentViewController(std::shared_ptr<UIViewController> controller, bool) {
    // When the popover is shown, the old content disappears and the new content appears without
    // animation. layOut runs again because the new controller may report a different size. When
    // hidden, only the pointer changes.
    if (controller == contentViewController_) return;
    const bool shown = visible_ && frameView_;
    if (shown && contentViewController_) contentViewController_->beginAppearanceTransition(false, false);
    if (shown) frameView_->setContentView(nullptr);
    if (shown && contentViewController_) contentViewController_->endAppearanceTransition();
    contentViewController_ = std::move(controller);
    if (shown && contentViewController_) {
        contentViewController_->beginAppearanceTransition(true, false);
        frameView_->setContentView(contentViewController_->view());
        layOut();
        contentViewController_->endAppearanceTransition();
    }
}

CGSize UIPopoverController::popoverContentSize() const {
    // Either dimension above zero counts as an explicit size. With {0,0}, the content controller
    // is asked instead, and with no controller the result is zero.
    if (popoverContentSize_.width > 0 || popoverContentSize_.height > 0) return popoverContentSize_;
    return contentViewController_ ? contentViewController_->contentSizeForViewInPopover() : CGSizeZero;
}

void UIPopoverController::setPopoverContentSize(CGSize size, bool) {
    popoverContentSize_ = size;
    if (visible_) layOut();
}

void UIPopoverController::setPassthroughViews(std::vector<std::shared_ptr<UIView>> views) {
    passthroughViews_ = std::move(views);
    if (!dismissalView_) return;
    // The dismissal layer gets the caller's views plus any bar from a bar-button presentation, all
    // held weakly. Before presenting, only the list is stored, and present calls this again to
    // push it.
    std::vector<std::weak_ptr<UIView>> all(passthroughViews_.begin(), passthroughViews_.end());
    all.insert(all.end(), barPassthroughViews_.begin(), barPassthroughViews_.end());
    dismissalView_->setPassthroughViews(std::move(all));
}

void UIPopoverController::presentPopoverFromRect(CGRect rect, const std::shared_ptr<UIView>& view,
                                                 unsigned long permittedArrowDirections, bool animated) {
    // Clearing the list keeps a bar from an earlier bar-button presentation from passing touches
    // through.
    barPassthroughViews_.clear();
    present(view, rect, permittedArrowDirections, false, animated);
}

void UIPopoverController::presentPopoverFromBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item,
                                                         unsigned long permittedArrowDirections, bool animated) {
    auto itemView = item ? item->view() : nullptr;
    if (!itemView || !itemView->window())
        NSException::raise(NSInternalInconsistencyException,
                           "Popovers cannot be presented from a bar button item that no bar shows.");
    // The bar's other items stay usable while the popover is up.
    barPassthroughViews_.clear();
    // Only a superview that is not a window is treated as the bar.
    if (auto bar = itemView->superview(); bar && !std::dynamic_pointer_cast<UIWindow>(bar))
        barPassthroughViews_.push_back(bar);
    present(itemView, itemView->bounds(), permittedArrowDirections, false, animated);
}

void UIPopoverController::presentCenteredInView(const std::shared_ptr<UIView>& view, bool animated) {
    barPassthroughViews_.clear();
    // A null view reaches present with an empty rect and raises there.
    present(view, view ? view->bounds() : CGRectZero, UIPopoverArrowDirectionAny, true, animated);
}

void UIPopoverController::present(const std::shared_ptr<UIView>& view, CGRect rect, unsigned long directions,
                                  bool centered, bool animated) {
    if (!view || !view->window())
        NSException::raise(NSInternalInconsistencyException,
                           "Popovers cannot be presented from a view which does not have a window.");
    if (!contentViewController_)
        NSException::raise(NSInternalInconsistencyException, "A popover needs a content view controller.");
    // A popover that is already shown is taken down at once, without delegate calls, so its
    // disappearance ends before the new appearance begins.
    if (visible_ || dismissalView_) takeDown(false, false);

    // Bumped first, so that an earlier fade-out that finishes later sees a different count and
    // leaves this presentation's appearance transition alone.
    ++presentationCount_;
    anchorView_ = view;
    anchorRect_ = rect;
    permittedDirections_ = directions;
    centered_ = centered;

    auto host = hostViewFor(view);
    // Sized to the host's bounds as they are at presentation time.
    dismissalView_ = std::make_shared<UIPopoverDismissalView>(host->bounds());
    std::weak_ptr<UIPopoverController> weakSelf = sharedFromThis<UIPopoverController>();
    // The layer holds the controller only weakly, so a touch after the controller is gone does
    // nothing.
    dismissalView_->onTouchOutside = [weakSelf] {
        if (auto self = weakSelf.lock()) self->touchedOutside();
    };
    frameView_ = std::make_shared<UIPopoverFrameView>();
    dismissalView_->addSubview(frameView_);
    host->addSubview(dismissalView_);
    // Pushes the stored pass-through views and the bar into the new layer.
    setPassthroughViews(passthroughViews_);

    contentViewController_->beginAppearanceTransition(true, animated);
    frameView_->setContentView(contentViewController_->view());
    layOut();
    visible_ = true;

    // Without animation, the content has fully appeared by the time present returns.
    if (!animated) {
        contentViewController_->endAppearanceTransition();
        return;
    }
    auto frame = frameView_;
    frame->setAlpha(0);
    UIView::animateWithDuration(
        kFadeDuration, 0, UIViewAnimationOptionAllowUserInteraction, [frame] { frame->setAlpha(1); },
        [weakSelf, weakFrame = std::weak_ptr<UIPopoverFrameView>(frame)](bool) {
            auto self = weakSelf.lock();
            // Only the presentation still on screen finishes appearing.
            if (self && self->frameView_ && self->frameView_ == weakFrame.lock() && self->contentViewController_)
                self->contentViewController_->endAppearanceTransition();
        });
}

void UIPopoverController::layOut() {
    auto anchorView = anchorView_.lock();
    if (!dismissalView_ || !frameView_ || !anchorView) return;
    auto host = dismissalView_->superview();
    if (!host) return;
    // Clipped to the dismissal layer's frame, so the panel stays inside the area that catches
    // touches.
    const CGRect area = CGRectIntersection(displayAreaIn(*host), dismissalView_->frame());
    // The anchor is converted each time layOut runs, so it follows the anchor view's current
    // position.
    const CGRect anchor = anchorView->convertRectToView(anchorRect_, host.get());
    UIPopoverPlacement placement =
        centered_ ? UIPopoverPlaceCentered(popoverContentSize(), CGPointMake(CGRectGetMidX(anchor), CGRectGetMidY(anchor)),
                                           area)
                  : UIPopoverPlace(popoverContentSize(), anchor, area, permittedDirections_);
    // The placement is in the host's coordinates; the frame view lives in the dismissal layer's.
    const CGPoint shift = dismissalView_->frame().origin;
    auto move = [&](CGPoint p) { return CGPointMake(p.x - shift.x, p.y - shift.y); };
    // For example, with the layer at origin (0,20), a body placed at y 100 in the host ends up at
    // y 80 in the layer.
    placement.bodyFrame = CGRectOffset(placement.bodyFrame, -shift.x, -shift.y);
    placement.contentFrame = CGRectOffset(placement.contentFrame, -shift.x, -shift.y);
    placement.arrowTip = move(placement.arrowTip);
    placement.arrowBaseStart = move(placement.arrowBaseStart);
    placement.arrowBaseEnd = move(placement.arrowBaseEnd);
    frameView_->setPlacement(placement);
    frameView_->layoutIfNeeded();
    // Stored after every layout, so popoverArrowDirection keeps the last value after a dismissal.
    arrowDirection_ = placement.arrowDirection;
}

void UIPopoverController::touchedOutside() {
    if (!visible_) return;
    // Held through the delegate calls so that takeDown runs on a live object.
    auto self = sharedFromThis<UIPopoverController>();  // the delegate may let go of this controller
    auto delegate = this->delegate();
    // A delegate that answers no leaves the popover shown.
    if (delegate && !delegate->popoverControllerShouldDismissPopover(*this)) return;
    takeDown(true, true);
}

// Dismissing in code passes false, so popoverControllerDidDismissPopover is never sent from here.
void UIPopoverController::dismissPopoverAnimated(bool animated) { takeDown(animated, false); }

void UIPopoverController::takeDown(bool animated, bool tellDelegate) {
    // A second dismissal during a fade does nothing, because the first one already moved the views
    // out.
    if (!dismissalView_) return;
    visible_ = false;
    auto content = contentViewController_;
    if (content) content->beginAppearanceTransition(false, animated);
    // Moving the views into locals makes the controller read as hidden at once, so a new present
    // can build fresh views while these fade.
    auto dismissal = std::move(dismissalView_);
    auto frame = std::move(frameView_);
    dismissalView_.reset();
    frameView_.reset();

    std::weak_ptr<UIPopoverController> weakSelf = sharedFromThis<UIPopoverController>();
    // The closure owns the content, the views and the count, so the fade completes even if the
    // controller is destroyed; in that case it skips the delegate.
    auto finish = [weakSelf, content, dismissal, frame, tellDelegate, count = presentationCount_](bool) {
        frame->setContentView(nullptr);
        dismissal->removeFromSuperview();
        auto self = weakSelf.lock();
        // Shown again while this one faded out: the content is appearing anew.
        const bool presentedAgain = self && self->presentationCount_ != count;
        if (content && !presentedAgain) content->endAppearanceTransition();
        if (!tellDelegate || !self) return;
        if (auto delegate = self->delegate()) delegate->popoverControllerDidDismissPopover(*self);
    };
    if (!animated) {
        finish(true);
        return;
    }
    // The fading layer takes no touches, so touches during the fade reach the views underneath.
    dismissal->setUserInteractionEnabled(false);
    UIView::animateWithDuration(kFadeDuration, [frame] { frame->setAlpha(0); }, finish);
}

void UIPopoverController::removeViews() {
    // Runs synchronously and sends no appearance calls itself; the destructor brackets it with its
    // own.
    visible_ = false;
    if (frameView_) frameView_->setContentView(nullptr);
    if (dismissalView_) dismissalView_->removeFromSuperview();
    frameView_.reset();
    dismissalView_.reset();
}

// Null from the moment a dismissal starts.
std::shared_ptr<UIView> UIPopoverController::popoverView() const { return frameView_; }
