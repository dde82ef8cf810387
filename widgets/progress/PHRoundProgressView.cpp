/*
 * Draws a progress value as a pie wedge or a ring. Each setter stores its value and calls
 * setNeedsDisplay, so drawRect repaints from the new state. Angles start at −π/2 (twelve o'clock)
 * and run clockwise, so progress 0.25 gives an end angle of 0.25·2π − π/2 = 0, which is three
 * o'clock.
 */
#include "widgets/progress/PHRoundProgressView.h"

#include <cmath>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"

PHRoundProgressView::PHRoundProgressView() : PHRoundProgressView(CGRectMake(0, 0, 37, 37)) {}

PHRoundProgressView::PHRoundProgressView(CGRect frame)
    : UIView(frame),
      progressTintColor_(UIColor::colorWithWhite(1.0, 1.0)),
      backgroundTintColor_(UIColor::colorWithWhite(1.0, 0.1)) {
    // Clear and non-opaque, so only the drawn circle covers what lies behind the view.
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
}

void PHRoundProgressView::setAnnular(bool annular) {
    annular_ = annular;
    setNeedsDisplay();
}

void PHRoundProgressView::setProgress(float progress) {
    progress_ = progress;
    setNeedsDisplay();
}

void PHRoundProgressView::setProgressTintColor(std::shared_ptr<UIColor> color) {
    progressTintColor_ = std::move(color);
    setNeedsDisplay();
}

void PHRoundProgressView::setBackgroundTintColor(std::shared_ptr<UIColor> color) {
    backgroundTintColor_ = std::move(color);
    setNeedsDisplay();
}

void PHRoundProgressView::drawRect(CGRect) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect all = bounds();
    const CGPoint center = CGPointMake(all.size.width / 2, all.size.height / 2);
    const CGFloat start = -M_PI / 2;
    const CGFloat end = progress_ * 2 * M_PI + start;
    if (annular_) {
        constexpr CGFloat lineWidth = 5;
        // Half the line width is taken off so the stroke stays inside the bounds. At width 37 the
        // radius is 16, which puts the stroke's outer edge at 18.5, the view's half-width. Only
        // the width is used, so a non-square frame is sized by its width.
        const CGFloat radius = (all.size.width - lineWidth) / 2;
        context->setLineWidth(lineWidth);
        context->setLineCap(kCGLineCapRound);
        context->beginPath();
        // The arc runs from −π/2 to 3π/2, a full circle. It draws the faint track that lies under
        // the progress arc.
        context->addArc(center.x, center.y, radius, start, 3 * M_PI / 2, false);
        if (backgroundTintColor_) context->setStrokeColorWithColor(backgroundTintColor_->CGColor());
        context->strokePath();
        context->beginPath();
        context->addArc(center.x, center.y, radius, start, end, false);
        if (progressTintColor_) context->setStrokeColorWithColor(progressTintColor_->CGColor());
        context->strokePath();
    } else {
        // The disc is inset 2 points so its 2-point outline is not clipped by the bounds.
        const CGRect circle = CGRectInset(all, 2, 2);
        if (progressTintColor_) context->setStrokeColorWithColor(progressTintColor_->CGColor());
        if (backgroundTintColor_) context->setFillColorWithColor(backgroundTintColor_->CGColor());
        context->setLineWidth(2);
        context->fillEllipseInRect(circle);
        context->strokeEllipseInRect(circle);
        // This matches the inset disc's radius: (37 − 4)/2 = 16.5 for the default frame.
        const CGFloat radius = (all.size.width - 4) / 2;
        // The wedge is filled with opaque white. The tint colours only set the disc's outline and
        // fill.
        context->setRGBFillColor(1, 1, 1, 1);
        context->beginPath();
        context->moveToPoint(center.x, center.y);
        context->addArc(center.x, center.y, radius, start, end, false);
        context->closePath();
        context->fillPath();
    }
}
