#pragma once
// The named fonts of every screen: Lato faces at fixed sizes, so that no
// screen picks a face or a size of its own. Each call makes a new font
// (nothing is cached here; the platform keeps the loaded faces) and answers
// nullptr only when the bundle's Lato faces are not registered. The face
// names are PostScript names, which the platform maps to family and weight,
// so "Lato-Bold" never falls back to the regular face. Any thread.

#include <memory>

class UIFont;

struct UIFontQuindara {
    static std::shared_ptr<UIFont> headerCellFont();
    static std::shared_ptr<UIFont> normalCellFont();
    // Same face and size as normalCellFont today, kept apart so the search
    // fields can change without touching every list row.
    static std::shared_ptr<UIFont> dropdownFieldFont();
    static std::shared_ptr<UIFont> titleFont();
    static std::shared_ptr<UIFont> modalTitleFont();
    static std::shared_ptr<UIFont> modalInputFieldFont();
    static std::shared_ptr<UIFont> modalLabelFont();
    static std::shared_ptr<UIFont> modalButtonFont();
    static std::shared_ptr<UIFont> alertTitleFont();
    static std::shared_ptr<UIFont> alertMessageFont();
    static std::shared_ptr<UIFont> alertButtonFont();
    static std::shared_ptr<UIFont> alertInputFieldFont();
};
