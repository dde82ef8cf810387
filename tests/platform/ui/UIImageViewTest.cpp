/*
 * Checks where UIImageView places an image inside its bounds for each content mode, through the
 * static rectForContentMode. Also checks how a view built from an image and a highlighted image
 * sizes itself and switches between the two when highlighted. Test images are blank bitmaps drawn
 * through the UIGraphics image context.
 */
#include "platform/ui/UIImageView.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/graphics/UIGraphics.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

// Renders an empty, non-opaque bitmap at scale 1, so its size in points equals the requested size.
std::shared_ptr<UIImage> blankImage(CGSize size) {
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

}  // namespace

TEST(UIImageView, ContentModesPlaceTheImage) {
    struct Row {
        const char* name;
        UIViewContentMode mode;
        CGRect expected;
    };
    // A 40 × 20 image in 100 × 100 bounds.
    const std::array<Row, 8> rows{{
        {"fill", UIViewContentModeScaleToFill, CGRectMake(0, 0, 100, 100)},
        {"aspect fit", UIViewContentModeScaleAspectFit, CGRectMake(0, 25, 100, 50)},
        {"aspect fill", UIViewContentModeScaleAspectFill, CGRectMake(-50, 0, 200, 100)},
        {"centre", UIViewContentModeCenter, CGRectMake(30, 40, 40, 20)},
        {"top left", UIViewContentModeTopLeft, CGRectMake(0, 0, 40, 20)},
        {"bottom right", UIViewContentModeBottomRight, CGRectMake(60, 80, 40, 20)},
        {"top", UIViewContentModeTop, CGRectMake(30, 0, 40, 20)},
        {"left", UIViewContentModeLeft, CGRectMake(0, 40, 40, 20)},
    }};
    // Worked numbers for a 40 by 20 image in 100 by 100 bounds: aspect fit scales by min(100/40,
    // 100/20) = 2.5 to 100 by 50 and centres it at y 25. Aspect fill scales by the max, 5, to 200
    // by 100 at x -50. Centre puts 40 by 20 at ((100 - 40)/2, (100 - 20)/2) = (30, 40). Bottom
    // right puts it at (60, 80).
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(CGRectEqualToRect(
            UIImageView::rectForContentMode(row.mode, CGSizeMake(40, 20), CGRectMake(0, 0, 100, 100)), row.expected));
    }
}

TEST(UIImageView, TakesItsImagesSizeAndShowsTheHighlightedImageWhileHighlighted) {
    auto image = blankImage(CGSizeMake(40, 20));
    auto highlighted = blankImage(CGSizeMake(10, 10));
    auto view = std::make_shared<UIImageView>(image, highlighted);
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(0, 0, 40, 20)));
    EXPECT_EQ(view->intrinsicContentSize().width, 40);
    EXPECT_FALSE(view->isUserInteractionEnabled());
    view->setHighlighted(true);
    EXPECT_EQ(view->displayedImage(), highlighted);
    // With no highlighted image, the view falls back to the plain image while still highlighted.
    view->setHighlightedImage(nullptr);
    EXPECT_EQ(view->displayedImage(), image);
    view->setImage(nullptr);
    // With no image, the intrinsic width is -1 rather than 0.
    EXPECT_EQ(view->intrinsicContentSize().width, -1);
}
