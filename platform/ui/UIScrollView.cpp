/*
 * Moves the view's bounds origin, which is the content offset, in response to a pan, to animated
 * scrolls and to the glide after a release. The Pan subclass reports finger down and up to
 * beginTracking and endTracking, and sends each recognizer state to panned. While dragging, panned
 * sets a rubber-banded offset. On release, restingOffset picks a target, and startMotion reaches
 * it through a repeating timer that calls stepMotion until stopMotion. Offset changes made here
 * pass through applyOffset, which moves the indicator bars and notifies the subclass hook and the
 * delegate. A file-wide counter is raised and lowered with each Motion's life.
 */
#include "platform/ui/UIScrollView.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NSTimer.h"
#include "platform/graphics/CAMediaTimingFunction.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/UIPanGestureRecognizer.h"
#include "platform/ui/UIWindow.h"

namespace {

// stepMotion works from elapsed clock time, not from a tick count, so a late or missed tick does
// not slow the motion down.
constexpr double kFrameInterval = 1.0 / 60;
// Every Motion gets this duration, but only animations read it.
constexpr double kAnimationDuration = 0.3;
// Deceleration stops once the content is this close to where it comes to rest.
constexpr double kRestDistance = 0.5;
// A release faster than this (points per millisecond) turns the page.
constexpr double kPageFlickVelocity = 0.3;
constexpr CGFloat kIndicatorThickness = 3;
constexpr CGFloat kIndicatorInset = 2;
constexpr double kIndicatorLinger = 0.5;

// Raised when startMotion creates a Motion, and lowered by stopMotion or by the destructor when
// one is live. It therefore equals the number of scroll views that hold a motion_.
long runningMotions = 0;

// The decay constant (seconds) of a deceleration at `rate` per millisecond.
double decayTime(double rate) {
    // The clamp keeps log(1/rate) positive and finite, since a rate of 1 would divide by zero. For
    // example, 0.998 gives 1/(1000 × 0.002002) ≈ 0.4995 s, and 0.99 gives ≈ 0.0995 s.
    rate = std::clamp(rate, 0.5, 0.9999);
    return 1.0 / (1000.0 * std::log(1.0 / rate));
}

}  // namespace

