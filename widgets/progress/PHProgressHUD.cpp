/*
 * Shows a centred rounded box over a view, holding an optional indicator (spinner, ring, bar,
 * custom view or none), a label and a wrapping details label, and fades or zooms it in and out.
 * Setters lock a mutex, and those that affect subviews pass a key to updateUIForKeypath on the
 * main thread, which updates the views and asks for layout. layoutSubviews stacks the subviews and
 * stores the box size that drawRect paints. Showing may wait a grace time and hiding a minimum
 * show time; done() then removes the view if asked, runs the completion block and tells the
 * delegate.
 */
#include "widgets/progress/PHProgressHUD.h"

#include <cmath>

#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSTimer.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"
#include "widgets/progress/PHBarProgressView.h"
#include "widgets/progress/PHRoundProgressView.h"

namespace {

// Gap that layoutSubviews puts between indicator, label and details label, added only between
// parts that both have height.
constexpr CGFloat kPadding = 4;
constexpr CGFloat kCornerRadius = 10;
// Seconds taken by the show and hide animations.
constexpr double kAnimationDuration = 0.3;
// Alpha the hide animation fades to; done() then sets it to 0.
constexpr CGFloat kHiddenAlpha = 0.02;

}  // namespace

// Class operations.

std::shared_ptr<PHProgressHUD> PHProgressHUD::showHUDAddedTo(const std::shared_ptr<UIView>& view, bool animated) {
    // The HUD takes the view's bounds before being added; with a null view it gets a zero frame
    // and is shown without any superview.
    auto hud = createWithView(view);
    if (view) view->addSubview(hud);
    hud->show(animated);
    return hud;
}

bool PHProgressHUD::hideHUDForView(const std::shared_ptr<UIView>& view, bool animated) {
    auto hud = HUDForView(view);
    if (!hud) return false;
    // Only the topmost HUD is hidden; marking it for removal makes done() detach it once it has
    // disappeared.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

std::size_t PHProgressHUD::hideAllHUDsForView(const std::shared_ptr<UIView>& view, bool animated) {
    // The HUDs are collected into a separate vector first, so removals from the view during the
    // loop do not disturb it; the count includes HUDs whose hide is still waiting on minShowTime.
    const auto huds = allHUDsForView(view);
    for (const auto& hud : huds) {
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(animated);
    }
    return huds.size();
}

std::shared_ptr<PHProgressHUD> PHProgressHUD::HUDForView(const std::shared_ptr<UIView>& view) {
    if (!view) return nullptr;
    // Searching from the last subview finds the most recently added HUD.
    const auto& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto hud = std::dynamic_pointer_cast<PHProgressHUD>(*it)) return hud;
    return nullptr;
}

std::vector<std::shared_ptr<PHProgressHUD>> PHProgressHUD::allHUDsForView(const std::shared_ptr<UIView>& view) {
    std::vector<std::shared_ptr<PHProgressHUD>> huds;
    if (!view) return huds;
    for (const auto& subview : view->subviews())
        if (auto hud = std::dynamic_pointer_cast<PHProgressHUD>(subview)) huds.push_back(hud);
    return huds;
}

// Life cycle.

std::shared_ptr<PHProgressHUD> PHProgressHUD::create(CGRect frame) {
    // make_shared gives the HUD the shared ownership that show, hide and the other timer and
    // animation paths need for shared_from_this.
    auto hud = std::make_shared<PHProgressHUD>(frame);
    hud->setupLabels();
    hud->updateIndicators();
    // The observer captures only a weak pointer, so it does not keep the HUD alive, and a
    // notification after the HUD is freed does nothing.
    std::weak_ptr<PHProgressHUD> weak = hud;
    hud->orientationObservation_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIDeviceOrientationDidChangeNotification, nullptr, nullptr, [weak](const NSNotification&) {
            if (auto self = weak.lock()) self->deviceOrientationDidChange();
        });
    return hud;
}

std::shared_ptr<PHProgressHUD> PHProgressHUD::createWithView(const std::shared_ptr<UIView>& view) {
    return create(view ? view->bounds() : CGRectZero);
}

