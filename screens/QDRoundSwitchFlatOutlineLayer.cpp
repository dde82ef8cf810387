#include "screens/QDRoundSwitchFlatOutlineLayer.h"

#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGPath.h"

void QDRoundSwitchFlatOutlineLayer::drawInContext(CGContext& context) {
    const CGRect b = bounds();
    const CGFloat radius = b.size.height / 2;
    context.saveGState();
    // Everything stays inside the capsule, so only the rim's inner half shows.
    context.beginPath();
    context.addPath(*CGPath::createWithRoundedRect(b, radius, radius));
    context.clip();

    context.setShadowWithColor(CGSizeMake(0, 1), 2, CGColor::createRGB(0.1, 0.1, 0.1, 1));
    context.setLineWidth(0.5);
    auto rim = CGPath::createWithRoundedRect(CGRectMake(b.origin.x - 0.5, b.origin.y, b.size.width, b.size.height),
                                             radius, radius);
    context.setGrayStrokeColor(0.6, 1);
    context.beginPath();
    context.addPath(*rim);
    context.strokePath();
    // Stroked a second time for a slightly stronger rim and shadow.
    context.addPath(*rim);
    context.strokePath();
    context.restoreGState();
}
