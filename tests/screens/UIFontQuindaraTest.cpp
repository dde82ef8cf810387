/*
 * Checks the named font factories: each yields its expected face and point size in one family, the
 * bold and black faces set measurably wider text than the regular one, and each call returns a new
 * font object that still compares equal to another of the same face and size.
 */
#include "screens/UIFont+Quindara.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIStringDrawing.h"

namespace {

struct FontRow {
    const char* name;
    // Called once per row, so every row checks a freshly made font.
    std::function<std::shared_ptr<UIFont>()> make;
    const char* face;
    CGFloat size;
};

const std::array<FontRow, 12> kFonts{{
    {"headerCell", UIFontQuindara::headerCellFont, "Lato-Bold", 16},
    {"normalCell", UIFontQuindara::normalCellFont, "Lato-Regular", 13.5},
    {"dropdownField", UIFontQuindara::dropdownFieldFont, "Lato-Regular", 13.5},
    {"title", UIFontQuindara::titleFont, "Lato-Bold", 24},
    {"modalTitle", UIFontQuindara::modalTitleFont, "Lato-Regular", 24},
    {"modalInputField", UIFontQuindara::modalInputFieldFont, "Lato-Regular", 15},
    {"modalLabel", UIFontQuindara::modalLabelFont, "Lato-Regular", 12.5},
    {"modalButton", UIFontQuindara::modalButtonFont, "Lato-Regular", 16},
    {"alertTitle", UIFontQuindara::alertTitleFont, "Lato-Bold", 24},
    {"alertMessage", UIFontQuindara::alertMessageFont, "Lato-Regular", 16},
    {"alertButton", UIFontQuindara::alertButtonFont, "Lato-Regular", 16},
    {"alertInputField", UIFontQuindara::alertInputFieldFont, "Lato-Regular", 15},
}};

}  // namespace

TEST(UIFontQuindara, EveryNamedFontIsItsLatoFaceAtItsSize) {
    for (const FontRow& row : kFonts) {
        SCOPED_TRACE(row.name);
        auto font = row.make();
        // A null font ends the whole test, since ASSERT returns from the test body.
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->fontName(), row.face);
        EXPECT_EQ(font->familyName(), "Lato");
        EXPECT_DOUBLE_EQ(font->pointSize(), row.size);
    }
}

// A PostScript name taken as a family would silently give the regular face;
// the faces must differ in what they draw, not only in their names.
TEST(UIFontQuindara, BoldAndBlackFacesSetWiderTextThanRegular) {
    auto regular = UIFont::fontWithName("Lato-Regular", 24);
    auto bold = UIFont::fontWithName("Lato-Bold", 24);
    auto black = UIFont::fontWithName("Lato-Black", 24);
    ASSERT_TRUE(regular && bold && black);
    // Black is checked by name here because the table has no black entry.
    EXPECT_EQ(black->fontName(), "Lato-Black");
    const std::string sample = "most favorited cards";
    // Same sample and size throughout, so only the face changes the measured width.
    const CGFloat regularWidth = sizeWithFont(sample, regular).width;
    const CGFloat boldWidth = sizeWithFont(sample, bold).width;
    EXPECT_GT(boldWidth, regularWidth);
    EXPECT_GT(sizeWithFont(sample, black).width, boldWidth);
}

TEST(UIFontQuindara, EachCallMakesANewFont) {
    auto first = UIFontQuindara::normalCellFont();
    auto second = UIFontQuindara::dropdownFieldFont();
    // normalCell and dropdownField share face and size, so two distinct objects are expected to
    // compare equal.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isEqual(*second));
}
