#pragma once
// A font: one face at one point size, found through fontconfig and Pango.
//
// Names are PostScript names ("Lato-Black"): the face whose PostScript name
// matches is chosen, so a bold or black face is never silently replaced by
// the regular one. A plain family name ("Lato") gives the family's regular
// face; anything else gives nullptr, as the platform does. The system fonts
// are fontconfig's default sans-serif faces. Fonts are immutable, shared by
// std::shared_ptr and usable from any thread; metrics are in points.

#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGGeometry.h"

struct FontFace;

class UIFont final : public NSObject {
public:
    static std::shared_ptr<UIFont> fontWithName(const std::string& name, CGFloat pointSize);
    static std::shared_ptr<UIFont> systemFontOfSize(CGFloat pointSize);
    static std::shared_ptr<UIFont> boldSystemFontOfSize(CGFloat pointSize);
    std::shared_ptr<UIFont> fontWithSize(CGFloat pointSize) const;

    // The PostScript name of the face in use, and its family.
    const std::string& fontName() const;
    const std::string& familyName() const;
    CGFloat pointSize() const { return pointSize_; }

    CGFloat ascender() const;
    // Below the baseline, so negative.
    CGFloat descender() const;
    // The extra gap the face asks for between lines.
    CGFloat leading() const;
    // ascender − descender + leading.
    CGFloat lineHeight() const;
    CGFloat capHeight() const;
    CGFloat xHeight() const;
    // Distance of the underline below the baseline (positive) and its thickness.
    CGFloat underlinePosition() const;
    CGFloat underlineThickness() const;
    CGFloat strikethroughPosition() const;
    CGFloat strikethroughThickness() const;

    // Same face and size.
    bool isEqual(const NSObject& other) const override;
    std::string description() const override;

    const FontFace& face() const { return *face_; }
    UIFont(std::shared_ptr<const FontFace> face, CGFloat pointSize);

private:
    std::shared_ptr<const FontFace> face_;
    CGFloat pointSize_ = 12;
};

using UIFontPtr = std::shared_ptr<UIFont>;
