/*
 * Draws a shape layer: it fills, then strokes, its path when the path has content, then hands over
 * to the base layer's drawing.
 */
#include "platform/graphics/CAShapeLayer.h"

CAShapeLayer::CAShapeLayer() : fillColor_(CGColor::createGray(0, 1)) {}

void CAShapeLayer::drawInContext(CGContext& context) {
    if (path_ && !path_->isEmpty()) {
        // Saving state keeps the fill, stroke and line settings from reaching the base drawing
        // below.
        context.saveGState();
        if (fillColor_) {
            context.setFillColorWithColor(fillColor_);
            context.beginPath();
            context.addPath(*path_);
            context.drawPath(evenOdd_ ? kCGPathEOFill : kCGPathFill);
        }
        // Zero or negative width skips the stroke.
        if (strokeColor_ && lineWidth_ > 0) {
            context.setStrokeColorWithColor(strokeColor_);
            context.setLineWidth(lineWidth_);
            context.setLineCap(lineCap_);
            context.setLineJoin(lineJoin_);
            context.beginPath();
            context.addPath(*path_);
            context.strokePath();
        }
        context.restoreGState();
    }
    CALayer::drawInContext(context);
}