PHProgressHUD::PHProgressHUD(CGRect frame)
    : UIView(frame),
      labelFont_(UIFont::boldSystemFontOfSize(16)),
      detailsLabelFont_(UIFont::boldSystemFontOfSize(12)) {
    setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                        UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    // The HUD starts invisible; showUsingAnimation raises alpha to 1.
    setAlpha(0);
}

PHProgressHUD::~PHProgressHUD() {
    // Pending grace and minimum-show timers are invalidated; their closures hold only weak
    // pointers in any case.
    if (graceTimer_) graceTimer_->invalidate();
    if (minShowTimer_) minShowTimer_->invalidate();
}

// Showing and hiding.

void PHProgressHUD::show(bool animated) {
    // The flag is remembered for the grace timer, the minimum-show timer and cleanUp's later hide.
    useAnimation_ = animated;
    // With a grace time the HUD stays at alpha 0 and appears only if taskInProgress is still true
    // when the timer fires. A task that ends first is never shown, and neither is a show call made
    // without setting taskInProgress.
    if (graceTime() > 0) {
        std::weak_ptr<PHProgressHUD> weak = std::static_pointer_cast<PHProgressHUD>(shared_from_this());
        graceTimer_ = NSTimer::scheduledTimerWithTimeInterval(graceTime(), false, [weak](const auto&) {
            if (auto self = weak.lock()) self->handleGraceTimer();
        });
        return;
    }
    setNeedsDisplay();
    showUsingAnimation(useAnimation_);
}

void PHProgressHUD::handleGraceTimer() {
    // Shown only if the task is still running.
    if (taskInProgress()) {
        setNeedsDisplay();
        showUsingAnimation(useAnimation_);
    }
}

void PHProgressHUD::showUsingAnimation(bool animated) {
    const PHProgressHUDAnimation type = animationType();
    // Zoom animations start from a scale laid over the orientation rotation and animate back to
    // the rotation alone: ZoomOut shrinks from 1.5 and ZoomIn grows from 0.5.
    if (animated && type == PHProgressHUDAnimationZoomOut)
        setTransform(CGAffineTransformConcat(rotationTransform_, CGAffineTransformMakeScale(1.5, 1.5)));
    else if (animated && type == PHProgressHUDAnimationZoomIn)
        setTransform(CGAffineTransformConcat(rotationTransform_, CGAffineTransformMakeScale(0.5, 0.5)));
    // The moment the HUD actually appears, after any grace delay; hide measures minShowTime from
    // here.
    showStarted_ = MonotonicClock::now();
    if (animated) {
        // The rotation is copied so the block uses today's value, and self is held strongly so the
        // HUD lives until the animation runs.
        const CGAffineTransform rotation = rotationTransform_;
        auto self = std::static_pointer_cast<PHProgressHUD>(shared_from_this());
        UIView::animateWithDuration(kAnimationDuration, [self, type, rotation] {
            self->setAlpha(1.0);
            if (type == PHProgressHUDAnimationZoomIn || type == PHProgressHUDAnimationZoomOut)
                self->setTransform(rotation);
        });
    } else {
        setAlpha(1.0);
    }
}

void PHProgressHUD::hide(bool animated) {
    useAnimation_ = animated;
    // For example, with minShowTime 1 s and a hide 0.3 s after showing, elapsed is 0.3, so a timer
    // hides it 0.7 s later with the latest animated flag. A HUD never shown has no start time and
    // hides at once.
    if (minShowTime() > 0 && showStarted_) {
        const double elapsed = MonotonicClock::now() - *showStarted_;
        if (elapsed < minShowTime()) {
            std::weak_ptr<PHProgressHUD> weak = std::static_pointer_cast<PHProgressHUD>(shared_from_this());
            minShowTimer_ = NSTimer::scheduledTimerWithTimeInterval(minShowTime() - elapsed, false, [weak](const auto&) {
                if (auto self = weak.lock()) self->hideUsingAnimation(self->useAnimation_);
            });
            return;
        }
    }
    hideUsingAnimation(useAnimation_);
}

