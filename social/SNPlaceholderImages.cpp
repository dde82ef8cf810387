/*
 * Draws the built-in placeholder pictures in code. Two private helpers paint either a
 * head-and-shoulders silhouette or a map pin into an opaque bitmap context at scale 1. Each public
 * image() keeps its result in a function-local static, so the drawing runs once, on the first
 * call, and every later call returns that same image.
 */
#include "social/SNPlaceholderImages.h"

#include <cmath>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

namespace {

// A head and shoulders centred in a w × h picture of the given colours.
std::shared_ptr<UIImage> drawSilhouette(CGFloat width, CGFloat height, CGFloat background, CGFloat figureRed,
                                        CGFloat figureGreen, CGFloat figureBlue) {
    // Opaque at scale 1, so the image's size in pixels equals width × height.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), true, 1);
    auto context = UIGraphicsGetCurrentContext();
    // The background leans slightly toward blue: a value of 0.86 fills with 0.86, 0.88, 0.92.
    context->setRGBFillColor(background, background + 0.02, background + 0.06, 1);
    context->fillRect(CGRectMake(0, 0, width, height));
    context->setRGBFillColor(figureRed, figureGreen, figureBlue, 1);
    // Sizes come from the shorter side and positions from the bottom edge. For 200 × 240 the unit
    // is 200, so the head is 76 wide at y 68 and the shoulders are 156 wide from y 164. The
    // shoulders run past the bottom edge and are clipped.
    const CGFloat unit = std::min(width, height);
    const CGFloat head = unit * 0.38;
    context->fillEllipseInRect(CGRectMake((width - head) / 2, height - unit * 0.86, head, head * 1.1));
    const CGFloat shoulders = unit * 0.78;
    context->fillEllipseInRect(CGRectMake((width - shoulders) / 2, height - unit * 0.38, shoulders, unit * 0.7));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

std::shared_ptr<UIImage> drawMapPin() {
    const CGFloat size = 50;
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(size, size), true, 1);
    auto context = UIGraphicsGetCurrentContext();
    context->setRGBFillColor(0.80, 0.87, 0.96, 1);
    context->fillRect(CGRectMake(0, 0, size, size));
    context->setRGBFillColor(1, 1, 1, 1);
    // A round head that narrows to a point below it.
    context->beginPath();
    // The arc sweeps 1.3π at radius 10 around (25, 20). The line to (25, 42) and closePath then
    // form the narrowing point.
    context->addArc(25, 20, 10, M_PI * 0.85, M_PI * 2.15, false);
    context->addLineToPoint(25, 42);
    context->closePath();
    context->fillPath();
    // Refilling with the background colour makes the pin's round hole: an 8 × 8 disc centred on
    // the head's centre (25, 20).
    context->setRGBFillColor(0.80, 0.87, 0.96, 1);
    context->fillEllipseInRect(CGRectMake(21, 16, 8, 8));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

}  // namespace

std::shared_ptr<UIImage> SNFriendPickerViewDefaultPNG::image() {
    // Drawn on the first call only; every caller then shares this one image.
    static auto image = drawSilhouette(50, 50, 0.86, 0.55, 0.62, 0.74);
    return image;
}

std::shared_ptr<UIImage> SNPlacePickerViewGenericPlacePNG::image() {
    static auto image = drawMapPin();
    return image;
}

std::shared_ptr<UIImage> SNProfilePictureViewBlankProfilePortraitPNG::image() {
    static auto image = drawSilhouette(200, 240, 0.80, 0.97, 0.97, 0.97);
    return image;
}

std::shared_ptr<UIImage> SNProfilePictureViewBlankProfileSquarePNG::image() {
    static auto image = drawSilhouette(200, 200, 0.80, 0.97, 0.97, 0.97);
    return image;
}
