// The small categories on platform classes and the inset label.
#include <gtest/gtest.h>

#include <array>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIScrollView.h"
#include "screens/ILInsetLabel.h"
#include "screens/UIApplication+AppDimensions.h"
#include "screens/UIImage+FromColor.h"
#include "screens/UIImage+Masks.h"
#include "screens/UIScrollView+CurrentPage.h"
#include "screens/UIFont+Quindara.h"
#include "tests/screens/ScreensTestSupport.h"

// A shown status bar takes 20 points off the height in either orientation: 1024 − 20 = 1004 in
// portrait, 768 − 20 = 748 in landscape; upside down and landscape right match their counterparts.
TEST(UIApplicationAppDimensions, SizeByOrientationAndStatusBar) {
    struct Row {
        const char* name;
        UIInterfaceOrientation orientation;
        bool statusBarHidden;
        CGSize size;
    };
    const std::array<Row, 6> rows{{
        {"portrait", UIInterfaceOrientationPortrait, false, CGSizeMake(768, 1004)},
        {"upside down", UIInterfaceOrientationPortraitUpsideDown, false, CGSizeMake(768, 1004)},
        {"landscape left", UIInterfaceOrientationLandscapeLeft, false, CGSizeMake(1024, 748)},
        {"landscape right", UIInterfaceOrientationLandscapeRight, false, CGSizeMake(1024, 748)},
        {"portrait without status bar", UIInterfaceOrientationPortrait, true, CGSizeMake(768, 1024)},
        {"landscape without status bar", UIInterfaceOrientationLandscapeLeft, true, CGSizeMake(1024, 768)},
    }};
    auto application = UIApplication::sharedApplication();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        application->setStatusBarHidden(row.statusBarHidden);
        application->setStatusBarOrientation(row.orientation);
        // Both the size for an explicit orientation and the current size, which is expected to
        // follow the application's status-bar orientation.
        EXPECT_TRUE(CGSizeEqualToSize(UIApplicationAppDimensions::sizeInOrientation(row.orientation), row.size));
        EXPECT_TRUE(CGSizeEqualToSize(UIApplicationAppDimensions::currentSize(), row.size));
    }
    // The shared application's state is put back for later tests.
    application->setStatusBarHidden(false);
    application->setStatusBarOrientation(UIInterfaceOrientationPortrait);
}

TEST(UIScrollViewCurrentPage, NearestPageToTheOffset) {
    auto scrollView = std::make_shared<UIScrollView>(CGRectMake(0, 0, 768, 500));
    scrollView->setContentSize(CGSizeMake(768 * 4, 500));
    struct Row {
        CGFloat offset;
        long page;
    };
    // Pages are 768 wide and the nearest is taken: 383 / 768 is just under 0.5 and gives page 0,
    // 384 is exactly 0.5 and gives page 1, and 2303 is just under 3 pages and gives 3.
    for (const Row& row : std::array<Row, 5>{{{0, 0}, {383, 0}, {384, 1}, {1536, 2}, {2303, 3}}}) {
        SCOPED_TRACE(row.offset);
        scrollView->setContentOffset(CGPointMake(row.offset, 0));
        EXPECT_EQ(UIScrollViewCurrentPage::currentPage(*scrollView), row.page);
    }
    // A zero-width scroll view is expected to report page 0.
    EXPECT_EQ(UIScrollViewCurrentPage::currentPage(UIScrollView(CGRectZero)), 0);
}

TEST(UIImageFromColor, OnePointOfTheColour) {
    auto image = UIImageFromColor::imageWithColor(UIColor::colorWithRed(1, 0.5, 0, 1));
    ASSERT_TRUE(image);
    EXPECT_TRUE(CGSizeEqualToSize(image->size(), CGSizeMake(1, 1)));
    // Green 0.5 lands at 0x7F or 0x80, within the tolerance of 2.
    EXPECT_TRUE(pixelNear(*image, 0, 0, 0xFF8000FF, 2));
}

TEST(UIImageMasks, PaintsTheColourThroughTheOpaquePartAtTheScreenScale) {
    // An icon opaque in its top half only.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(10, 10), false, 1);
    UIGraphicsGetCurrentContext()->setRGBFillColor(0, 0, 0, 1);
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, 10, 5));
    auto icon = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();

    // The mask is made at main-screen scale 2, which is set back to 1 straight afterwards so later
    // drawing is unaffected.
    UIGraphicsSetMainScreenScale(2);
    auto mask = UIImageMasks::newMaskInColor(*icon, UIColor::colorWithRed(0, 0, 1, 1));
    UIGraphicsSetMainScreenScale(1);
    ASSERT_TRUE(mask);
    EXPECT_DOUBLE_EQ(mask->scale(), 2);
    EXPECT_TRUE(CGSizeEqualToSize(mask->size(), CGSizeMake(10, 10)));
    // At scale 2 the mask has 20 × 20 pixels: pixel row 2 falls in the opaque top half and is
    // blue, row 17 in the transparent bottom half and has alpha 0.
    EXPECT_TRUE(pixelNear(*mask, 10, 2, 0x0000FFFF));
    EXPECT_EQ(pixelRGBA(*mask, 10, 17) & 0xFF, 0u);
}

TEST(ILInsetLabel, LaysTheTextOutWithinTheInsets) {
    auto label = std::make_shared<ILInsetLabel>(CGRectMake(30, 40, 200, 20));
    label->setFont(UIFontQuindara::normalCellFont());
    label->setNumberOfLines(0);
    label->setText("a long description of a saved page that needs several lines to show whole");
    label->setInsets({5, 10, 7, 10});
    label->resizeHeightToFitText();
    // Measured at 180 wide, the 200-point frame less the 10-point left and right insets; the frame
    // is expected to grow to that height plus the 5 + 7 of the top and bottom insets, keeping its
    // origin and width.
    const CGFloat measured = sizeWithFont(label->text(), label->font(), CGSizeMake(180, 1000000)).height;
    EXPECT_GT(measured, sizeWithFont("a", label->font()).height);
    EXPECT_TRUE(CGRectEqualToRect(label->frame(), CGRectMake(30, 40, 200, measured + 12)))
        << ::testing::PrintToString(label->frame());

    label->setText("");
    label->resizeHeightToFitText();
    // Empty text leaves only the insets: 5 + 7 = 12.
    EXPECT_DOUBLE_EQ(label->frame().size.height, 12);
}

TEST(ILInsetLabel, DrawsItsTextInsideTheInsets) {
    auto label = std::make_shared<ILInsetLabel>(CGRectMake(0, 0, 200, 40));
    label->setBackgroundColor(UIColor::whiteColor());
    label->setFont(UIFont::fontWithName("Lato-Black", 30));
    label->setText("WWWWWWWWWW");
    // Left inset 60 and right 10; the scan leaves 2 points of slack on each side of the 60-point
    // boundary.
    label->setInsets({0, 60, 0, 10});
    auto shot = screenshotOf(*label, "inset-label");
    int inkInMargin = 0, inkInText = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 58; ++x) inkInMargin += !pixelNear(*shot, x, y, 0xFFFFFFFF, 20);
        for (int x = 62; x < 190; ++x) inkInText += !pixelNear(*shot, x, y, 0xFFFFFFFF, 20);
    }
    // No non-white pixel in the margin, and plenty in the text band, where a heavy 30-point face
    // of W's makes the count large.
    EXPECT_EQ(inkInMargin, 0);
    EXPECT_GT(inkInText, 100);
}
