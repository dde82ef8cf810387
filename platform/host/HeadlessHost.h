#pragma once
// HeadlessHost: shows the application's interface without a display. It
// draws the visible windows back to front (each at its own place and
// transform on the screen, its views and layers with their animations at the
// clock's time now), the software keyboard when it is up and the status-bar
// band on top, into a Cairo surface, and writes screenshots as PNG.
//
// Main thread only. Stateless apart from its settings: every render draws
// the whole screen afresh, after laying out the windows that need it.

#include <memory>
#include <string>

#include "platform/graphics/CGGeometry.h"

class CGContext;
class UIImage;

class HeadlessHost final {
public:
    // The portrait screen in points (768 × 1024).
    static CGRect screenBounds();

    // Draws the whole screen into `context`, whose user space is screen points.
    static void renderScreen(CGContext& context);
    // The screen as an image at `scale` pixels per point (0: the main screen's scale).
    static std::shared_ptr<UIImage> screenshot(CGFloat scale = 0);
    // Writes screenshot(scale) as PNG; false (and nothing written) on failure.
    static bool writeScreenshot(const std::string& path, CGFloat scale = 0);
};
