// The small buttons and labels shared by the screens, and a screenshot of them together.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/graphics/CAGradientLayer.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/ui/UILabel.h"
#include "screens/NSString+TruncateToWidth.h"
#include "screens/QDBiggerButton.h"
#include "screens/QDCustomButton.h"
#include "screens/QDCustomFontLabel.h"
#include "screens/QDExtraHitAreaButton.h"
#include "screens/QDFavoriteButton.h"
#include "screens/UIFont+Quindara.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {
// The test bundle's button colours (ScreensTestSupport.cpp).
constexpr uint32_t kPrimaryHighlight = 0x3FA7D6FF, kPrimaryShadow = 0x1D6FA5FF;
// At rest each gradient has the highlight as its first stop and the shadow as its second; the
// tests below expect a pressed button to swap them.
constexpr uint32_t kSecondaryHighlight = 0x9A9A9AFF, kSecondaryShadow = 0x6B6B6BFF;

}  // namespace

// The second constructor argument, 1, selects the secondary colours. setHighlighted(true) swaps
// the two gradient stops, and setHighlighted(false) puts the highlight first again.
TEST(QDCustomButton, PressingASecondaryButtonTurnsItsGradientUpsideDown) {
    auto button = std::make_shared<QDCustomButton>(CGRectMake(0, 0, 120, 40), 1);
    ASSERT_EQ(button->gradient()->colors().size(), 2u);
    EXPECT_TRUE(colorNear(UIColor::colorWithCGColor(button->gradient()->colors()[0]), kSecondaryHighlight));
    button->setHighlighted(true);
    EXPECT_TRUE(colorNear(UIColor::colorWithCGColor(button->gradient()->colors()[0]), kSecondaryShadow));
    EXPECT_TRUE(colorNear(UIColor::colorWithCGColor(button->gradient()->colors()[1]), kSecondaryHighlight));
    EXPECT_TRUE(button->isHighlighted());
    button->setHighlighted(false);
    EXPECT_TRUE(colorNear(UIColor::colorWithCGColor(button->gradient()->colors()[0]), kSecondaryHighlight));
}

// After the frame becomes 200×50 at (10,10), layout must place the gradient at the button's own
// bounds, origin (0,0), not at the frame's origin. A second awakeFromNib must leave exactly one
// CAGradientLayer among the sublayers.
TEST(QDCustomButton, TheGradientFollowsTheBoundsAndASecondSetUpReplacesIt) {
    auto button = std::make_shared<QDCustomButton>(CGRectMake(0, 0, 120, 40), 0);
    button->setFrame(CGRectMake(10, 10, 200, 50));
    button->layoutIfNeeded();
    EXPECT_TRUE(CGRectEqualToRect(button->gradient()->frame(), CGRectMake(0, 0, 200, 50)));
    button->awakeFromNib();
    std::size_t gradients = 0;
    for (const auto& sublayer : button->layer()->sublayers())
        if (std::dynamic_pointer_cast<CAGradientLayer>(sublayer)) ++gradients;
    EXPECT_EQ(gradients, 1u);
}