void PHProgressHUD::hide(bool animated, double afterDelay) {
    // After afterDelay seconds this runs the ordinary hide, so minShowTime still applies; if the
    // HUD is freed during the wait, nothing happens.
    std::weak_ptr<PHProgressHUD> weak = std::static_pointer_cast<PHProgressHUD>(shared_from_this());
    NSTimer::scheduledTimerWithTimeInterval(afterDelay, false, [weak, animated](const auto&) {
        if (auto self = weak.lock()) self->hide(animated);
    });
}

void PHProgressHUD::hideUsingAnimation(bool animated) {
    // Only a HUD that was actually shown animates out; otherwise it drops to alpha 0 and finishes
    // at once.
    if (animated && showStarted_) {
        const PHProgressHUDAnimation type = animationType();
        const CGAffineTransform rotation = rotationTransform_;
        auto self = std::static_pointer_cast<PHProgressHUD>(shared_from_this());
        UIView::animateWithDuration(
            kAnimationDuration,
            [self, type, rotation] {
                // Zoom types mirror the show: ZoomOut keeps shrinking, to 0.5, and ZoomIn keeps
                // growing, to 1.5, on top of the rotation.
                if (type == PHProgressHUDAnimationZoomOut)
                    self->setTransform(CGAffineTransformConcat(rotation, CGAffineTransformMakeScale(0.5, 0.5)));
                else if (type == PHProgressHUDAnimationZoomIn)
                    self->setTransform(CGAffineTransformConcat(rotation, CGAffineTransformMakeScale(1.5, 1.5)));
                self->setAlpha(kHiddenAlpha);
            },
            [self](bool) { self->done(); });
    } else {
        setAlpha(0);
        done();
    }
    // The start is cleared right away, so a later hide finds none and goes straight to done().
    showStarted_.reset();
}

void PHProgressHUD::done() {
    isFinished_ = true;
    setAlpha(0);
    if (removeFromSuperViewOnHide()) removeFromSuperview();
    std::function<void()> completion;
    {
        // The block is moved out under the lock and cleared, so it runs at most once per setting.
        // It runs after the lock is released, so it can use the HUD's locked getters and setters.
        std::lock_guard lock(mutex_);
        completion = std::move(completionBlock_);
        completionBlock_ = nullptr;
    }
    if (completion) completion();
    // The delegate hears last, after removal and the completion block.
    if (auto delegate = this->delegate()) delegate->hudWasHidden(*this);
}

void PHProgressHUD::showAnimated(bool animated, std::function<void()> task, dispatch_queue_t queue,
                                 std::function<void()> completion) {
    // The task is marked running before show, so a grace timer will still show the HUD while the
    // task works.
    setTaskInProgress(true);
    setCompletionBlock(std::move(completion));
    if (!queue) queue = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    auto self = std::static_pointer_cast<PHProgressHUD>(shared_from_this());
    // The task runs on the given queue, or the default global queue when none is given; when it
    // returns, cleanUp on the main queue clears the flag and hides with the last animation flag.
    // The strong capture keeps the HUD alive until then.
    dispatch_async(queue, [self, task = std::move(task)] {
        if (task) task();
        dispatch_async(dispatch_get_main_queue(), [self] { self->cleanUp(); });
    });
    show(animated);
}

void PHProgressHUD::cleanUp() {
    setTaskInProgress(false);
    hide(useAnimation_);
}

// Subviews.

void PHProgressHUD::setupLabels() {
    auto makeLabel = [&](const std::shared_ptr<UIFont>& font, const std::string& text) {
        // Labels start with the HUD's bounds; layoutSubviews gives them their real frames.
        auto label = std::make_shared<UILabel>(bounds());
        label->setAdjustsFontSizeToFitWidth(false);
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setOpaque(false);
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextColor(UIColor::whiteColor());
        label->setFont(font);
        label->setText(text);
        addSubview(label);
        return label;
    };
    label_ = makeLabel(labelFont(), labelText());
    detailsLabel_ = makeLabel(detailsLabelFont(), detailsLabelText());
    // Zero lines lets the details text wrap over as many lines as layoutSubviews gives it height
    // for.
    detailsLabel_->setNumberOfLines(0);
}

