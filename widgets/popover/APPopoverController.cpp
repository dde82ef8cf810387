/*
 * Shows a content controller's view in an arrowed popover over a host view. presentPopoverFromRect
 * first dismisses any shown popover. It then covers the host with a transparent touch-catching
 * background and gets a container from containerViewClass's factory, placed by that container's
 * geometry. When animated, the container slides in from above the top edge. view_ and
 * backgroundView_ are set when presenting and are cleared together by removeShownViews. Appearance
 * calls go to the content controller in will/did pairs. The animated paths finish in
 * animationDidStop, and their completion blocks act only if view_ is still their container. A
 * key-value observation follows the content's preferred size.
 */
#include "widgets/popover/APPopoverController.h"

#include "platform/graphics/UIColor.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"
#include "widgets/popover/UIBarButtonItem+APPopover.h"

namespace {

// One duration serves the slide in, the slide out and animated repositioning.
constexpr double kSlideDuration = 0.3;
const UIViewAnimationOptions kSlideOptions =
    UIViewAnimationOptionLayoutSubviews | UIViewAnimationOptionAllowUserInteraction;

// (0, 0) marks a content size that has not been set.
bool isZeroSize(CGSize size) { return size.width == 0 && size.height == 0; }

}  // namespace

std::shared_ptr<APPopoverController> APPopoverController::create(std::shared_ptr<UIViewController> contentViewController) {
    auto controller = std::make_shared<APPopoverController>();
    controller->setContentViewController(std::move(contentViewController));
    return controller;
}

APPopoverController::~APPopoverController() {
    // Without animation and without delegate calls: nothing may call back
    // into an object being destroyed.
    if (view_) {
        if (forwardAppearanceMethods() && contentViewController_) contentViewController_->viewWillDisappear(false);
        // Cleared between the two calls, in the same order as a dismissal.
        popoverVisible_ = false;
        if (forwardAppearanceMethods() && contentViewController_) contentViewController_->viewDidDisappear(false);
        removeShownViews();
    }
}

void APPopoverController::setContentViewController(std::shared_ptr<UIViewController> controller) {
    // Re-setting the same controller keeps the current observation and size. Otherwise the old
    // observation is dropped first, and the size goes back to (0, 0) so the new content's own size
    // is taken at the next present.
    if (controller == contentViewController_) return;
    contentSizeObservation_ = KVOToken();
    contentViewController_ = std::move(controller);
    popoverContentSize_ = CGSizeMake(0, 0);
    if (!contentViewController_) return;
    // Captured weakly so the observation does not keep the controller alive. If the controller is
    // not owned by a shared_ptr, the lock yields null and the callback does nothing.
    std::weak_ptr<APPopoverController> weak =
        std::static_pointer_cast<APPopoverController>(weak_from_this().lock());
    UIViewController* observed = contentViewController_.get();
    contentSizeObservation_ = contentViewController_->addObserver(
        "contentSizeForViewInPopover", NSKeyValueObservingOptionNone, [weak, observed](const KVOChange&) {
            auto self = weak.lock();
            // Compared by raw pointer so that late changes from a replaced content controller are
            // ignored.
            if (!self || self->contentViewController_.get() != observed) return;
            // A size recorded as (0, 0) keeps following the content; the shown
            // popover moves only at the next present or reposition.
            const CGSize size = observed->contentSizeForViewInPopover();
            if (!isZeroSize(self->popoverContentSize_) &&
                (size.width != self->popoverContentSize_.width || size.height != self->popoverContentSize_.height))
                self->popoverContentSize_ = size;
        });
}

bool APPopoverController::isPopoverVisible() const {
    if (!popoverVisible_ || !view_) return false;
    // popoverVisible_ alone is not enough: the container's chain of superviews must reach a
    // UIWindow, so a host taken out of its window reads as not visible.
    for (auto ancestor = view_->superview(); ancestor; ancestor = ancestor->superview()) {
        if (std::dynamic_pointer_cast<UIWindow>(ancestor)) return true;
    }
    return false;
}

void APPopoverController::setPassthroughViews(std::vector<std::shared_ptr<UIView>> views) {
    passthroughViews_ = std::move(views);
    updateBackgroundPassthroughViews();
}

void APPopoverController::updateBackgroundPassthroughViews() {
    // With no popover shown the list is only kept; presenting applies it to the new background
    // view.
    if (backgroundView_) backgroundView_->setPassthroughViews(passthroughViews_);
}

APPopoverController::ContainerViewFactory APPopoverController::containerViewClass() const {
    return &APPopoverContainerView::create;
}

