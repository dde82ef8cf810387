/*
 * Fills the layer with its gradient, then lets CALayer's drawing (the delegate) draw on top of it.
 * Null colours are skipped. The locations are used only when there is exactly one per remaining
 * colour; otherwise an empty list gives an even spread.
 */
#include "platform/graphics/CAGradientLayer.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"

void CAGradientLayer::drawInContext(CGContext& context) {
    std::vector<CGColorRef> colors;
    for (const auto& color : colors_)
        if (color) colors.push_back(color);
    auto gradient = CGGradient::createWithColors(colors, locations_.size() == colors.size() ? locations_
                                                                                          : std::vector<CGFloat>{});
    // No gradient can be made (for example from too few colours), so nothing is drawn, not even
    // the delegate's drawing.
    if (!gradient) return;
    const CGRect b = bounds();
    context.saveGState();
    context.beginPath();
    // Clips to the same rounded bounds path the background uses, so the gradient follows
    // cornerRadius.
    context.addPath(*boundsPath());
    context.clip();
    // Unit points map onto the bounds. Example: startPoint (0.5, 0) in bounds (0,0,200,100) gives
    // (100, 0). The two extend flags fill past both ends with the end colours.
    context.drawLinearGradient(*gradient,
                               CGPointMake(b.origin.x + startPoint_.x * b.size.width,
                                           b.origin.y + startPoint_.y * b.size.height),
                               CGPointMake(b.origin.x + endPoint_.x * b.size.width,
                                           b.origin.y + endPoint_.y * b.size.height),
                               kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    context.restoreGState();
    CALayer::drawInContext(context);
}