void PHProgressHUD::updateIndicators() {
    const PHProgressHUDMode currentMode = mode();
    // Indicators that already have the wanted type are kept, so a running spinner or an existing
    // ring survives repeated updates.
    auto replaceIndicator = [&](std::shared_ptr<UIView> view) {
        if (indicator_) indicator_->removeFromSuperview();
        indicator_ = std::move(view);
        if (indicator_) addSubview(indicator_);
    };
    switch (currentMode) {
    case PHProgressHUDModeIndeterminate:
        if (!std::dynamic_pointer_cast<UIActivityIndicatorView>(indicator_)) {
            auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
            spinner->startAnimating();
            replaceIndicator(spinner);
        }
        break;
    case PHProgressHUDModeDeterminate:
    case PHProgressHUDModeAnnularDeterminate:
        if (!std::dynamic_pointer_cast<PHRoundProgressView>(indicator_))
            replaceIndicator(std::make_shared<PHRoundProgressView>());
        // Mode 1 keeps a ring that mode 3 made.
        if (currentMode == PHProgressHUDModeAnnularDeterminate)
            std::static_pointer_cast<PHRoundProgressView>(indicator_)->setAnnular(true);
        break;
    case PHProgressHUDModeDeterminateHorizontalBar:
        // A fresh bar replaces the indicator on every update, even an existing bar, and it starts
        // at progress 0 until the next progress change.
        replaceIndicator(std::make_shared<PHBarProgressView>());
        break;
    case PHProgressHUDModeCustomView: {
        auto custom = customView();
        // Setting the same custom view again leaves it in place; a null custom view just removes
        // the indicator.
        if (custom != indicator_) replaceIndicator(custom);
        break;
    }
    case PHProgressHUDModeText:
        // With no indicator, layoutSubviews counts its height as 0 and adds no padding for it.
        replaceIndicator(nullptr);
        break;
    }
}

void PHProgressHUD::propertyChanged(const std::string& keyPath) {
    // View updates happen on the main thread. From any other thread the update is posted there
    // through a weak pointer, so a HUD freed meanwhile is skipped.
    if (NSThread::isMainThread()) {
        updateUIForKeypath(keyPath);
        return;
    }
    std::weak_ptr<PHProgressHUD> weak = std::static_pointer_cast<PHProgressHUD>(shared_from_this());
    dispatch_async(dispatch_get_main_queue(), [weak, keyPath] {
        if (auto self = weak.lock()) self->updateUIForKeypath(keyPath);
    });
}

void PHProgressHUD::updateUIForKeypath(const std::string& keyPath) {
    if (keyPath == "mode" || keyPath == "customView") {
        updateIndicators();
    } else if (keyPath == "labelText") {
        label_->setText(labelText());
    } else if (keyPath == "labelFont") {
        label_->setFont(labelFont());
    } else if (keyPath == "detailsLabelText") {
        detailsLabel_->setText(detailsLabelText());
    } else if (keyPath == "detailsLabelFont") {
        detailsLabel_->setFont(detailsLabelFont());
    } else if (keyPath == "progress") {
        // Only an indicator that implements PHProgressIndicator takes the value; progress changes
        // no sizes, so it returns before asking for layout.
        if (auto indicator = std::dynamic_pointer_cast<PHProgressIndicator>(indicator_))
            indicator->setProgress(progress());
        return;
    }
    // Every other key can change a size, so layout runs again and the box is redrawn.
    setNeedsLayout();
    setNeedsDisplay();
}

// Layout and drawing.