std::shared_ptr<APPopoverContainerViewProperties> APPopoverController::defaultContainerViewProperties() {
    auto properties = std::make_shared<APPopoverContainerViewProperties>();
    // With these margins a 200x100 content gives a 216x116 container body.
    properties->leftBgMargin = properties->rightBgMargin = properties->topBgMargin = properties->bottomBgMargin = 6;
    properties->leftBgCapSize = properties->topBgCapSize = 15;
    properties->bgImageName = "popoverBgSimple.png";
    properties->leftContentMargin = properties->rightContentMargin = 2;
    properties->topContentMargin = properties->bottomContentMargin = 2;
    properties->arrowMargin = 1;
    properties->upArrowImageName = "popoverArrowUpSimple.png";
    properties->downArrowImageName = "popoverArrowDownSimple.png";
    properties->leftArrowImageName = "popoverArrowLeftSimple.png";
    properties->rightArrowImageName = "popoverArrowRightSimple.png";
    return properties;
}

std::shared_ptr<UIView> APPopoverController::keyView() const {
    // Host order: a live parent view, then the key window's first subview, then the key window.
    // With no key window the result is null and presenting does nothing.
    if (auto parent = parentView_.lock()) return parent;
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (!window) return nullptr;
    if (!window->subviews().empty()) return window->subviews().front();
    return window;
}

CGRect APPopoverController::displayAreaForView(const std::shared_ptr<UIView>& view) const {
    // A parent view of that kind gives the area directly. Otherwise the host's bounds are
    // converted into the view's coordinates, so the area and the anchor rect share one coordinate
    // system. A missing host or view gives a zero rect.
    if (auto parent = std::dynamic_pointer_cast<APPopoverParentView>(view)) return parent->displayAreaForPopover();
    auto host = keyView();
    if (!host || !view) return CGRectZero;
    return view->convertRectFromView(host->bounds(), host.get());
}

void APPopoverController::takeContentSizeIfUnset() {
    // If the content also reports (0, 0), the size stays unset and is asked again next time.
    if (isZeroSize(popoverContentSize_) && contentViewController_)
        popoverContentSize_ = contentViewController_->contentSizeForViewInPopover();
}

void APPopoverController::presentPopoverFromRect(CGRect rect, const std::shared_ptr<UIView>& view,
                                                 APPopoverArrowDirection permittedArrowDirections, bool animated) {
    // Only one popover at a time: a shown one is removed at once, and the delegate is not told.
    dismissPopoverAnimated(false);
    auto host = keyView();
    if (!host || !view) return;
    // The result is discarded; the call is made only for its effect on the content controller
    // before its size is read.
    if (contentViewController_) contentViewController_->view();
    takeContentSizeIfUnset();

    const CGRect displayArea = displayAreaForView(view);
    // A fresh default record is made on each present when none was set.
    auto properties = containerViewProperties_ ? containerViewProperties_ : defaultContainerViewProperties();
    auto container = containerViewClass()(popoverContentSize_, rect, displayArea, permittedArrowDirections, properties);
    // A null container stops here, before any view is added, though the earlier popover has
    // already been dismissed.
    if (!container) return;
    popoverArrowDirection_ = container->arrowDirection();

    backgroundView_ = std::make_shared<APTouchableView>(host->bounds());
    backgroundView_->setContentMode(UIViewContentModeScaleToFill);
    backgroundView_->setAutoresizingMask(63);
    backgroundView_->setBackgroundColor(UIColor::clearColor());
    backgroundView_->setOpaque(false);
    backgroundView_->setDelegate(std::static_pointer_cast<APPopoverController>(shared_from_this()));
    host->addSubview(backgroundView_);

    // The geometry placed the container in the coordinates of `view`, so its frame is converted
    // into the background view before it is added.
    container->setFrame(view->convertRectToView(container->frame(), backgroundView_.get()));
    backgroundView_->addSubview(container);
    if (contentViewController_) container->setContentView(contentViewController_->view());
    container->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);

    // Set before the appearance calls so the completion check below can compare against it.
    view_ = container;
    updateBackgroundPassthroughViews();
    if (forwardAppearanceMethods() && contentViewController_) contentViewController_->viewWillAppear(animated);
    container->becomeFirstResponder();
    // Set before the slide ends, so a touch on the background during the slide can already
    // dismiss.
    popoverVisible_ = true;

    if (animated) {
        const CGRect finalFrame = container->frame();
        // Starts one full height above the top edge at the same x. For example, a final frame (40,
        // 120, 216, 120) starts at (40, -120).
        container->setFrame(CGRectMake(finalFrame.origin.x, -finalFrame.size.height, finalFrame.size.width,
                                       finalFrame.size.height));
        std::weak_ptr<APPopoverController> weak = std::static_pointer_cast<APPopoverController>(shared_from_this());
        UIView::animateWithDuration(
            kSlideDuration, 0, kSlideOptions, [container, finalFrame] { container->setFrame(finalFrame); },
            [weak, container](bool) {
                auto self = weak.lock();
                // If the popover was dismissed or replaced during the slide, viewDidAppear is not
                // sent for it.
                if (self && self->view_ == container) self->animationDidStop("FadeIn", false);
            });
    } else if (forwardAppearanceMethods() && contentViewController_) {
        contentViewController_->viewDidAppear(false);
    }
}

