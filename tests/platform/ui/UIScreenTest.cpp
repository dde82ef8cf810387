/*
 * Checks that mainScreen returns one shared instance with portrait bounds of 768 by 1024 points,
 * and that its scale follows the graphics layer's main-screen scale setting.
 */
#include "platform/ui/UIScreen.h"

#include <gtest/gtest.h>

#include "platform/graphics/UIGraphics.h"

TEST(UIScreen, BoundsAreThePortraitTabletScreenInPoints) {
    auto screen = UIScreen::mainScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(UIScreen::mainScreen(), screen);
    EXPECT_EQ(screen->bounds(), CGRectMake(0, 0, 768, 1024));
}

TEST(UIScreen, ScaleFollowsTheMainScreenScaleSetting) {
    const CGFloat before = UIGraphicsGetMainScreenScale();
    EXPECT_DOUBLE_EQ(UIScreen::mainScreen()->scale(), before);
    UIGraphicsSetMainScreenScale(2.0);
    EXPECT_DOUBLE_EQ(UIScreen::mainScreen()->scale(), 2.0);
    // The previous scale is restored so later tests see the value they started with.
    UIGraphicsSetMainScreenScale(before);
    EXPECT_DOUBLE_EQ(UIScreen::mainScreen()->scale(), before);
}
