/*
 * Draws one opaque-less 1 x 1 pixel at scale 1 filled with a single colour, for stretching as a
 * background.
 */
#include "screens/UIImage+FromColor.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

std::shared_ptr<UIImage> UIImageFromColor::imageWithColor(const std::shared_ptr<UIColor>& color) {
    const CGRect rect = CGRectMake(0, 0, 1, 1);
    UIGraphicsBeginImageContextWithOptions(rect.size, false, 1);
    // With no context or no colour nothing is filled, so the pixel stays transparent.
    if (auto context = UIGraphicsGetCurrentContext(); context && color) {
        context->setFillColorWithColor(color->CGColor());
        context->fillRect(rect);
    }
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}