void PHProgressHUD::layoutSubviews() {
    // The HUD fills its superview, then measures a column of indicator, label and details label,
    // with widths capped at maxWidth.
    if (auto parent = superview()) setFrame(parent->bounds());
    const CGRect b = bounds();
    const CGFloat margin = this->margin();
    // This leaves two margins on each side of the box: bounds 320 wide with margin 20 allow
    // content 240 wide.
    const CGFloat maxWidth = b.size.width - 4 * margin;
    CGSize total = CGSizeMake(0, 0);

    CGRect indicatorFrame = indicator_ ? indicator_->bounds() : CGRectZero;
    indicatorFrame.size.width = std::min(indicatorFrame.size.width, maxWidth);
    total.width = std::max(total.width, indicatorFrame.size.width);
    total.height += indicatorFrame.size.height;

    CGSize labelSize = label_->text().empty() ? CGSizeMake(0, 0) : sizeWithFont(label_->text(), label_->font());
    labelSize.width = std::min(labelSize.width, maxWidth);
    total.width = std::max(total.width, labelSize.width);
    total.height += labelSize.height;
    if (labelSize.height > 0 && indicatorFrame.size.height > 0) total.height += kPadding;

    // The details label gets the height left after the parts above, one padding and four margins.
    // For example, height 480, margin 20 and 61 already used leave 480 − 61 − 4 − 80 = 335.
    const CGFloat remainingHeight = b.size.height - total.height - kPadding - 4 * margin;
    const CGSize detailsSize =
        detailsLabel_->text().empty()
            ? CGSizeMake(0, 0)
            : sizeWithFont(detailsLabel_->text(), detailsLabel_->font(), CGSizeMake(maxWidth, remainingHeight),
                           detailsLabel_->lineBreakMode());
    total.width = std::max(total.width, detailsSize.width);
    total.height += detailsSize.height;
    if (detailsSize.height > 0 && (indicatorFrame.size.height > 0 || labelSize.height > 0)) total.height += kPadding;

    total.width += 2 * margin;
    total.height += 2 * margin;

    // The content column is centred vertically, starts one margin inside the box, and is shifted
    // by the same offsets drawRect applies to the box.
    CGFloat y = std::round((b.size.height - total.height) / 2) + margin + yOffset();
    const CGFloat x = xOffset();
    if (indicator_) {
        indicator_->setFrame(CGRectMake(std::round((b.size.width - indicatorFrame.size.width) / 2) + x, y,
                                        indicatorFrame.size.width, indicatorFrame.size.height));
    }
    y += indicatorFrame.size.height;
    if (labelSize.height > 0 && indicatorFrame.size.height > 0) y += kPadding;
    label_->setFrame(
        CGRectMake(std::round((b.size.width - labelSize.width) / 2) + x, y, labelSize.width, labelSize.height));
    y += labelSize.height;
    if (detailsSize.height > 0 && (indicatorFrame.size.height > 0 || labelSize.height > 0)) y += kPadding;
    detailsLabel_->setFrame(CGRectMake(std::round((b.size.width - detailsSize.width) / 2) + x, y, detailsSize.width,
                                       detailsSize.height));

    // Both sides take the larger one only where that still fits within the bounds less two
    // margins: 120 x 90 in 320 x 480 with margin 20 becomes 120 x 120.
    if (isSquare()) {
        const CGFloat side = std::max(total.width, total.height);
        if (side <= b.size.width - 2 * margin) total.width = side;
        if (side <= b.size.height - 2 * margin) total.height = side;
    }
    // minSize raises either side that falls short of it.
    const CGSize least = minSize();
    total = CGSizeMake(std::max(total.width, least.width), std::max(total.height, least.height));
    std::lock_guard lock(mutex_);
    // size_ is written under the same lock the size() getter takes; it has no setter, so this is
    // where the box size comes from.
    size_ = total;
}

