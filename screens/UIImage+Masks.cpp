/*
 * Recolours an icon by filling through its alpha as a clip mask: the bitmap is drawn in whole
 * pixels at scale 1, then rewrapped at the screen's scale so that its point size matches the
 * icon's.
 */
#include "screens/UIImage+Masks.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

std::shared_ptr<UIImage> UIImageMasks::newMaskInColor(const UIImage& image, const std::shared_ptr<UIColor>& color) {
    const CGFloat scale = UIGraphicsGetMainScreenScale();
    const CGSize size = image.size();
    // Whole pixels at the screen's scale, as the bitmap is made.
    const CGSize pixels = CGSizeMake(CGFloat(long(size.width * scale)), CGFloat(long(size.height * scale)));
    if (!image.CGImage() || pixels.width <= 0 || pixels.height <= 0) return nullptr;
    UIGraphicsBeginImageContextWithOptions(pixels, false, 1);
    auto context = UIGraphicsGetCurrentContext();
    const CGRect area = CGRectMake(0, 0, pixels.width, pixels.height);
    if (context) {
        context->clipToMask(area, *image.CGImage());
        if (color) context->setFillColorWithColor(color->CGColor());
        context->fillRect(area);
    }
    auto bitmap = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    if (!bitmap) return nullptr;
    // The scale turns pixels back into points: 49 pixels at scale 2 read as 24.5 points.
    return UIImage::imageWithCGImage(bitmap->CGImage(), scale, UIImageOrientationUp);
}
