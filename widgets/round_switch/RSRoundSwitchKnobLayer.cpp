/*
 * Draws the switch's knob: a gray ring inset two points, a disc filled top to bottom with a
 * gradient whose lower shade darkens while gripped, and a light rim just inside the edge.
 */
#include "widgets/round_switch/RSRoundSwitchKnobLayer.h"

#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/CGPath.h"

namespace {

CGColorRef gray(CGFloat white, CGFloat alpha) { return CGColor::createGray(white, alpha); }

}  // namespace

// Each call, even with an unchanged value, schedules a redraw.
void RSRoundSwitchKnobLayer::setGripped(bool gripped) {
    gripped_ = gripped;
    setNeedsDisplay();
}

void RSRoundSwitchKnobLayer::drawInContext(CGContext& context) {
    const CGRect b = bounds();
    const CGRect knob = CGRectInset(b, 2, 2);
    context.setGrayStrokeColor(0.62, 1.0);
    context.setLineWidth(1.5);
    context.strokeEllipseInRect(knob);

    context.saveGState();
    context.setShadowWithColor(CGSizeMake(0, 0), 0, nullptr);
    context.beginPath();
    context.addEllipseInRect(knob);
    context.clip();
    // The lower end is 0.894 gripped and 0.996 otherwise.
    auto body = CGGradient::createWithColors({gray(0.82, 1.0), gray(gripped_ ? 0.894 : 0.996, 1.0)}, {0, 1});
    context.drawLinearGradient(*body, CGPointMake(0, 0), CGPointMake(0, b.size.height), 0);

    context.beginPath();
    context.addEllipseInRect(CGRectInset(knob, 0.5, 0.5));
    context.addEllipseInRect(CGRectInset(knob, 1.5, 1.5));
    // The even-odd clip leaves only the one-point ring between the two ellipses for the rim.
    context.eoClip();
    auto rim = CGGradient::createWithColors({gray(1.0, 1.0), gray(1.0, 0.5)}, {0, 1});
    context.drawLinearGradient(*rim, CGPointMake(0, 0), CGPointMake(0, b.size.height), 0);
    context.restoreGState();
}