// With an extra area of 10, the 20×20 button accepts points from -10 to 30 on each axis, in its
// own coordinates: -9 and 29.5 fall inside, -11 and 31 outside. The frame origin (100,100) plays
// no part.
TEST(QDExtraHitAreaButton, TakesTouchesInTheMarginAroundIt) {
    auto button = std::make_shared<QDExtraHitAreaButton>(CGRectMake(100, 100, 20, 20));
    button->setExtraHitArea(10);
    struct Row {
        const char* name;
        CGPoint point;
        bool hit;
    };
    const std::array<Row, 5> rows{{
        {"left margin, below the bottom edge", CGPointMake(-9, 25), true},
        {"just past the left margin", CGPointMake(-11, 10), false},
        {"inside", CGPointMake(10, 10), true},
        {"bottom-right corner of the margin", CGPointMake(29.5, 29.5), true},
        {"past the bottom margin", CGPointMake(10, 31), false},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only a hitTest result that is the button itself counts as a hit; any other view, or
        // nullptr, is a miss.
        EXPECT_EQ(button->hitTest(row.point, nullptr) == button, row.hit);
    }
}

// awakeFromNib sets the "favorite-off" image, and setFavorited switches the normal-state image
// between the two named images. The shared_ptr comparison checks that the very object returned by
// imageNamed is used.
TEST(QDFavoriteButton, ShowsTheHeartOfItsState) {
    auto button = std::make_shared<QDFavoriteButton>(CGRectMake(0, 0, 24, 22));
    button->awakeFromNib();
    const auto off = UIImage::imageNamed("favorite-off");
    const auto on = UIImage::imageNamed("favorite-on");
    ASSERT_TRUE(on && off);
    EXPECT_EQ(button->imageForState(UIControlStateNormal), off);
    button->setFavorited(true);
    EXPECT_TRUE(button->favorited());
    EXPECT_EQ(button->imageForState(UIControlStateNormal), on);
    button->setFavorited(false);
    EXPECT_EQ(button->imageForState(UIControlStateNormal), off);
}

// A plain UIButton with the same title and font gives the natural size. The bigger button must
// equal it plus extraWidth and extraHeight, and negative extras shrink it: -4 and -2 take 4 off
// the width and 2 off the height.
TEST(QDBiggerButton, AddsItsExtrasToTheNaturalSize) {
    auto plain = std::make_shared<UIButton>(CGRectZero);
    auto bigger = std::make_shared<QDBiggerButton>(CGRectZero);
    for (auto& button : {plain, std::static_pointer_cast<UIButton>(bigger)}) {
        button->setTitle("sort", UIControlStateNormal);
        button->titleLabel()->setFont(UIFontQuindara::normalCellFont());
    }
    const CGSize natural = plain->intrinsicContentSize();
    bigger->setExtraWidth(10);
    EXPECT_DOUBLE_EQ(bigger->intrinsicContentSize().width, natural.width + 10);
    EXPECT_DOUBLE_EQ(bigger->intrinsicContentSize().height, natural.height);
    bigger->setExtraWidth(-4);
    bigger->setExtraHeight(-2);
    EXPECT_DOUBLE_EQ(bigger->intrinsicContentSize().width, natural.width - 4);
    EXPECT_DOUBLE_EQ(bigger->intrinsicContentSize().height, natural.height - 2);
}

// The label keeps the point size of the font it already has (20) and takes the named face on
// awakeFromNib. An unknown face leaves the font from the previous call in place.
TEST(QDCustomFontLabel, TakesTheNamedFaceAtItsCurrentSize) {
    auto label = std::make_shared<QDCustomFontLabel>(CGRectMake(0, 0, 100, 30));
    label->setFont(UIFont::systemFontOfSize(20));
    label->setCustomFont("Lato-Black");
    label->awakeFromNib();
    EXPECT_EQ(label->font()->fontName(), "Lato-Black");
    EXPECT_DOUBLE_EQ(label->font()->pointSize(), 20);
    label->setCustomFont("No-Such-Face");
    label->awakeFromNib();
    EXPECT_EQ(label->font()->fontName(), "Lato-Black");
}

TEST(NSStringTruncateToWidth, ShortensWithAnEllipsisAndNeverExceedsTheWidth) {
    const auto font = UIFontQuindara::normalCellFont();
    const std::string fits = "latest";
    // A string that already fits the width comes back unchanged, with no ellipsis.
    EXPECT_EQ(NSStringTruncateToWidth::stringByTruncatingToWidth(fits, 200, font), fits);

    struct Row {
        const char* name;
        std::string text;
        CGFloat width;
    };
    const std::array<Row, 3> rows{{
        {"plain text", "most favorited cards of all time", 80},
        {"accented text", "\u00e9t\u00e9 \u00e0 la mer, \u00e9t\u00e9 \u00e0 la plage", 60},
        {"wide characters", "\u65e5\u672c\u8a9e\u306e\u30bf\u30a4\u30c8\u30eb\u3067\u3059", 50},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string result = NSStringTruncateToWidth::stringByTruncatingToWidth(row.text, row.width, font);
        // size() counts bytes, and 3 is the UTF-8 length of U+2026 alone, so each result must hold
        // at least the ellipsis.
        ASSERT_GE(result.size(), 3u);
        EXPECT_EQ(result.substr(result.size() - 3), "\u2026");
        // The width is measured with the ellipsis included, so the whole result must fit the
        // limit.
        EXPECT_LE(sizeWithFont(result, font).width, row.width);
        // The bytes before the ellipsis must be a prefix of the original text, so multi-byte
        // characters are kept whole rather than re-encoded.
        EXPECT_EQ(row.text.compare(0, result.size() - 3, result, 0, result.size() - 3), 0);
    }
}

// With room for the ellipsis plus one point, the result is the bare ellipsis. With room for only
// half the ellipsis, the result is the empty string.
TEST(NSStringTruncateToWidth, TooNarrowForOneCharacterGivesTheEllipsisOrNothing) {
    const auto font = UIFontQuindara::normalCellFont();
    const CGFloat ellipsis = sizeWithFont("\u2026", font).width;
    EXPECT_EQ(NSStringTruncateToWidth::stringByTruncatingToWidth("WWWW", ellipsis + 1, font), "\u2026");
    EXPECT_EQ(NSStringTruncateToWidth::stringByTruncatingToWidth("WWWW", ellipsis / 2, font), "");
}

// Builds a 320×200 white sheet holding a resting primary button, a pressed secondary button, a
// custom-font label and two favourite buttons, renders it under the name buttons-and-labels, then
// samples pixels.
TEST(ButtonsAndLabels, Screenshot) {
    auto sheet = std::make_shared<UIView>(CGRectMake(0, 0, 320, 200));
    sheet->setBackgroundColor(UIColor::whiteColor());
    auto primary = std::make_shared<QDCustomButton>(CGRectMake(20, 20, 130, 44), 0);
    primary->setTitle("log in", UIControlStateNormal);
    primary->titleLabel()->setFont(UIFontQuindara::modalButtonFont());
    primary->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    auto secondary = std::make_shared<QDCustomButton>(CGRectMake(170, 20, 130, 44), 1);
    secondary->setTitle("cancel", UIControlStateNormal);
    secondary->titleLabel()->setFont(UIFontQuindara::modalButtonFont());
    secondary->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    // Pressed, so this button's gradient shows the shadow on top.
    secondary->setHighlighted(true);
    auto label = std::make_shared<QDCustomFontLabel>(CGRectMake(20, 90, 280, 30));
    label->setFont(UIFont::systemFontOfSize(22));
    label->setCustomFont("Lato-Bold");
    label->awakeFromNib();
    label->setText("Quindara favourites");
    // The first favourite button is only set to favourited; the second is only given awakeFromNib,
    // so it shows the off image.
    auto on = std::make_shared<QDFavoriteButton>(CGRectMake(20, 140, 24, 22));
    on->setFavorited(true);
    auto off = std::make_shared<QDFavoriteButton>(CGRectMake(60, 140, 24, 22));
    off->awakeFromNib();
    for (const auto& view : std::initializer_list<std::shared_ptr<UIView>>{primary, secondary, label, on, off})
        sheet->addSubview(view);

    // Both buttons span y 20 to 64, so y 22 lies 2 points below their top and y 61 lies 3 points
    // above their bottom. x 30 falls in the primary button (20 to 150), and x 180 in the secondary
    // one (170 to 300).
    auto shot = screenshotOf(*sheet, "buttons-and-labels");
    // The gradients: highlight on top, shadow below; the pressed one the other way round.
    EXPECT_TRUE(pixelNear(*shot, 30, 22, kPrimaryHighlight, 12));
    EXPECT_TRUE(pixelNear(*shot, 30, 61, kPrimaryShadow, 12));
    EXPECT_TRUE(pixelNear(*shot, 180, 22, kSecondaryShadow, 12));
    EXPECT_TRUE(pixelNear(*shot, 180, 61, kSecondaryHighlight, 12));
    // The title is drawn over the gradient, not hidden behind it.
    int whitePixels = 0;
    // Counts near-white pixels in a box inside the primary button around its title. More than 20
    // means the white title shows above the gradient.
    for (int x = 40; x < 130; ++x)
        for (int y = 30; y < 55; ++y) whitePixels += pixelNear(*shot, x, y, 0xFFFFFFFF, 30);
    EXPECT_GT(whitePixels, 20);
    // Dark text of the label; the filled heart and the empty middle of the outlined one.
    int darkPixels = 0;
    // The label spans y 90 to 120. Counting near-black pixels over x 20 to 200 checks that its
    // text was drawn dark.
    for (int x = 20; x < 200; ++x)
        for (int y = 90; y < 120; ++y) darkPixels += pixelNear(*shot, x, y, 0x000000FF, 60);
    EXPECT_GT(darkPixels, 50);
    // (32,150) falls inside the favourited heart at x 20 to 44, and (72,150) inside the other at x
    // 60 to 84, which must show white there.
    EXPECT_TRUE(pixelNear(*shot, 32, 150, 0xDE2938FF, 12));
    EXPECT_TRUE(pixelNear(*shot, 72, 150, 0xFFFFFFFF));
}