void PHProgressHUD::drawRect(CGRect) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect b = bounds();
    context->saveGState();
    if (dimBackground()) {
        // The gradient runs from clear at the centre to 75% black at a radius equal to the shorter
        // side, and keeps drawing past that end so the corners are dark as well.
        auto gradient = CGGradient::createWithColors(
            {CGColor::createRGB(0, 0, 0, 0), CGColor::createRGB(0, 0, 0, 0.75)}, {0, 1});
        const CGPoint center = CGPointMake(b.size.width / 2, b.size.height / 2);
        const CGFloat radius = std::min(b.size.width, b.size.height);
        context->drawRadialGradient(*gradient, center, 0, center, radius, kCGGradientDrawsAfterEndLocation);
    }
    // An explicit colour wins; otherwise the box is black at opacity().
    if (auto boxColor = color())
        context->setFillColorWithColor(boxColor->CGColor());
    else
        context->setGrayFillColor(0, opacity());

    const CGSize boxSize = size();
    // The box uses the size from the last layout and is centred with the same rounding and offsets
    // as the content.
    const CGRect box = CGRectMake(std::round((b.size.width - boxSize.width) / 2) + xOffset(),
                                  std::round((b.size.height - boxSize.height) / 2) + yOffset(), boxSize.width,
                                  boxSize.height);
    const CGFloat r = kCornerRadius;
    context->beginPath();
    // The rounded rectangle is traced as four quarter arcs clockwise from the top edge, with the
    // straight sides formed by the lines joining them.
    context->moveToPoint(CGRectGetMinX(box) + r, CGRectGetMinY(box));
    context->addArc(CGRectGetMaxX(box) - r, CGRectGetMinY(box) + r, r, 3 * M_PI / 2, 0, false);
    context->addArc(CGRectGetMaxX(box) - r, CGRectGetMaxY(box) - r, r, 0, M_PI / 2, false);
    context->addArc(CGRectGetMinX(box) + r, CGRectGetMaxY(box) - r, r, M_PI / 2, M_PI, false);
    context->addArc(CGRectGetMinX(box) + r, CGRectGetMinY(box) + r, r, M_PI, 3 * M_PI / 2, false);
    context->closePath();
    context->fillPath();
    context->restoreGState();
}

// Orientation.

void PHProgressHUD::didMoveToSuperview() {
    // Only a HUD placed directly in a window rotates itself to the interface orientation; other
    // superviews get no transform here.
    if (std::dynamic_pointer_cast<UIWindow>(superview())) setTransformForCurrentOrientation(false);
}

void PHProgressHUD::deviceOrientationDidChange() {
    auto parent = superview();
    if (!parent) return;
    // In a window the HUD rotates, animated; under any other parent it only resizes to the
    // parent's bounds.
    if (std::dynamic_pointer_cast<UIWindow>(parent)) {
        setTransformForCurrentOrientation(true);
    } else {
        setBounds(parent->bounds());
        setNeedsDisplay();
    }
}

void PHProgressHUD::setTransformForCurrentOrientation(bool animated) {
    if (auto parent = superview()) {
        setBounds(parent->bounds());
        setNeedsDisplay();
    }
    const UIInterfaceOrientation orientation = UIApplication::sharedApplication()->statusBarOrientation();
    CGFloat angle = 0;
    // Landscape swaps the bounds to height x width, so the rotated HUD still covers the window:
    // 320 x 480 becomes 480 x 320.
    if (orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight) {
        angle = orientation == UIInterfaceOrientationLandscapeLeft ? M_PI / 2 : -M_PI / 2;
        const CGRect b = bounds();
        setBounds(CGRectMake(0, 0, b.size.height, b.size.width));
    } else if (orientation == UIInterfaceOrientationPortraitUpsideDown) {
        angle = M_PI;
    }
    // The rotation is kept so that zoom animations can scale on top of it.
    rotationTransform_ = CGAffineTransformMakeRotation(angle);
    if (animated) {
        const CGAffineTransform rotation = rotationTransform_;
        auto self = std::static_pointer_cast<PHProgressHUD>(shared_from_this());
        UIView::animateWithDuration(0.3, [self, rotation] { self->setTransform(rotation); });
    } else {
        setTransform(rotationTransform_);
    }
}

// Properties: guarded, and announced to the main thread's view updates.

#define PH_GETTER(type, name, member) \
    type PHProgressHUD::name() const { \
        std::lock_guard lock(mutex_); \
        return member; \
    }
// Plain setters only store under the lock; the new value takes effect when layout, drawing, show
// or hide next reads it.
#define PH_SETTER(type, name, member) \
    void PHProgressHUD::name(type value) { \
        std::lock_guard lock(mutex_); \
        member = std::move(value); \
    }