// The scroll view's own pan: it also tells the scroll view when fingers land
// and lift, which a plain pan does not report until it recognizes.
class UIScrollView::Pan final : public UIPanGestureRecognizer {
public:
    // The target sends every state change the recognizer reports to panned, which works out what
    // each state means.
    explicit Pan(UIScrollView* owner) : owner_(owner) {
        setCancelsTouchesInView(true);
        addTarget(nullptr, "handlePan", [this](const std::shared_ptr<NSObject>&, UIEvent*) {
            if (owner_) owner_->panned(*this);
        });
    }
    // Called from the scroll view's destructor, so the recognizer never calls into a view that is
    // gone.
    void detach() { owner_ = nullptr; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override {
        // A disabled scroll view never starts tracking, so a touch on it leaves any running motion
        // alone.
        if (owner_ && owner_->scrollEnabled_) owner_->beginTracking();
        UIPanGestureRecognizer::touchesBegan(touches, event);
    }
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override {
        // While the pan is still Possible and the subclass refuses panning, moves are swallowed
        // and the pan cannot recognize. Once it has begun, moves pass through.
        if (owner_ && state() == UIGestureRecognizerStatePossible && !owner_->allowsPanning()) return;
        UIPanGestureRecognizer::touchesMoved(touches, event);
    }
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override {
        UIPanGestureRecognizer::touchesEnded(touches, event);
        // endTracking returns early once tracking has ended, so this call, the cancel path and
        // reset can all reach it without harm.
        if (owner_ && trackedTouches().size() <= touches.size()) owner_->endTracking();
    }
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override {
        UIPanGestureRecognizer::touchesCancelled(touches, event);
        if (owner_ && trackedTouches().size() <= touches.size()) owner_->endTracking();
    }
    // A pan that failed early hears no more touches; its gesture still ends here.
    void reset() override {
        UIPanGestureRecognizer::reset();
        if (owner_) owner_->endTracking();
    }

private:
    UIScrollView* owner_;
};

// A single animated scroll or deceleration in flight. from, to and start are fixed when it begins,
// and its repeating timer drives stepMotion until stopMotion clears motion_.
struct UIScrollView::Motion {
    MotionKind kind;
    CGPoint from;
    CGPoint to;
    double start;
    double duration;  // animations; decelerations end when close enough
    double decay;     // decelerations
    std::shared_ptr<NSTimer> timer;
};

UIScrollView::UIScrollView() : UIScrollView(CGRectZero) {}

UIScrollView::UIScrollView(CGRect frame) : UIView(frame) { commonInit(); }

// Clipping to bounds hides everything outside the window that the offset selects. The pan gets a
// raw owner pointer, which the destructor detaches. The bars are made here but join the view only
// in showIndicators.
void UIScrollView::commonInit() {
    setClipsToBounds(true);
    pan_ = std::make_shared<Pan>(this);
    addGestureRecognizer(pan_);
    // Each bar is translucent black with rounded ends, at half the thickness. It starts invisible
    // and takes no touches, so it never intercepts a drag.
    const auto bar = [] {
        auto view = std::make_shared<UIView>();
        view->setBackgroundColor(UIColor::colorWithWhite(0, 0.45));
        view->layer()->setCornerRadius(kIndicatorThickness / 2);
        view->setAlpha(0);
        view->setUserInteractionEnabled(false);
        return view;
    };
    horizontalIndicator_ = bar();
    verticalIndicator_ = bar();
}

// The timer and the counter are handled here directly rather than through stopMotion. stopMotion
// takes a shared pointer to the view and calls the delegate.
UIScrollView::~UIScrollView() {
    static_cast<Pan*>(pan_.get())->detach();
    if (motion_) {
        motion_->timer->invalidate();
        --runningMotions;
    }
    if (indicatorTimer_) indicatorTimer_->invalidate();
}

long UIScrollView::runningMotionCount() { return runningMotions; }

// Geometry.

void UIScrollView::setContentSize(CGSize size) {
    // An unchanged size skips a needless layout pass.
    if (size == contentSize_) return;
    contentSize_ = size;
    setNeedsLayout();
}

void UIScrollView::setContentInset(UIEdgeInsets insets) {
    contentInset_ = insets;
    setNeedsLayout();
}

// Insets let the content scroll past its edge. A top inset of 20 allows an offset y of -20.
CGPoint UIScrollView::minimumOffset() const { return CGPointMake(-contentInset_.left, -contentInset_.top); }

// The max with least keeps the maximum from ever falling below the minimum, which std::clamp
// needs. For example, content 1000 tall in a view 400 tall gives 600, while content 300 tall gives
// -100, which is raised to 0.
CGPoint UIScrollView::maximumOffset() const {
    const CGSize size = bounds().size;
    const CGPoint least = minimumOffset();
    return CGPointMake(std::max(least.x, contentSize_.width + contentInset_.right - size.width),
                       std::max(least.y, contentSize_.height + contentInset_.bottom - size.height));
}

CGPoint UIScrollView::clampedOffset(CGPoint offset) const {
    const CGPoint least = minimumOffset();
    const CGPoint most = maximumOffset();
    return CGPointMake(std::clamp(offset.x, least.x, most.x), std::clamp(offset.y, least.y, most.y));
}

// Either axis can be forced scrollable. panned zeroes any axis that is not scrollable, both in the
// drag and in the release velocity.
bool UIScrollView::canScrollHorizontally() const {
    return alwaysBounceHorizontal_ || maximumOffset().x > minimumOffset().x;
}

bool UIScrollView::canScrollVertically() const {
    return alwaysBounceVertical_ || maximumOffset().y > minimumOffset().y;
}

// Past an edge a drag moves the content half as far: it resists, then springs back.
CGPoint UIScrollView::rubberBanded(CGPoint offset) const {
    // For example, with a maximum y of 600, a drag to 640 clamps to 600 and then adds half of the
    // 40 overshoot, giving 620.
    const CGPoint clamped = clampedOffset(offset);
    if (!bounces_) return clamped;
    return CGPointMake(clamped.x + (offset.x - clamped.x) * 0.5, clamped.y + (offset.y - clamped.y) * 0.5);
}

void UIScrollView::setContentOffset(CGPoint offset) {
    // An explicit offset stops any motion without its end callback, then jumps there unclamped.
    if (motion_) stopMotion(false);
    applyOffset(offset);
}

// An unchanged offset returns early, so the delegate hears scrollViewDidScroll only for real
// moves. The offset is not clamped here; callers decide the limits.
void UIScrollView::applyOffset(CGPoint offset) {
    CGRect b = bounds();
    if (b.origin == offset) return;
    b.origin = offset;
    setBounds(b);
    setNeedsLayout();
    placeIndicators();
    contentOffsetDidChange();
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

// The target is not clamped. When it equals the current offset, startMotion still delivers the
// end-of-animation callback.
void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    startMotion(MotionKind::Animation, offset);
}

// For example, if the visible area has y 0 and height 400, a rect at y 500 with height 50 needs
// offset y 150. For a rect taller than the view, the origin test runs second and wins, so its top
// edge is shown.
void UIScrollView::scrollRectToVisible(CGRect rect, bool animated) {
    const CGRect visible = bounds();
    CGPoint offset = visible.origin;
    if (CGRectGetMaxX(rect) > CGRectGetMaxX(visible)) offset.x = CGRectGetMaxX(rect) - visible.size.width;
    if (rect.origin.x < offset.x) offset.x = rect.origin.x;
    if (CGRectGetMaxY(rect) > CGRectGetMaxY(visible)) offset.y = CGRectGetMaxY(rect) - visible.size.height;
    if (rect.origin.y < offset.y) offset.y = rect.origin.y;
    setContentOffset(clampedOffset(offset), animated);
}

void UIScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    // Disabling the pan stops new drags. touchesBegan also checks scrollEnabled_, so tracking does
    // not start either.
    pan_->setEnabled(enabled);
}

