/*
 * Draws the label's text with a black shadow at 30% alpha, offset (0, -1) and blur 1; with no
 * current context it draws the text without a shadow.
 */
#include "social/SNShadowLabel.h"

#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"

void SNShadowLabel::drawTextInRect(CGRect rect) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) {
        UILabel::drawTextInRect(rect);
        return;
    }
    // The shadow is set inside a saved state and restored afterwards, so it does not leak into
    // later drawing in the same context.
    context->saveGState();
    context->setShadowWithColor(CGSizeMake(0, -1), 1.0, CGColor::createRGB(0, 0, 0, 0.3));
    UILabel::drawTextInRect(rect);
    context->restoreGState();
}
