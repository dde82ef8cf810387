#pragma once
// UIScrollView: shows a window onto content larger than itself. The content
// offset is the origin of the view's bounds; the content size and insets
// bound how far it may move. A pan recognizer on the view drags the content;
// released with speed it decelerates on the main run loop's clock (so a
// test's virtual clock drives it) and, with paging, comes to rest on a
// multiple of the view's size. Out of bounds it rubber-bands while dragged
// when `bounces` is on and springs back on release.
//
// The delegate hears the motion in the order UIScrollViewDelegate.h gives.
// setContentOffset(animated) moves over 0.3 s and ends with
// scrollViewDidEndScrollingAnimation; a touch on the content stops any motion
// at once (without its end callback), as a finger catching it would.
//
// Scroll indicators are two thin bars that show while the content moves (and
// on flashScrollIndicators) and fade out after; they stay above the content.
// While a scroll view moves on its own, runningMotionCount() counts it, so a
// host waiting for the interface to go idle waits for it too.
//
// Main thread only; made with std::make_shared. The delegate is held weakly.

#include <memory>

#include "platform/graphics/UIEdgeInsets.h"
#include "platform/ui/UIScrollViewDelegate.h"
#include "platform/ui/UIView.h"

class NSTimer;
class UIPanGestureRecognizer;
class UIWindow;

class UIScrollView : public UIView {
public:
    // Points per millisecond kept after each millisecond of deceleration.
    static constexpr CGFloat UIScrollViewDecelerationRateNormal = 0.998;
    static constexpr CGFloat UIScrollViewDecelerationRateFast = 0.99;

    UIScrollView();
    explicit UIScrollView(CGRect frame);
    ~UIScrollView() override;

    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset);
    void setContentOffset(CGPoint offset, bool animated);
    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size);
    UIEdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(UIEdgeInsets insets);
    // Scrolls the least so that `rect` (content coordinates) is in view.
    void scrollRectToVisible(CGRect rect, bool animated);

    std::shared_ptr<UIScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIScrollViewDelegate>& delegate) { delegate_ = delegate; }

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool value) { alwaysBounceVertical_ = value; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool value) { alwaysBounceHorizontal_ = value; }
    CGFloat decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(CGFloat rate) { decelerationRate_ = rate; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool value) { scrollsToTop_ = value; }

    bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontalIndicator_ = shows; }
    bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVerticalIndicator_ = shows; }
    // Shows the indicators briefly, to hint that there is more to see.
    void flashScrollIndicators();

    // A finger is on the content / the content follows a drag / it moves on after one.
    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    const std::shared_ptr<UIPanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

    // What a tap on the status bar does: the one visible scroll view of the
    // window with scrollsToTop on (when its delegate agrees) scrolls, animated,
    // to the top. False when no single scroll view qualified.
    static bool scrollToTopInWindow(const std::shared_ptr<UIWindow>& window);

    // Scroll views moving on their own (decelerating or animating) now.
    static long runningMotionCount();

    void layoutSubviews() override;
    void didAddSubview(const std::shared_ptr<UIView>& subview) override;
    void willMoveToWindow(const std::shared_ptr<UIWindow>& newWindow) override;

protected:
    // Called after every change of the content offset, before the delegate
    // hears scrollViewDidScroll; subclasses bring in newly visible content.
    virtual void contentOffsetDidChange() {}
    // The touches on the content began (tracking) or ended.
    virtual void trackingDidChange() {}
    // Whether a finger moving on the content may start a drag now.
    virtual bool allowsPanning() const { return scrollEnabled_; }

private:
    class Pan;
    struct Motion;
    enum class MotionKind { Deceleration, Animation };

    void commonInit();
    void panned(UIPanGestureRecognizer& pan);
    void beginTracking();
    void endTracking();
    void applyOffset(CGPoint offset);
    CGPoint minimumOffset() const;
    CGPoint maximumOffset() const;
    CGPoint clampedOffset(CGPoint offset) const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    CGPoint rubberBanded(CGPoint offset) const;
    CGPoint restingOffset(CGPoint velocity) const;
    void startMotion(MotionKind kind, CGPoint target);
    void stepMotion();
    void stopMotion(bool finished);
    void showIndicators();
    void hideIndicatorsSoon();
    void placeIndicators();

    std::weak_ptr<UIScrollViewDelegate> delegate_;
    std::shared_ptr<UIPanGestureRecognizer> pan_;
    std::shared_ptr<UIView> horizontalIndicator_;
    std::shared_ptr<UIView> verticalIndicator_;
    std::unique_ptr<Motion> motion_;
    std::shared_ptr<NSTimer> indicatorTimer_;
    CGSize contentSize_;
    UIEdgeInsets contentInset_;
    CGPoint dragStartOffset_;
    CGFloat decelerationRate_ = UIScrollViewDecelerationRateNormal;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool scrollsToTop_ = true;
    bool showsHorizontalIndicator_ = true;
    bool showsVerticalIndicator_ = true;
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
};

using UIScrollViewPtr = std::shared_ptr<UIScrollView>;
