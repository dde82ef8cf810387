#include <gtest/gtest.h>

#include <array>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/UIStringDrawing.h"

namespace {

std::shared_ptr<UIFont> lato() { return UIFont::fontWithName("Lato-Regular", 16); }

}  // namespace

TEST(UIStringDrawing, MeasuredWidthsMatchTheFontWithinAPixel) {
    // References: the sums of the glyphs' advance widths in Lato-Regular's
    // metrics table at 16 points.
    struct Case {
        const char* text;
        double width;
    };
    const std::array<Case, 4> cases{{
        {"0123456789", 92.8},
        {"Quindara photo gallery", 161.496},
        {"photo", 41.776},
        {"browse", 51.8},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CGSize size = sizeWithFont(c.text, lato());
        EXPECT_NEAR(size.width, c.width, 1.0);
        EXPECT_EQ(size.height, 20);  // line height 19.2, rounded up
    }
}

TEST(UIStringDrawing, ConstrainedTextBreaksBetweenWords) {
    // "Quindara photo" (110.2) fits in 120, " gallery" does not.
    const CGSize two = sizeWithFont("Quindara photo gallery", lato(), CGSizeMake(120, 1000));
    EXPECT_NEAR(two.width, 110.3, 1.0);
    EXPECT_EQ(two.height, 39);  // two lines of 19.2
    const CGSize one = sizeWithFont("Quindara photo gallery", lato(), CGSizeMake(120, 25));
    EXPECT_EQ(one.height, 20);  // only one line fits the height
    const CGSize wide = sizeWithFont("Quindara photo gallery", lato(), CGSizeMake(1000, 1000));
    EXPECT_EQ(wide.height, 20);
    // A word longer than the width is broken inside.
    const CGSize word = sizeWithFont("Quindaraquindara", lato(), CGSizeMake(60, 1000));
    EXPECT_LE(word.width, 60);
    EXPECT_GE(word.height, 39);
    EXPECT_EQ(sizeWithFont("", lato(), CGSizeMake(100, 100)), CGSizeZero);
}

TEST(UIStringDrawing, SingleLineForWidthTruncates) {
    const CGSize cut = sizeWithFont("Quindara photo gallery", lato(), 100, NSLineBreakByTruncatingTail);
    EXPECT_LE(cut.width, 100);
    EXPECT_GT(cut.width, 80);
    EXPECT_EQ(cut.height, 20);
}

TEST(UIStringDrawing, DrawsInTheFillColourBelowThePoint) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(60, 30), false, 1);
    UIColor::colorWithRed(0, 0, 1, 1)->setFill();
    drawAtPoint("MMM", CGPointMake(2, 2), UIFont::fontWithName("Lato-Black", 20));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(image);
    // Ink appears only below the top edge given, in blue.
    int inked = 0, aboveTop = 0;
    for (std::size_t y = 0; y < 30; ++y)
        for (std::size_t x = 0; x < 60; ++x) {
            const auto p = image->CGImage()->pixelAt(x, y);
            if (p.alpha < 200) continue;
            ++inked;
            if (y < 2) ++aboveTop;
            EXPECT_GT(p.blue, 200);
            EXPECT_LT(p.red, 60);
        }
    EXPECT_GT(inked, 50);
    EXPECT_EQ(aboveTop, 0);
}