void APPopoverController::presentPopoverFromBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item,
                                                          APPopoverArrowDirection permittedArrowDirections,
                                                          bool animated) {
    auto host = keyView();
    // The item's frame is converted into the key view, which then also serves as the anchor view.
    // With no item, the anchor is a zero rect at the origin.
    const CGRect anchor = item ? APPopoverFrameInView(item.get(), host.get()) : CGRectZero;
    presentPopoverFromRect(anchor, host, permittedArrowDirections, animated);
}

void APPopoverController::repositionPopoverFromRect(CGRect rect, const std::shared_ptr<UIView>& view,
                                                    APPopoverArrowDirection permittedArrowDirections, bool animated) {
    // Works only on a shown popover; the existing container is placed again instead of a new one
    // being made.
    if (!view_ || !view) return;
    // Captured by reference and run at once, inside the animation block when animated, so the
    // frame change is the one that animates.
    auto move = [&] {
        takeContentSizeIfUnset();
        view_->updatePositionWithSize(popoverContentSize_, rect, displayAreaForView(view), permittedArrowDirections);
        popoverArrowDirection_ = view_->arrowDirection();
        // updatePositionWithSize leaves the frame in the coordinates of `view`, so it is converted
        // again as in presenting.
        view_->setFrame(view->convertRectToView(view_->frame(), backgroundView_.get()));
    };
    if (animated) {
        UIView::beginAnimations();
        UIView::setAnimationDuration(kSlideDuration);
        UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
        move();
        UIView::commitAnimations();
    } else {
        move();
    }
}

void APPopoverController::dismissPopoverAnimated(bool animated) { dismissPopoverAnimated(animated, false); }

// userInitiated matters only on the animated path; the non-animated branch never tells the
// delegate.
void APPopoverController::dismissPopoverAnimated(bool animated, bool userInitiated) {
    if (!view_) return;
    if (forwardAppearanceMethods() && contentViewController_) contentViewController_->viewWillDisappear(animated);
    popoverVisible_ = false;
    view_->resignFirstResponder();
    if (animated) {
        // A copy, so the blocks still hold this container if view_ changes before they run.
        auto container = view_;
        // Stops touches on the container while it slides away.
        container->setUserInteractionEnabled(false);
        const CGRect frame = container->frame();
        std::weak_ptr<APPopoverController> weak = std::static_pointer_cast<APPopoverController>(shared_from_this());
        UIView::animateWithDuration(
            kSlideDuration, 0, kSlideOptions,
            [container, frame] {
                container->setFrame(CGRectMake(frame.origin.x, -frame.size.height, frame.size.width, frame.size.height));
            },
            [weak, container, userInitiated](bool) {
                // A popover presented meanwhile is not this slide's to remove.
                auto self = weak.lock();
                if (self && self->view_ == container) self->animationDidStop("FadeOut", userInitiated);
            });
    } else {
        if (forwardAppearanceMethods() && contentViewController_) contentViewController_->viewDidDisappear(false);
        removeShownViews();
    }
}

void APPopoverController::removeShownViews() {
    // Both cleared, so later dismiss or reposition calls see nothing shown.
    if (view_) view_->removeFromSuperview();
    view_ = nullptr;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = nullptr;
}

void APPopoverController::animationDidStop(const std::string& animationID, bool userInitiated) {
    if (animationID == "FadeIn") {
        // Interaction is enabled again in case a dismissal had turned it off.
        if (view_) view_->setUserInteractionEnabled(true);
        popoverVisible_ = true;
        if (forwardAppearanceMethods() && contentViewController_) contentViewController_->viewDidAppear(true);
    } else if (animationID == "FadeOut") {
        popoverVisible_ = false;
        if (forwardAppearanceMethods() && contentViewController_) contentViewController_->viewDidDisappear(true);
        removeShownViews();
        // Told after the views are removed, so the delegate may present again from the callback.
        if (userInitiated) {
            if (auto delegate = delegate_.lock()) delegate->popoverControllerDidDismissPopover(*this);
        }
    }
}

void APPopoverController::viewWasTouched(APTouchableView&) {
    // Touches on the background while not visible, such as during a slide out, are ignored.
    if (!popoverVisible_) return;
    auto delegate = delegate_.lock();
    // With no delegate the popover always dismisses; a delegate can refuse by answering false.
    if (!delegate || delegate->popoverControllerShouldDismissPopover(*this)) dismissPopoverAnimated(true, true);
}