// Dragging.

void UIScrollView::beginTracking() {
    // A finger catching moving content stops it where it is.
    if (motion_) stopMotion(false);
    tracking_ = true;
    trackingDidChange();
}

void UIScrollView::endTracking() {
    if (!tracking_) return;
    tracking_ = false;
    trackingDidChange();
}

void UIScrollView::panned(UIPanGestureRecognizer& pan) {
    auto self = sharedFromThis<UIScrollView>();  // delegates may drop the view
    switch (pan.state()) {
        case UIGestureRecognizerStateBegan: {
            // The pan may recognize only after the finger has already moved. Taking the current
            // offset and zeroing the translation here makes the drag start without a jump.
            dragStartOffset_ = contentOffset();
            pan.setTranslation(CGPointZero, this);
            dragging_ = true;
            showIndicators();
            if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
            break;
        }
        case UIGestureRecognizerStateChanged: {
            // The content follows the finger: it moves against the translation.
            const CGPoint t = pan.translationInView(this);
            // For example, from offset y 100, a finger moved 30 down (t.y = 30) gives y 70.
            CGPoint offset = dragStartOffset_;
            if (canScrollHorizontally()) offset.x -= t.x;
            if (canScrollVertically()) offset.y -= t.y;
            applyOffset(rubberBanded(offset));
            break;
        }
        case UIGestureRecognizerStateEnded:
        case UIGestureRecognizerStateCancelled: {
            // A cancelled pan gets zero velocity, so the content only settles onto a page or
            // springs back inside its bounds.
            const CGPoint v = pan.state() == UIGestureRecognizerStateEnded ? pan.velocityInView(this) : CGPointZero;
            // The content's velocity, in points per millisecond.
            CGPoint velocity = CGPointMake(canScrollHorizontally() ? -v.x / 1000 : 0,
                                           canScrollVertically() ? -v.y / 1000 : 0);
            // The delegate may rewrite target in scrollViewWillEndDragging, and the decision below
            // uses the rewritten value.
            CGPoint target = restingOffset(velocity);
            if (auto d = delegate()) d->scrollViewWillEndDragging(*this, velocity, &target);
            dragging_ = false;
            // Even at zero velocity a rubber-banded offset differs from its clamped target, so a
            // release past an edge decelerates back into bounds.
            const bool willDecelerate = target != contentOffset();
            if (auto d = delegate()) d->scrollViewDidEndDragging(*this, willDecelerate);
            if (willDecelerate) {
                // Set before startMotion because stopMotion reads it to decide whether
                // scrollViewDidEndDecelerating is due.
                decelerating_ = true;
                if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
                startMotion(MotionKind::Deceleration, target);
            } else {
                hideIndicatorsSoon();
            }
            break;
        }
        default: break;
    }
}

