/*
 * Renders the whole screen in software and turns it into images and PNG files. renderScreen paints
 * black first. It then draws every shown window through its layer at its transform to the screen.
 * Last come the keyboard as a flat rectangle and the status-bar marks, so those two sit above all
 * windows. screenshot runs renderScreen into an opaque image context the size of the screen, and
 * writeScreenshot encodes that image as PNG. Each drawing step wraps its changes in saveGState and
 * restoreGState, so none leaks into the next.
 */
#include "platform/host/HeadlessHost.h"

#include <cmath>

#include "platform/foundation/NSData.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/NSFoundationVersion.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

namespace {

// The status bar's few marks, drawn in the interface's orientation: a clock
// block in the middle and a battery at the right end.
void drawStatusBar(CGContext& context) {
    // Draws nothing while the status bar is hidden. width is the interface's width, which is the
    // screen's height in landscape: a 768 × 1024 screen gives 1024.
    auto application = UIApplication::sharedApplication();
    if (application->isStatusBarHidden()) return;
    const UIInterfaceOrientation orientation = application->statusBarOrientation();
    const CGRect screen = HeadlessHost::screenBounds();
    const bool landscape = UIInterfaceOrientationIsLandscape(orientation);
    const CGFloat width = landscape ? screen.size.height : screen.size.width;
    context.saveGState();
    // Into the interface's coordinates: origin at its top left.
    switch (orientation) {
        case UIInterfaceOrientationLandscapeLeft:
            context.translateCTM(0, screen.size.height);
            context.rotateCTM(-M_PI_2);
            break;
        case UIInterfaceOrientationLandscapeRight:
            context.translateCTM(screen.size.width, 0);
            context.rotateCTM(M_PI_2);
            break;
        case UIInterfaceOrientationPortraitUpsideDown:
            context.translateCTM(screen.size.width, screen.size.height);
            context.rotateCTM(M_PI);
            break;
        default: break;
    }
    // The older system draws its own black band; the newer one draws over the application.
    const bool olderLook = int(NSFoundationVersionNumber()) <= 993;
    // The older look lays a black band 20 points high under the marks and forces the marks white.
    if (olderLook) {
        context.setGrayFillColor(0, 1);
        context.fillRect(CGRectMake(0, 0, width, 20));
    }
    const bool light = olderLook || application->statusBarStyle() == UIStatusBarStyleLightContent;
    const CGFloat ink = light ? 1 : 0;
    context.setGrayFillColor(ink, 1);
    context.setGrayStrokeColor(ink, 1);
    // The clock is a 36 × 8 block centred on the width (x 366 to 402 for width 768). The battery
    // is a 24 × 9 outline ending 10 points from the right, with an 18 × 5 fill inset 2 points and
    // a 2 × 4 nub just beyond it.
    context.fillRect(CGRectMake(width / 2 - 18, 6, 36, 8));
    context.strokeRectWithWidth(CGRectMake(width - 34, 5.5, 24, 9), 1);
    context.fillRect(CGRectMake(width - 32, 7.5, 18, 5));
    context.fillRect(CGRectMake(width - 10, 8, 2, 4));
    if (application->isNetworkActivityIndicatorVisible()) {
        // The network-activity flag: a small wheel of spokes near the left end.
        const CGFloat cx = 24, cy = 10;
        // Eight spokes 45° apart run from radius 3 to 6 around (24, 10), with alpha rising from
        // 0.3 on the first to 1 on the last.
        for (int spoke = 0; spoke < 8; ++spoke) {
            const CGFloat angle = spoke * M_PI / 4;
            context.setGrayStrokeColor(ink, 0.3 + 0.7 * spoke / 7);
            context.strokeLineSegments({CGPointMake(cx + 3 * std::cos(angle), cy + 3 * std::sin(angle)),
                                        CGPointMake(cx + 6 * std::cos(angle), cy + 6 * std::sin(angle))});
        }
    }
    context.restoreGState();
}

void drawKeyboard(CGContext& context) {
    auto keyboard = UIKeyboard::sharedKeyboard();
    if (!keyboard->isVisible()) return;
    const CGRect frame = keyboard->frame();
    context.saveGState();
    context.setRGBFillColor(0.82, 0.84, 0.86, 1);
    context.fillRect(frame);
    context.restoreGState();
}

}  // namespace

CGRect HeadlessHost::screenBounds() { return UIScreen::mainScreen()->bounds(); }

void HeadlessHost::renderScreen(CGContext& context) {
    context.saveGState();
    context.setGrayFillColor(0, 1);
    context.fillRect(screenBounds());
    // Windows are drawn in the order windows() lists them, so later ones cover earlier ones.
    // Layout runs first even for windows that are then skipped as hidden or fully transparent.
    for (const auto& window : UIApplication::sharedApplication()->windows()) {
        window->layoutIfNeeded();
        if (window->isHidden() || window->alpha() <= 0) continue;
        auto layer = window->layer();
        context.saveGState();
        // Only the affine part of the layer's 3D transform to its superlayer is applied; it places
        // the window on the screen before the layer draws itself.
        context.concatCTM(CATransform3DGetAffineTransform(layer->transformToSuperlayer()));
        layer->renderInContext(context);
        context.restoreGState();
    }
    drawKeyboard(context);
    drawStatusBar(context);
    context.restoreGState();
}

std::shared_ptr<UIImage> HeadlessHost::screenshot(CGFloat scale) {
    const CGRect screen = screenBounds();
    // A zero or negative scale means the main screen's scale. A context or image that cannot be
    // made gives nullptr.
    if (scale <= 0) scale = UIGraphicsGetMainScreenScale();
    auto context = CGContext::createImageContext(screen.size, true, scale);
    if (!context) return nullptr;
    renderScreen(*context);
    auto image = context->createImage();
    return image ? UIImage::imageWithCGImage(image, scale) : nullptr;
}

bool HeadlessHost::writeScreenshot(const std::string& path, CGFloat scale) {
    auto png = UIImagePNGRepresentation(screenshot(scale));
    return png && png->writeToFile(path, true);
}
