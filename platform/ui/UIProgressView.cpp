/*
 * Draws a horizontal progress bar. setProgress clamps and stores the target value, and can stamp
 * the clock so the bar animates from the value currently shown. drawRect fills the track, then a
 * left-aligned fill whose width comes from displayedProgress. Images, when set, replace the tint
 * colours for the track and the fill.
 */
#include "platform/ui/UIProgressView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/MonotonicClock.h"
#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

namespace {

constexpr CGFloat kHeight = 9;
constexpr double kAnimationDuration = 0.25;

}  // namespace

UIProgressView::UIProgressView(UIProgressViewStyle style)
    : UIView(CGRectMake(0, 0, 150, kHeight)), style_(style) {
    setOpaque(false);
    setUserInteractionEnabled(false);
}

UIProgressView::UIProgressView(CGRect frame) : UIView(frame) {
    setOpaque(false);
    setUserInteractionEnabled(false);
}

UIProgressView::~UIProgressView() = default;

void UIProgressView::setProgressViewStyle(UIProgressViewStyle style) {
    style_ = style;
    setNeedsDisplay();
}

void UIProgressView::setProgress(float progress) { setProgress(progress, false); }

void UIProgressView::setProgress(float progress, bool animated) {
    // NaN is mapped to 0 because std::clamp returns NaN unchanged, since every comparison with it
    // is false.
    progress = std::isnan(progress) ? 0 : std::clamp(progress, 0.0f, 1.0f);
    if (animated) {
        // Starting from the displayed value lets a new animation begin where a running one has got
        // to, with no jump.
        animationFrom_ = displayedProgress();
        animationStart_ = MonotonicClock::now();
    } else {
        // -1 marks no animation, and displayedProgress then returns the target directly.
        animationStart_ = -1;
    }
    progress_ = progress;
    setNeedsDisplay();
}

float UIProgressView::displayedProgress() const {
    if (animationStart_ < 0) return progress_;
    const double t = (MonotonicClock::now() - animationStart_) / kAnimationDuration;
    if (t >= 1) return progress_;
    // Linear blend: going from 0.2 to 0.6, 0.125 s after the start t = 0.5 and the bar shows 0.4.
    return float(animationFrom_ + (progress_ - animationFrom_) * t);
}

void UIProgressView::setProgressTintColor(const std::shared_ptr<UIColor>& color) {
    progressTintColor_ = color;
    setNeedsDisplay();
}

void UIProgressView::setTrackTintColor(const std::shared_ptr<UIColor>& color) {
    trackTintColor_ = color;
    setNeedsDisplay();
}

void UIProgressView::setProgressImage(const std::shared_ptr<UIImage>& image) {
    progressImage_ = image;
    setNeedsDisplay();
}

void UIProgressView::setTrackImage(const std::shared_ptr<UIImage>& image) {
    trackImage_ = image;
    setNeedsDisplay();
}

void UIProgressView::drawRect(CGRect) {
    if (!UIGraphicsGetCurrentContext()) return;
    const CGRect b = bounds();
    const CGFloat radius = style_ == UIProgressViewStyleBar ? 0 : b.size.height / 2;
    if (trackImage_) {
        trackImage_->drawInRect(b);
    } else {
        (trackTintColor_ ? trackTintColor_ : UIColor::colorWithWhite(style_ == UIProgressViewStyleBar ? 0.75 : 0.9, 1))
            ->setFill();
        UIBezierPath::bezierPathWithRoundedRect(b, radius)->fill();
    }
    // Rounded to whole points: 150 points at 0.333 gives 49.95, drawn as 50. A result of zero
    // skips the fill.
    const CGFloat filled = std::round(b.size.width * displayedProgress());
    if (filled <= 0) return;
    const CGRect fill = CGRectMake(b.origin.x, b.origin.y, filled, b.size.height);
    if (progressImage_) {
        progressImage_->drawInRect(fill);
        return;
    }
    (progressTintColor_ ? progressTintColor_ : UIColor::colorWithRed(0.16, 0.45, 0.87, 1))->setFill();
    // The corner radius never exceeds half the fill's width: in the default style, 9 high with
    // radius 4.5, a 3-point fill gets radius 1.5.
    UIBezierPath::bezierPathWithRoundedRect(fill, std::min(radius, filled / 2))->fill();
}

CGSize UIProgressView::sizeThatFits(CGSize size) const {
    return CGSizeMake(size.width > 0 ? size.width : bounds().size.width, kHeight);
}