// Where content released at `velocity` comes to rest: the end of its natural
// deceleration, held inside the content; with paging, the page it was
// flicked to, or else the nearest one.
CGPoint UIScrollView::restingOffset(CGPoint velocity) const {
    const CGPoint now = contentOffset();
    if (pagingEnabled_) {
        const CGSize page = bounds().size;
        const auto snap = [](double position, double pageSize, double speed, double least, double most) {
            // A page of zero size leaves the position as it is, which avoids a division by zero.
            if (pageSize <= 0) return position;
            const double pageIndex = position / pageSize;
            double target;
            // For example, with a page width of 320 and a position of 400, the index is 1.25. A
            // speed of 0.5 gives ceil, page 2 (640). A speed of -0.5 gives floor, page 1 (320). A
            // slower release rounds to page 1. The 1e-6 keeps an exactly aligned index from moving
            // a page.
            if (speed > kPageFlickVelocity) target = std::ceil(pageIndex - 1e-6);
            else if (speed < -kPageFlickVelocity) target = std::floor(pageIndex + 1e-6);
            else target = std::round(pageIndex);
            // The last page begins at or before the maximum offset, and is never below 0. For
            // example, a maximum of 700 with pages of 320 gives page 2 at 640.
            const double lastPage = std::floor((most + 1e-6) / pageSize);
            target = std::clamp(target, std::ceil(least / pageSize - 1e-6), std::max(0.0, lastPage));
            // The final clamp keeps the result inside the offsets, even when the page bounds alone
            // would not.
            return std::clamp(target * pageSize, least, most);
        };
        const CGPoint least = minimumOffset();
        const CGPoint most = maximumOffset();
        return CGPointMake(snap(now.x, page.width, velocity.x, least.x, most.x),
                           snap(now.y, page.height, velocity.y, least.y, most.y));
    }
    // Exponential decay travels velocity × decay time in all.
    const double travel = decayTime(decelerationRate_) * 1000;
    // Clamped, so a fling stops at the edge with no overshoot.
    return clampedOffset(CGPointMake(now.x + velocity.x * travel, now.y + velocity.y * travel));
}

// Motion on the clock.

void UIScrollView::startMotion(MotionKind kind, CGPoint target) {
    // A motion already running is dropped without its end callback.
    if (motion_) stopMotion(false);
    const CGPoint from = contentOffset();
    // A deceleration to the current offset simply returns. The animation's callback is posted
    // rather than called, so it arrives after the caller returns, and the weak pointer drops it if
    // the view is gone by then.
    if (from == target) {
        if (kind == MotionKind::Animation) {
            // Nothing to move; the animation still ends, as callers wait for it.
            auto weak = std::weak_ptr<UIScrollView>(sharedFromThis<UIScrollView>());
            dispatch_async(dispatch_get_main_queue(), [weak] {
                if (auto self = weak.lock())
                    if (auto d = self->delegate()) d->scrollViewDidEndScrollingAnimation(*self);
            });
        }
        return;
    }
    motion_ = std::make_unique<Motion>();
    motion_->kind = kind;
    motion_->from = from;
    motion_->to = target;
    motion_->start = MonotonicClock::now();
    motion_->duration = kAnimationDuration;
    // Both fields are set for every kind. Paging always settles with the fast rate (decay ≈ 0.0995
    // s), whatever decelerationRate_ is.
    motion_->decay = decayTime(pagingEnabled_ ? UIScrollViewDecelerationRateFast : decelerationRate_);
    ++runningMotions;
    auto weak = std::weak_ptr<UIScrollView>(sharedFromThis<UIScrollView>());
    // The repeating timer holds only a weak pointer, so it never keeps the view alive. If the view
    // is gone, the timer invalidates itself.
    motion_->timer = NSTimer::scheduledTimerWithTimeInterval(kFrameInterval, true, [weak](const std::shared_ptr<NSTimer>& timer) {
        auto self = weak.lock();
        if (!self) {
            timer->invalidate();
            return;
        }
        self->stepMotion();
    });
    // This also cancels any fade that is pending from an earlier stop.
    showIndicators();
}

