#include "platform/ui/UIScreen.h"

#include "platform/foundation/ProcessLifetime.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/ui/UIApplication.h"

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    // Never destroyed: images are made at the screen's scale on any thread, also while the process exits.
    static const ProcessLifetime<std::shared_ptr<UIScreen>> screen(std::shared_ptr<UIScreen>(new UIScreen()));
    return *screen;
}

CGRect UIScreen::bounds() const { return CGRectMake(0, 0, 768, 1024); }

CGRect UIScreen::applicationFrame() const {
    CGRect frame = bounds();
    if (!UIApplication::sharedApplication()->isStatusBarHidden()) {
        frame.origin.y += 20;
        frame.size.height -= 20;
    }
    return frame;
}

CGFloat UIScreen::scale() const { return UIGraphicsGetMainScreenScale(); }
