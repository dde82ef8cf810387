/*
 * Draws a twelve-spoke spinner whose brightest spoke is chosen from elapsed time since
 * startAnimating, so each redraw shows the current position. Starting and stopping toggle the
 * animating flag and visibility, and hidesWhenStopped decides whether a stopped spinner stays on
 * screen. The colour comes from an explicit setting or falls back to the style.
 */
#include "platform/ui/UIActivityIndicatorView.h"

#include <cmath>

#include "platform/foundation/MonotonicClock.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"

namespace {

constexpr int kSpokes = 12;

// Large white is 37 points square; white and grey are 20.
CGFloat sideFor(UIActivityIndicatorViewStyle style) { return style == UIActivityIndicatorViewStyleWhiteLarge ? 37 : 20; }

}  // namespace

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : UIView(CGRectMake(0, 0, sideFor(style), sideFor(style))), style_(style) {
    setOpaque(false);
    setUserInteractionEnabled(false);
    // The view starts stopped, and hidesWhenStopped defaults to on, so it begins hidden.
    setHidden(true);
}

// A frame-made spinner keeps the default white style, and sizeThatFits still answers 20 by 20.
UIActivityIndicatorView::UIActivityIndicatorView(CGRect frame) : UIView(frame) {
    setOpaque(false);
    setUserInteractionEnabled(false);
    setHidden(true);
}

UIActivityIndicatorView::~UIActivityIndicatorView() = default;

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) {
    style_ = style;
    setNeedsDisplay();
}

std::shared_ptr<UIColor> UIActivityIndicatorView::color() const {
    if (color_) return color_;
    // Grey style gives grey spokes. Both white styles give white.
    return style_ == UIActivityIndicatorViewStyleGray ? UIColor::grayColor() : UIColor::whiteColor();
}

void UIActivityIndicatorView::setColor(const std::shared_ptr<UIColor>& color) {
    color_ = color;
    setNeedsDisplay();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // While animating, the view stays shown regardless. The setting takes effect at stopAnimating.
    if (!animating_) setHidden(hides);
}

void UIActivityIndicatorView::startAnimating() {
    if (animating_) return;
    animating_ = true;
    // The time is reset at each start, so spoke 0 leads at the moment animation begins.
    startTime_ = MonotonicClock::now();
    setHidden(false);
    setNeedsDisplay();
}

void UIActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
    setNeedsDisplay();
}

void UIActivityIndicatorView::drawRect(CGRect) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect b = bounds();
    const CGFloat side = std::min(b.size.width, b.size.height);
    // With a 20-point side: outer is 10, inner is about 4.44, and the width is 2, because 20/11 is
    // below the 2-point floor.
    const CGFloat outer = side / 2, inner = side / 4.5, width = std::max<CGFloat>(2, side / 11);
    // The brightest spoke moves round once a second while animating.
    const int lead = animating_ ? int(std::fmod(MonotonicClock::now() - startTime_, 1.0) * kSpokes) : 0;
    context->saveGState();
    context->translateCTM(CGRectGetMidX(b), CGRectGetMidY(b));
    for (int i = 0; i < kSpokes; ++i) {
        // With lead 6, spoke 6 has age 0 and full alpha, and spoke 7 has age 11 and alpha 1 minus
        // 0.75 times 11/12, about 0.31.
        const int age = (lead - i + kSpokes) % kSpokes;
        color()->colorWithAlphaComponent(1.0 - 0.75 * age / kSpokes)->setStroke();
        // Subtracting a quarter turn puts spoke 0 along the negative y axis.
        const double angle = 2 * M_PI * i / kSpokes - M_PI / 2;
        auto spoke = UIBezierPath::bezierPath();
        spoke->moveToPoint(CGPointMake(inner * std::cos(angle), inner * std::sin(angle)));
        // The end is pulled in by half the line width, so the round cap stays inside the outer
        // radius.
        spoke->addLineToPoint(CGPointMake((outer - width / 2) * std::cos(angle), (outer - width / 2) * std::sin(angle)));
        spoke->setLineWidth(width);
        spoke->setLineCapStyle(kCGLineCapRound);
        spoke->stroke();
    }
    context->restoreGState();
}

CGSize UIActivityIndicatorView::sizeThatFits(CGSize) const {
    // The argument is ignored. The size comes only from the style.
    const CGFloat side = sideFor(style_);
    return CGSizeMake(side, side);
}