void UIScrollView::stepMotion() {
    if (!motion_) return;
    const double elapsed = MonotonicClock::now() - motion_->start;
    const CGPoint from = motion_->from;
    const CGPoint to = motion_->to;
    double fraction;
    if (motion_->kind == MotionKind::Animation) {
        // The elapsed time is normalized to 0 to 1 for the ease curve. At or past the duration,
        // the fraction is forced to exactly 1 so the motion lands on its target.
        fraction = CAMediaTimingFunction::easeInEaseOut().valueAt(std::min(1.0, elapsed / motion_->duration));
        if (elapsed >= motion_->duration) fraction = 1;
    } else {
        // Exponential approach. For example, 749 points with τ 0.4995 s stops once 749·e^(-t/τ) <
        // 0.5, which is at about t ≈ 3.65 s.
        fraction = 1 - std::exp(-elapsed / motion_->decay);
        const double remaining = (1 - fraction) * std::hypot(to.x - from.x, to.y - from.y);
        if (remaining < kRestDistance) fraction = 1;
    }
    applyOffset(fraction >= 1 ? to
                              : CGPointMake(from.x + (to.x - from.x) * fraction, from.y + (to.y - from.y) * fraction));
    // The final offset is applied before stopMotion, so the delegate hears the last
    // scrollViewDidScroll before the end callback.
    if (fraction >= 1) stopMotion(true);
}

void UIScrollView::stopMotion(bool finished) {
    if (!motion_) return;
    // Keeps the view alive through the delegate callbacks below.
    auto self = sharedFromThis<UIScrollView>();
    const MotionKind kind = motion_->kind;
    motion_->timer->invalidate();
    // motion_ is cleared before any callback, so a delegate that starts a new motion from its
    // callback is not undone here.
    motion_.reset();
    --runningMotions;
    const bool wasDecelerating = decelerating_;
    decelerating_ = false;
    // The fade is scheduled even when a touch interrupts. Its callback skips the fade while
    // dragging or moving, and the next showIndicators cancels it.
    hideIndicatorsSoon();
    if (!finished) return;
    // A deceleration ends with its callback only if panned marked it as decelerating. Stops with
    // finished false, such as a touch, a new offset or a new motion, send no callback at all.
    if (kind == MotionKind::Deceleration && wasDecelerating) {
        if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
    } else if (kind == MotionKind::Animation) {
        if (auto d = delegate()) d->scrollViewDidEndScrollingAnimation(*this);
    }
}

// Scroll to top.

bool UIScrollView::scrollToTopInWindow(const std::shared_ptr<UIWindow>& window) {
    if (!window) return false;
    std::vector<std::shared_ptr<UIScrollView>> found;
    std::function<void(const std::shared_ptr<UIView>&)> visit = [&](const std::shared_ptr<UIView>& view) {
        // A hidden or nearly transparent view is skipped together with its whole subtree. Nested
        // scroll views that both qualify are both counted, which makes the call fail.
        if (view->isHidden() || view->alpha() < 0.01) return;
        if (auto scroll = std::dynamic_pointer_cast<UIScrollView>(view); scroll && scroll->scrollsToTop())
            found.push_back(scroll);
        for (const auto& subview : view->subviews()) visit(subview);
    };
    visit(window);
    // With more than one candidate nobody can tell which was meant.
    if (found.size() != 1) return false;
    auto scroll = found.front();
    if (auto d = scroll->delegate(); d && !d->scrollViewShouldScrollToTop(*scroll)) return false;
    // Keeps x, and moves y to the top including the inset.
    scroll->setContentOffset(CGPointMake(scroll->contentOffset().x, scroll->minimumOffset().y), true);
    // Sent as soon as the animation starts, not when it ends.
    if (auto d = scroll->delegate()) d->scrollViewDidScrollToTop(*scroll);
    return true;
}

// The pan was added before the view was shared; now it can name its view.
void UIScrollView::willMoveToWindow(const std::shared_ptr<UIWindow>& newWindow) {
    UIView::willMoveToWindow(newWindow);
    // The pan is given the view only once, the first time the view moves toward a window.
    if (!pan_->view()) pan_->setView(sharedFromThis<UIView>());
}

// Indicators.

void UIScrollView::didAddSubview(const std::shared_ptr<UIView>& subview) {
    UIView::didAddSubview(subview);
    // Content added later goes below the indicators.
    if (subview == horizontalIndicator_ || subview == verticalIndicator_) return;
    // Each bar is raised only when it is already a subview. Bars not yet added are placed later by
    // showIndicators.
    if (horizontalIndicator_->superview().get() == this) bringSubviewToFront(horizontalIndicator_);
    if (verticalIndicator_->superview().get() == this) bringSubviewToFront(verticalIndicator_);
}

