#include "platform/ui/UIScreen.h"

#include "platform/graphics/UIGraphics.h"
#include "platform/ui/UIApplication.h"

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    static const auto screen = std::shared_ptr<UIScreen>(new UIScreen());
    return screen;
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