// The lock is released before propertyChanged, because on the main thread the view update runs at
// once and calls the locked getters again.
#define PH_OBSERVED_SETTER(type, name, member, key) \
    void PHProgressHUD::name(type value) { \
        { \
            std::lock_guard lock(mutex_); \
            member = std::move(value); \
        } \
        propertyChanged(key); \
    }

// Mode, custom view, texts, fonts and progress use observed setters because they change subviews.
// The rest are read when next needed: offsets, margin, square and minSize at layout, colour,
// opacity and dimming at draw, and times and animation type at show and hide.
PH_GETTER(PHProgressHUDMode, mode, mode_)
PH_OBSERVED_SETTER(PHProgressHUDMode, setMode, mode_, "mode")
PH_GETTER(std::shared_ptr<UIView>, customView, customView_)
PH_OBSERVED_SETTER(std::shared_ptr<UIView>, setCustomView, customView_, "customView")
PH_GETTER(std::string, labelText, labelText_)
PH_OBSERVED_SETTER(std::string, setLabelText, labelText_, "labelText")
PH_GETTER(std::string, detailsLabelText, detailsLabelText_)
PH_OBSERVED_SETTER(std::string, setDetailsLabelText, detailsLabelText_, "detailsLabelText")
PH_GETTER(std::shared_ptr<UIFont>, labelFont, labelFont_)
PH_OBSERVED_SETTER(std::shared_ptr<UIFont>, setLabelFont, labelFont_, "labelFont")
PH_GETTER(std::shared_ptr<UIFont>, detailsLabelFont, detailsLabelFont_)
PH_OBSERVED_SETTER(std::shared_ptr<UIFont>, setDetailsLabelFont, detailsLabelFont_, "detailsLabelFont")
PH_GETTER(float, progress, progress_)
PH_OBSERVED_SETTER(float, setProgress, progress_, "progress")
PH_GETTER(PHProgressHUDAnimation, animationType, animationType_)
PH_SETTER(PHProgressHUDAnimation, setAnimationType, animationType_)
PH_GETTER(float, opacity, opacity_)
PH_SETTER(float, setOpacity, opacity_)
PH_GETTER(std::shared_ptr<UIColor>, color, color_)
PH_SETTER(std::shared_ptr<UIColor>, setColor, color_)
PH_GETTER(float, xOffset, xOffset_)
PH_SETTER(float, setXOffset, xOffset_)
PH_GETTER(float, yOffset, yOffset_)
PH_SETTER(float, setYOffset, yOffset_)
PH_GETTER(float, margin, margin_)
PH_SETTER(float, setMargin, margin_)
PH_GETTER(float, graceTime, graceTime_)
PH_SETTER(float, setGraceTime, graceTime_)
PH_GETTER(float, minShowTime, minShowTime_)
PH_SETTER(float, setMinShowTime, minShowTime_)
PH_GETTER(bool, taskInProgress, taskInProgress_)
PH_SETTER(bool, setTaskInProgress, taskInProgress_)
PH_GETTER(bool, removeFromSuperViewOnHide, removeFromSuperViewOnHide_)
PH_SETTER(bool, setRemoveFromSuperViewOnHide, removeFromSuperViewOnHide_)
PH_GETTER(bool, dimBackground, dimBackground_)
PH_SETTER(bool, setDimBackground, dimBackground_)
PH_GETTER(bool, isSquare, square_)
PH_SETTER(bool, setSquare, square_)
PH_GETTER(CGSize, minSize, minSize_)
PH_SETTER(CGSize, setMinSize, minSize_)
PH_GETTER(CGSize, size, size_)
PH_GETTER(std::function<void()>, completionBlock, completionBlock_)
PH_SETTER(std::function<void()>, setCompletionBlock, completionBlock_)

std::shared_ptr<PHProgressHUDDelegate> PHProgressHUD::delegate() const {
    // The delegate is held weakly; once freed it reads as null, and done() then tells no one.
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void PHProgressHUD::setDelegate(const std::shared_ptr<PHProgressHUDDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}