void UIScrollView::layoutSubviews() {
    UIView::layoutSubviews();
    placeIndicators();
}

void UIScrollView::placeIndicators() {
    // Only the horizontal bar is checked, because showIndicators adds the two bars together.
    if (horizontalIndicator_->superview().get() != this) return;
    const CGRect b = bounds();
    // The content is treated as at least the size of the view, so a short content gives a
    // full-length bar instead of an inflated ratio.
    const CGSize content = CGSizeMake(std::max(contentSize_.width, b.size.width), std::max(contentSize_.height, b.size.height));
    // The track leaves room at the corner for the other bar. For example, a width of 320 with
    // content 960 gives track 313 and bar max(6, 104.3). At offset 320 of a maximum of 640, x =
    // 320 + 2 + 208.7 × 0.5 ≈ 426.3.
    const CGFloat trackWidth = b.size.width - 2 * kIndicatorInset - kIndicatorThickness;
    const CGFloat width = std::max(kIndicatorThickness * 2, trackWidth * b.size.width / content.width);
    // The frames are in bounds coordinates, so adding the origin keeps the bar fixed on screen
    // while the content moves.
    const CGFloat x = b.origin.x + kIndicatorInset +
                      (content.width > b.size.width ? (trackWidth - width) * std::clamp(b.origin.x / (content.width - b.size.width), 0.0, 1.0) : 0);
    horizontalIndicator_->setFrame(CGRectMake(x, CGRectGetMaxY(b) - kIndicatorThickness - kIndicatorInset, width, kIndicatorThickness));
    const CGFloat trackHeight = b.size.height - 2 * kIndicatorInset - kIndicatorThickness;
    const CGFloat height = std::max(kIndicatorThickness * 2, trackHeight * b.size.height / content.height);
    const CGFloat y = b.origin.y + kIndicatorInset +
                      (content.height > b.size.height ? (trackHeight - height) * std::clamp(b.origin.y / (content.height - b.size.height), 0.0, 1.0) : 0);
    // The vertical bar uses the same arithmetic along the right edge.
    verticalIndicator_->setFrame(CGRectMake(CGRectGetMaxX(b) - kIndicatorThickness - kIndicatorInset, y, kIndicatorThickness, height));
}

void UIScrollView::showIndicators() {
    // Showing cancels any pending fade, so bars do not vanish during a drag that began soon after
    // a stop.
    if (indicatorTimer_) {
        indicatorTimer_->invalidate();
        indicatorTimer_.reset();
    }
    const bool horizontal = showsHorizontalIndicator_ && contentSize_.width > bounds().size.width;
    const bool vertical = showsVerticalIndicator_ && contentSize_.height > bounds().size.height;
    // Both bars come together, so that placeIndicators can count on them.
    if (horizontal || vertical) {
        if (horizontalIndicator_->superview().get() != this) addSubview(horizontalIndicator_);
        if (verticalIndicator_->superview().get() != this) addSubview(verticalIndicator_);
    }
    placeIndicators();
    // A bar whose axis does not overflow, or whose display is turned off, stays a subview but at
    // alpha 0.
    horizontalIndicator_->setAlpha(horizontal ? 1 : 0);
    verticalIndicator_->setAlpha(vertical ? 1 : 0);
}

void UIScrollView::hideIndicatorsSoon() {
    // A new call replaces any pending fade rather than adding a second one.
    if (indicatorTimer_) indicatorTimer_->invalidate();
    auto weak = std::weak_ptr<UIScrollView>(sharedFromThis<UIScrollView>());
    indicatorTimer_ = NSTimer::scheduledTimerWithTimeInterval(kIndicatorLinger, false, [weak](const std::shared_ptr<NSTimer>&) {
        auto self = weak.lock();
        // The fade is skipped while dragging or moving; the next stop schedules another.
        if (!self || self->dragging_ || self->motion_) return;
        self->indicatorTimer_.reset();
        // Fades both bars over 0.2 s, after the 0.5 s linger.
        UIView::animateWithDuration(0.2, [self] {
            self->horizontalIndicator_->setAlpha(0);
            self->verticalIndicator_->setAlpha(0);
        });
    });
}

void UIScrollView::flashScrollIndicators() {
    // Shows the bars now and fades them after the linger, even with no motion.
    showIndicators();
    hideIndicatorsSoon();
}
