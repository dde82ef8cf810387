#include "platform/ui/UIScreen.h"

#include "platform/graphics/UIGraphics.h"

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    static const auto screen = std::shared_ptr<UIScreen>(new UIScreen());
    return screen;
}

CGRect UIScreen::bounds() const { return CGRectMake(0, 0, 768, 1024); }

CGFloat UIScreen::scale() const { return UIGraphicsGetMainScreenScale(); }
