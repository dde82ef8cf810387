/*
 * Tests for UIFont lookup by PostScript or family name, for metrics derived from a face's tables,
 * for the system fonts and for font equality. The tests also use sizeWithFont widths to confirm
 * that heavier faces really load. Each test asks UIFont::fontWithName or the system-font factories
 * for a font and then reads the name, family, size and metric accessors on what comes back.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIStringDrawing.h"

// Each case pairs a PostScript name with the family the loaded face must report. Black and Light
// report their own families, while Bold and Italic report "Lato".
TEST(UIFont, PostScriptNamesChooseTheirOwnFace) {
    struct Case {
        const char* name;
        const char* family;
    };
    // A bare "Lato-Black" family would silently give Lato Regular: each name
    // must come back as the face it names.
    const std::array<Case, 5> cases{{
        {"Lato-Regular", "Lato"},
        {"Lato-Bold", "Lato"},
        {"Lato-Black", "Lato Black"},
        {"Lato-Italic", "Lato"},
        {"Lato-Light", "Lato Light"},
    }};
    for (const Case& c : cases) {
        // SCOPED_TRACE tags any failure in this iteration with the name, so the failing case is
        // clear among the five.
        SCOPED_TRACE(c.name);
        auto font = UIFont::fontWithName(c.name, 16);
        // ASSERT stops only this test on a null font, which keeps the later lines from
        // dereferencing it.
        ASSERT_TRUE(font);
        EXPECT_EQ(font->fontName(), c.name);
        EXPECT_EQ(font->familyName(), c.family);
        EXPECT_EQ(font->pointSize(), 16);
    }
}

TEST(UIFont, HeavierFacesSetWiderText) {
    const std::string text = "Quindara photo gallery";
    // These widths differ only if each name loads its own face. A fallback to Regular for all
    // three would make the strict less-than checks fail.
    const CGFloat regular = sizeWithFont(text, UIFont::fontWithName("Lato-Regular", 16)).width;
    const CGFloat bold = sizeWithFont(text, UIFont::fontWithName("Lato-Bold", 16)).width;
    const CGFloat black = sizeWithFont(text, UIFont::fontWithName("Lato-Black", 16)).width;
    EXPECT_LT(regular, bold);
    EXPECT_LT(bold, black);
}

TEST(UIFont, MetricsComeFromTheFacesTables) {
    // Lato: 2000 units per em, ascender 1610, descender -390, line gap 400.
    auto font = UIFont::fontWithName("Lato-Regular", 16);
    ASSERT_TRUE(font);
    // Metrics scale as font units × size / units-per-em. The ascender is 1610 × 16 / 2000 = 12.88
    // and the descender is −390 × 16 / 2000 = −3.12. The line height is (1610 + 390 + 400) × 16 /
    // 2000 = 19.2.
    EXPECT_NEAR(font->ascender(), 12.88, 1e-6);
    EXPECT_NEAR(font->descender(), -3.12, 1e-6);
    EXPECT_NEAR(font->lineHeight(), 19.2, 1e-6);
    EXPECT_GT(font->capHeight(), 10);
    EXPECT_LT(font->capHeight(), font->ascender());
    // fontWithSize keeps the face and rescales it, so doubling to 32 doubles the line height to
    // 38.4.
    auto bigger = font->fontWithSize(32);
    EXPECT_NEAR(bigger->lineHeight(), 38.4, 1e-6);
    EXPECT_EQ(bigger->fontName(), "Lato-Regular");
}

TEST(UIFont, UnknownNamesGiveNoFontAndFamiliesTheirRegularFace) {
    // An unknown face and a zero point size both yield nullptr rather than a fallback font.
    EXPECT_EQ(UIFont::fontWithName("NoSuchFace-Bold", 12), nullptr);
    EXPECT_EQ(UIFont::fontWithName("Lato-Regular", 0), nullptr);
    // A bare family name resolves to that family's Regular face.
    auto family = UIFont::fontWithName("Lato", 12);
    ASSERT_TRUE(family);
    EXPECT_EQ(family->fontName(), "Lato-Regular");
}

TEST(UIFont, SystemFontsAndEquality) {
    auto regular = UIFont::systemFontOfSize(14);
    auto bold = UIFont::boldSystemFontOfSize(14);
    ASSERT_TRUE(regular);
    ASSERT_TRUE(bold);
    EXPECT_FALSE(regular->fontName().empty());
    EXPECT_NE(regular->fontName(), bold->fontName());
    // isEqual takes the other font by reference, so the fresh system font is dereferenced. The
    // same size compares equal, and a size one point larger does not.
    EXPECT_TRUE(regular->isEqual(*UIFont::systemFontOfSize(14)));
    EXPECT_FALSE(regular->isEqual(*UIFont::systemFontOfSize(15)));
}
