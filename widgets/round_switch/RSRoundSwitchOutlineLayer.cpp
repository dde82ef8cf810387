/*
 * Draws gloss and a rim over the switch's pill shape, everything clipped to the bounds with
 * corners of half the height; the gloss covers the lower half and the rim is a thin gray stroke
 * with a soft shadow below it.
 */
#include "widgets/round_switch/RSRoundSwitchOutlineLayer.h"

#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/UIBezierPath.h"

void RSRoundSwitchOutlineLayer::drawInContext(CGContext& context) {
    const CGRect b = bounds();
    const CGRect f = frame();
    context.saveGState();
    context.beginPath();
    context.addPath(*CGPath::createWithRoundedRect(b, b.size.height / 2, b.size.height / 2));
    context.clip();

    // Gloss over the lower half, rounded at its top corners.
    context.saveGState();
    // For 77 by 27 the gloss rect is 3.85, 13.5, 69.3 by 13.5: the lower half, inset five percent
    // of the width on each side.
    const CGRect gloss =
        CGRectMake(f.size.width * 0.05, f.size.height / 2, b.size.width - f.size.width * 0.1, b.size.height / 2);
    auto glossPath = UIBezierPath::bezierPathWithRoundedRect(gloss, UIRectCornerTopLeft | UIRectCornerTopRight,
                                                             CGSizeMake(b.size.height * 0.3, b.size.height * 0.3));
    context.beginPath();
    context.addPath(*glossPath->CGPath());
    context.clip();
    auto gradient = CGGradient::createWithColors(
        {CGColor::createRGB(1, 1, 1, 0.14), CGColor::createRGB(1, 1, 1, 0.5)}, {0, 1});
    context.drawLinearGradient(*gradient, CGPointMake(0, CGRectGetMinY(gloss)), CGPointMake(0, CGRectGetMaxY(gloss)), 0);
    context.restoreGState();

    // The shadow falls one point below a half-point stroke on a path raised half a point.
    context.setShadowWithColor(CGSizeMake(0, 1), 2.0, CGColor::createRGB(0.1, 0.1, 0.1, 1.0));
    context.setLineWidth(0.5);
    auto outline = CGPath::createWithRoundedRect(CGRectOffset(b, 0, -0.5), b.size.height / 2, b.size.height / 2);
    context.setGrayStrokeColor(0.6, 1.0);
    context.beginPath();
    context.addPath(*outline);
    context.strokePath();
    // Stroking empties the current path, so it is added again before the second stroke.
    context.addPath(*outline);
    context.strokePath();
    context.restoreGState();
}
