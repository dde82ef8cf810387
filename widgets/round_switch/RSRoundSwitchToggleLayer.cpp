/*
 * Draws the switch's sliding band: a tint half on the left, a light half on the right, a socket
 * ring at the centre where the knob rides, and the on and off labels in the space on each side.
 * With clipping on, the drawing itself keeps to the strip that shows through the switch at the
 * band's current frame; without it the band draws whole and a mask set on it does the clipping.
 */
#include "widgets/round_switch/RSRoundSwitchToggleLayer.h"

#include <cmath>

#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIStringDrawing.h"

RSRoundSwitchToggleLayer::RSRoundSwitchToggleLayer(std::string onString, std::string offString,
                                                   std::shared_ptr<UIColor> onTintColor)
    : onString_(std::move(onString)), offString_(std::move(offString)), onTintColor_(std::move(onTintColor)) {}

std::shared_ptr<UIFont> RSRoundSwitchToggleLayer::labelFont() const {
    // Bold at 60 percent of the height rounded up: 27 points give 17.
    return UIFont::boldSystemFontOfSize(std::ceil(bounds().size.height * 0.6));
}

void RSRoundSwitchToggleLayer::drawInContext(CGContext& context) {
    const CGRect b = bounds();
    const CGFloat knobRadius = b.size.height - 2;
    const CGFloat knobCenter = b.size.width / 2;
    // For 129 by 27: socket 25 wide centred at 64.5, and each label space 64.5 - 12.5 = 52.
    const CGFloat textSpaceWidth = b.size.width / 2 - knobRadius / 2;

    context.saveGState();
    if (clip_) {
        // The part of the band that shows through the switch where it is now.
        const CGRect visible = CGRectMake(0.5 - frame().origin.x, 0, b.size.width / 2 + b.size.height / 2 - 1.5,
                                          b.size.height);
        context.beginPath();
        context.addPath(*CGPath::createWithRoundedRect(visible, b.size.height / 2, b.size.height / 2));
        context.clip();
    }
    if (drawOnTint_ && onTintColor_) {
        context.setFillColorWithColor(onTintColor_->CGColor());
        context.fillRect(CGRectMake(0, 0, knobCenter, b.size.height));
    }
    context.setGrayFillColor(0.963, 1.0);
    context.fillRect(CGRectMake(knobCenter, 0, b.size.width - knobCenter, b.size.height));

    context.saveGState();
    context.setShadowWithColor(CGSizeMake(0, 0), 1.5, CGColor::createGray(0.2, 1.0));
    context.setGrayStrokeColor(0.42, 1.0);
    context.setLineWidth(1.0);
    context.strokeEllipseInRect(CGRectMake(knobCenter - knobRadius / 2, 1, knobRadius, knobRadius));
    context.restoreGState();

    auto shared = context.sharedFromThis<CGContext>();
    if (shared) {
        // The string drawing uses the current context, so it is pushed first; a context not held
        // by a shared pointer gets no labels.
        UIGraphicsPushContext(shared);
        const auto font = labelFont();
        if (!onString_.empty()) {
            const CGSize size = sizeWithFont(onString_, font);
            // Centred in the left space: 3.75 + (52 - width)/2 for the 129 by 27 band.
            const CGFloat x = knobRadius * 0.15 + (textSpaceWidth - size.width) / 2;
            const CGFloat y = std::floor((b.size.height - size.height) / 2) + 1;
            context.setGrayFillColor(0.45, 1.0);
            drawAtPoint(onString_, CGPointMake(x, y - 1), font);
            context.setGrayFillColor(1.0, 1.0);
            drawAtPoint(onString_, CGPointMake(x, y), font);
        }
        if (!offString_.empty()) {
            const CGSize size = sizeWithFont(offString_, font);
            // Centred in the right space past the socket: 73.5 + (52 - width)/2 for the 129 by 27
            // band.
            const CGFloat x = textSpaceWidth + (textSpaceWidth - size.width) / 2 + knobRadius * 0.86;
            const CGFloat y = std::floor((b.size.height - size.height) / 2) + 1;
            context.setGrayFillColor(1.0, 1.0);
            // Each label draws twice, a one-point offset copy first and the text over it.
            drawAtPoint(offString_, CGPointMake(x, y + 1), font);
            context.setGrayFillColor(0.52, 1.0);
            drawAtPoint(offString_, CGPointMake(x, y), font);
        }
        UIGraphicsPopContext();
    }
    context.restoreGState();
}
