/*
 * Checks UIButton sizing, per-state values, layout and highlighting. A table drives intrinsic size
 * from image, title, content insets, title insets and background image. Other tests check that
 * values fall back to the normal state, that image and title are laid out as a centred pair with
 * insets shifting them, and that a highlighted image is darkened. blankImage makes solid images at
 * scale 1, so their pixel size equals the size asked for.
 */
#include "platform/ui/UIButton.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

std::shared_ptr<UIImage> blankImage(CGSize size) {
    // Scale 1 and a non-opaque context make the image exactly `size` in points and pixels.
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
    UIColor::redColor()->setFill();
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, size.width, size.height));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

class UIButtonTest : public UITestFixture {};

}  // namespace

TEST_F(UIButtonTest, IntrinsicSizeFollowsImageTitleAndContentInsets) {
    auto font = UIFont::boldSystemFontOfSize(15);
    const CGSize title = sizeWithFont("Retry", font);
    struct Row {
        const char* name;
        CGSize image;  // zero: none
        const char* title;
        UIEdgeInsets content;
        UIEdgeInsets titleInsets;
        CGSize background;  // zero: none
        CGSize expected;
    };
    // "content insets add" gives 40 + 10 + 12 = 62 by 20 + 5 + 7 = 32. Image and title side by
    // side add their widths and take the taller height, 50. A background image only raises the
    // size, so the 10 by 10 image still yields 100 by 44.
    const std::array<Row, 7> rows{{
        {"nothing", {}, "", {}, {}, {}, CGSizeMake(0, 0)},
        {"image", CGSizeMake(40, 20), "", {}, {}, {}, CGSizeMake(40, 20)},
        {"title", {}, "Retry", {}, {}, {}, title},
        {"image and title side by side", CGSizeMake(40, 50), "Retry", {}, {}, {},
         CGSizeMake(40 + title.width, 50)},
        {"content insets add", CGSizeMake(40, 20), "", UIEdgeInsetsMake(5, 10, 7, 12), {}, {}, CGSizeMake(62, 32)},
        {"title insets do not", {}, "Retry", {}, UIEdgeInsetsMake(0, 30, 0, 30), {}, title},
        {"background is a minimum", CGSizeMake(10, 10), "", {}, {}, CGSizeMake(100, 44), CGSizeMake(100, 44)},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        // A zero width in the table means no image or background is set.
        if (row.image.width > 0) button->setImage(blankImage(row.image), UIControlStateNormal);
        button->setTitle(row.title, UIControlStateNormal);
        button->setContentEdgeInsets(row.content);
        button->setTitleEdgeInsets(row.titleInsets);
        if (row.background.width > 0) button->setBackgroundImage(blankImage(row.background), UIControlStateNormal);
        EXPECT_EQ(button->intrinsicContentSize().width, row.expected.width);
        EXPECT_EQ(button->intrinsicContentSize().height, row.expected.height);
        button->sizeToFit();
        // sizeToFit takes the same width as intrinsicContentSize.
        EXPECT_EQ(button->bounds().size.width, row.expected.width);
    }
}

TEST_F(UIButtonTest, ValuesFollowTheStateAndFallBackToNormal) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setTitle("Go", UIControlStateNormal);
    button->setTitle("Going", UIControlStateHighlighted);
    button->setTitleColor(UIColor::lightGrayColor(), UIControlStateHighlighted);
    EXPECT_EQ(button->currentTitle(), "Go");
    // With no title colour set for the normal state, the current colour is white.
    EXPECT_TRUE(button->currentTitleColor()->isEqual(*UIColor::whiteColor()));
    button->setHighlighted(true);
    EXPECT_EQ(button->currentTitle(), "Going");
    EXPECT_EQ(button->titleLabel()->text(), "Going");
    EXPECT_TRUE(button->titleLabel()->textColor()->isEqual(*UIColor::lightGrayColor()));
    button->setHighlighted(false);
    button->setSelected(true);
    // The selected state has no title of its own, so the normal one shows.
    EXPECT_EQ(button->currentTitle(), "Go") << "no value of its own: the normal one";
    button->setTitle("", UIControlStateNormal);
    // An empty title hides the title label.
    EXPECT_TRUE(button->titleLabel()->isHidden());
}

TEST_F(UIButtonTest, LaysOutImageThenTitleCentredWithInsetsShifting) {
    auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 200, 60));
    button->setImage(blankImage(CGSizeMake(20, 20)), UIControlStateNormal);
    button->setTitle("Share", UIControlStateNormal);
    button->layoutIfNeeded();
    EXPECT_EQ(button->titleLabel()->superview(), button);
    EXPECT_EQ(button->imageView()->superview(), button);
    const CGFloat titleWidth = button->titleLabel()->frame().size.width;
    // The image (20 wide) and title are centred together in 200 points, so the image starts at
    // half the space left over, rounded. The title follows right after it. Vertically the image
    // sits at (60 - 20) / 2 = 20.
    const CGFloat left = std::round((200 - 20 - titleWidth) / 2);
    EXPECT_EQ(button->imageView()->frame().origin.x, left);
    EXPECT_EQ(button->imageView()->frame().origin.y, 20);
    EXPECT_EQ(button->titleLabel()->frame().origin.x, left + 20);
    // An inset on one side shifts a centred part by half of it.
    button->setImageEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 10));
    button->layoutIfNeeded();
    // A right image inset of 10 moves the centred image left by half of it, 5.
    EXPECT_EQ(button->imageView()->frame().origin.x, left - 5);
    button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    button->setContentEdgeInsets(UIEdgeInsetsMake(0, 8, 0, 0));
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->frame().origin.x, 8);
    // Left alignment with an 8-point left content inset puts the image at 8 and the title at 8 +
    // 20 = 28.
    EXPECT_EQ(button->titleLabel()->frame().origin.x, 28);
}

TEST_F(UIButtonTest, HighlightDarkensTheImageUnlessTurnedOff) {
    auto image = blankImage(CGSizeMake(10, 10));
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setImage(image, UIControlStateNormal);
    button->setHighlighted(true);
    auto shown = button->imageView()->image();
    ASSERT_TRUE(shown);
    // While highlighted the image view shows a derived image, not the original.
    EXPECT_NE(shown, image);
    EXPECT_LT((pixelAt(*shown, 5, 5) >> 16) & 0xFF, 0xE0) << "red is darker";
    button->setAdjustsImageWhenHighlighted(false);
    // With the adjustment turned off, the highlighted button shows the original image object.
    EXPECT_EQ(button->imageView()->image(), image);
}
