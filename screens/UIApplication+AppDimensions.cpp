/*
 * Computes the application's usable size: the main screen's bounds, with width and height swapped
 * for a landscape orientation, less the status bar's thickness while the bar is visible.
 */
#include "screens/UIApplication+AppDimensions.h"

#include <algorithm>

#include "platform/ui/UIApplication.h"
#include "platform/ui/UIScreen.h"

CGSize UIApplicationAppDimensions::currentSize() {
    return sizeInOrientation(UIApplication::sharedApplication()->statusBarOrientation());
}

CGSize UIApplicationAppDimensions::sizeInOrientation(UIInterfaceOrientation orientation) {
    CGSize size = UIScreen::mainScreen()->bounds().size;
    if (orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight)
        std::swap(size.width, size.height);
    const auto application = UIApplication::sharedApplication();
    if (!application->isStatusBarHidden()) {
        // The bar's frame is in screen coordinates: its thickness is its smaller side in any orientation.
        const CGSize bar = application->statusBarFrame().size;
        // Example: a 320 x 480 screen in landscape gives 480 x 320, and a 20 x 480 bar frame
        // subtracts 20, so the result is 480 x 300.
        size.height -= std::min(bar.width, bar.height);
    }
    return size;
}
