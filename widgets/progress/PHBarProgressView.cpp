/*
 * Draws a progress value as a pill-shaped bar. First comes a rounded outline, filled with the
 * remaining colour and stroked with the line colour. Then comes an inner fill whose right edge
 * sits at progress times the width. Each setter stores its value and requests a redraw, and
 * drawRect reads the stored values at the next draw.
 */
#include "widgets/progress/PHBarProgressView.h"

#include <cmath>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"

PHBarProgressView::PHBarProgressView() : PHBarProgressView(CGRectMake(0, 0, 120, 20)) {}

PHBarProgressView::PHBarProgressView(CGRect frame)
    : UIView(frame),
      lineColor_(UIColor::whiteColor()),
      progressRemainingColor_(UIColor::clearColor()),
      progressColor_(UIColor::whiteColor()) {
    // A clear background on a non-opaque view lets a clear remaining colour show whatever lies
    // behind the bar.
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
}

void PHBarProgressView::setProgress(float progress) {
    progress_ = progress;
    setNeedsDisplay();
}

void PHBarProgressView::setLineColor(std::shared_ptr<UIColor> color) {
    lineColor_ = std::move(color);
    setNeedsDisplay();
}

void PHBarProgressView::setProgressRemainingColor(std::shared_ptr<UIColor> color) {
    progressRemainingColor_ = std::move(color);
    setNeedsDisplay();
}

void PHBarProgressView::setProgressColor(std::shared_ptr<UIColor> color) {
    progressColor_ = std::move(color);
    setNeedsDisplay();
}

void PHBarProgressView::drawRect(CGRect rect) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGFloat W = rect.size.width, H = rect.size.height;
    // The outline's corner radius leaves 2 points on each side for the 2-wide stroke; at the
    // default height of 20 it is 8.
    const CGFloat r = H / 2 - 2;
    // Progress is not clamped, so values below 0 or above 1 put the fill's edge outside 0 to W and
    // select the branches below accordingly.
    const CGFloat amount = progress_ * W;

    // The outline: filled with the remaining colour, then stroked.
    auto outline = [&] {
        context->beginPath();
        context->moveToPoint(2, H / 2);
        context->addArcToPoint(2, 2, r + 2, 2, r);
        context->addLineToPoint(W - r - 2, 2);
        context->addArcToPoint(W - 2, 2, W - 2, H / 2, r);
        context->addArcToPoint(W - 2, H - 2, W - r - 2, H - 2, r);
        context->addLineToPoint(r + 2, H - 2);
        context->addArcToPoint(2, H - 2, 2, H / 2, r);
    };
    context->setLineWidth(2);
    if (progressRemainingColor_) context->setFillColorWithColor(progressRemainingColor_->CGColor());
    outline();
    context->fillPath();
    if (lineColor_) context->setStrokeColorWithColor(lineColor_->CGColor());
    // fillPath ends the current path, so the outline is traced again before stroking.
    outline();
    context->strokePath();

    if (progressColor_) context->setFillColorWithColor(progressColor_->CGColor());
    // The fill sits 2 points further in, so its radius is 2 smaller: 6 at height 20.
    const CGFloat r2 = r - 2;
    // With W = 120 and H = 20 the straight part runs from amount 10 to 110. Progress 0.5 gives 60
    // and takes this branch, which fills the top and bottom halves as two subpaths that both end
    // on the vertical line x = amount.
    if (amount >= r2 + 4 && amount <= W - r2 - 4) {
        context->beginPath();
        context->moveToPoint(4, H / 2);
        context->addArcToPoint(4, 4, r2 + 4, 4, r2);
        context->addLineToPoint(amount, 4);
        context->addLineToPoint(amount, H / 2);
        context->moveToPoint(4, H / 2);
        context->addArcToPoint(4, H - 4, r2 + 4, H - 4, r2);
        context->addLineToPoint(amount, H - 4);
        context->addLineToPoint(amount, H / 2);
        context->fillPath();
    } else if (amount > W - r2 - 4) {
        // The edge has entered the right end cap, and acos of its distance past the cap's centre
        // over r2 gives where x = amount meets the circle. For example, progress 0.95 gives amount
        // 114 and (114 − 110) / 6 ≈ 0.67, so angle ≈ −0.84 rad.
        CGFloat angle = -std::acos((amount - (W - r2 - 4)) / r2);
        // Past x = W − 4 the ratio exceeds 1 and acos yields NaN; angle 0 then fills the whole
        // half of the cap.
        if (std::isnan(angle)) angle = 0;
        context->beginPath();
        context->moveToPoint(4, H / 2);
        context->addArcToPoint(4, 4, r2 + 4, 4, r2);
        context->addLineToPoint(W - r2 - 4, 4);
        context->addArc(W - r2 - 4, H / 2, r2, M_PI, angle, false);
        context->addLineToPoint(amount, H / 2);
        context->moveToPoint(4, H / 2);
        context->addArcToPoint(4, H - 4, r2 + 4, H - 4, r2);
        context->addLineToPoint(W - r2 - 4, H - 4);
        context->addArc(W - r2 - 4, H / 2, r2, -M_PI, -angle, true);
        context->addLineToPoint(amount, H / 2);
        context->fillPath();
    } else if (amount > 0) {
        // Short of the straight part, only the left cap is filled, always out to x = r2 + 4
        // whatever the amount; zero or negative progress fills nothing.
        context->beginPath();
        context->moveToPoint(4, H / 2);
        context->addArcToPoint(4, 4, r2 + 4, 4, r2);
        context->addLineToPoint(r2 + 4, H / 2);
        context->moveToPoint(4, H / 2);
        context->addArcToPoint(4, H - 4, r2 + 4, H - 4, r2);
        context->addLineToPoint(r2 + 4, H / 2);
        context->fillPath();
    }
}
