// The search popover's tabs: colours by state, shown at once, and the
// rounded top corners.
#include "screens/QDTabButton.h"

#include <gtest/gtest.h>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "tests/screens/ScreensTestSupport.h"

TEST(QDTabButton, ShowsTheColoursOfItsStateAtOnce) {
    auto tab = std::make_shared<QDTabButton>(CGRectMake(0, 0, 150, 39));
    EXPECT_FALSE(tab->active());
    EXPECT_TRUE(pixelNear(*tab->backgroundImageForState(UIControlStateNormal), 0, 0, 0xFFFFFFFF)) << "white until set";

    tab->setInactiveBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
    tab->setInactiveTextColor(UIColor::colorWithRed(0, 0, 1, 1));
    tab->setActiveBackgroundColor(UIColor::colorWithRed(0, 1, 0, 1));
    tab->setActiveTextColor(UIColor::colorWithRed(1, 1, 1, 1));
    EXPECT_TRUE(pixelNear(*tab->backgroundImageForState(UIControlStateNormal), 0, 0, 0xFF0000FF));
    EXPECT_TRUE(colorNear(tab->titleColorForState(UIControlStateNormal), 0x0000FFFF));

    tab->setActive(true);
    EXPECT_TRUE(pixelNear(*tab->backgroundImageForState(UIControlStateNormal), 0, 0, 0x00FF00FF));
    EXPECT_TRUE(colorNear(tab->titleColorForState(UIControlStateNormal), 0xFFFFFFFF));

    // Drawn, the top corners are cut round and the bottom ones stay square
    // (the mask is made by the first drawing and cuts from then on).
    screenshotOf(*tab, "tab-button");
    auto picture = screenshotOf(*tab, "tab-button");
    EXPECT_EQ(pixelRGBA(*picture, 0, 0) & 0xFF, 0u) << "top-left corner cut";
    EXPECT_EQ(pixelRGBA(*picture, 149, 0) & 0xFF, 0u) << "top-right corner cut";
    EXPECT_TRUE(pixelNear(*picture, 0, 38, 0x00FF00FF)) << "bottom-left corner kept";
    EXPECT_TRUE(pixelNear(*picture, 75, 2, 0x00FF00FF));
}
