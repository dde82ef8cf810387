/*
 * Each accessor builds a new UIFont from one of two Lato faces at a fixed point size, so screens
 * get their faces and sizes through these calls rather than naming fonts themselves.
 */
#include "screens/UIFont+Quindara.h"

#include "platform/graphics/UIFont.h"

namespace {
// Every accessor below uses one of these two face names, so changing one here changes every screen
// that uses it.
constexpr const char* kRegular = "Lato-Regular";
constexpr const char* kBold = "Lato-Bold";
}  // namespace

std::shared_ptr<UIFont> UIFontQuindara::headerCellFont() { return UIFont::fontWithName(kBold, 16); }
std::shared_ptr<UIFont> UIFontQuindara::normalCellFont() { return UIFont::fontWithName(kRegular, 13.5); }
std::shared_ptr<UIFont> UIFontQuindara::dropdownFieldFont() { return UIFont::fontWithName(kRegular, 13.5); }
// The title and the alert title share this bold face at 24 points, and modal titles use the
// regular face at the same size.
std::shared_ptr<UIFont> UIFontQuindara::titleFont() { return UIFont::fontWithName(kBold, 24); }
std::shared_ptr<UIFont> UIFontQuindara::modalTitleFont() { return UIFont::fontWithName(kRegular, 24); }
std::shared_ptr<UIFont> UIFontQuindara::modalInputFieldFont() { return UIFont::fontWithName(kRegular, 15); }
std::shared_ptr<UIFont> UIFontQuindara::modalLabelFont() { return UIFont::fontWithName(kRegular, 12.5); }
std::shared_ptr<UIFont> UIFontQuindara::modalButtonFont() { return UIFont::fontWithName(kRegular, 16); }
std::shared_ptr<UIFont> UIFontQuindara::alertTitleFont() { return UIFont::fontWithName(kBold, 24); }
std::shared_ptr<UIFont> UIFontQuindara::alertMessageFont() { return UIFont::fontWithName(kRegular, 16); }
std::shared_ptr<UIFont> UIFontQuindara::alertButtonFont() { return UIFont::fontWithName(kRegular, 16); }
std::shared_ptr<UIFont> UIFontQuindara::alertInputFieldFont() { return UIFont::fontWithName(kRegular, 15); }
