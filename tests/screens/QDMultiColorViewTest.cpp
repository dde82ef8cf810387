/*
 * Renders the multi-colour band view into screenshots and samples single pixels to check where its
 * bands fall. Bands stack from the top, each as tall as its height in points. A height of 0
 * stretches that band to the bottom, which pushes any later band off the view. The view raises
 * when it is given fewer heights than colours.
 */
#include "screens/QDMultiColorView.h"

#include <gtest/gtest.h>

#include "platform/foundation/NSException.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {
// The pixels are packed as 0xRRGGBBAA.
constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0x0000FFFF, kWhite = 0xFFFFFFFF;

// Red, blue and green bands (as many as `sizes` has) over a white background, 40 points wide.
std::shared_ptr<UIImage> paint(CGFloat height, std::vector<long> sizes, const std::string& name) {
    std::vector<std::shared_ptr<UIColor>> colors{UIColor::colorWithRed(1, 0, 0, 1), UIColor::colorWithRed(0, 0, 1, 1),
                                                 UIColor::colorWithRed(0, 1, 0, 1)};
    // The colour list is cut to one colour per height; for example, {44, 0} keeps red and blue.
    colors.resize(sizes.size());
    auto view = std::make_shared<QDMultiColorView>(CGRectMake(0, 0, 40, height), colors, std::move(sizes));
    view->setBackgroundColor(UIColor::whiteColor());
    return screenshotOf(*view, name);
}
}  // namespace

TEST(QDMultiColorView, AZeroHeightStretchesTheBandToTheBottom) {
    // Red fills rows 0 to 43, and blue, with height 0, fills row 44 down to the last row, 299.
    auto image = paint(300, {44, 0}, "multicolor-two-bands");
    EXPECT_TRUE(pixelNear(*image, 20, 0, kRed));
    EXPECT_TRUE(pixelNear(*image, 20, 43, kRed));
    EXPECT_TRUE(pixelNear(*image, 20, 44, kBlue));
    EXPECT_TRUE(pixelNear(*image, 39, 299, kBlue));
}

TEST(QDMultiColorView, BandsAfterAStretchedOneStartAtTheBottomAndAreClippedAway) {
    // Red takes 10 rows and blue stretches to the bottom. Green's 30 rows would start at row 100,
    // past the view, so row 99 is still blue.
    auto image = paint(100, {10, 0, 30}, "multicolor-middle-zero");
    EXPECT_TRUE(pixelNear(*image, 5, 5, kRed));
    EXPECT_TRUE(pixelNear(*image, 5, 50, kBlue));
    EXPECT_TRUE(pixelNear(*image, 5, 99, kBlue));
}

TEST(QDMultiColorView, AStretchedBandEndsAtTheWholePointsOfTheHeight) {
    // 100.9 points high: the band stops at 100, leaving the last row to the background.
    auto view = std::make_shared<QDMultiColorView>(CGRectMake(0, 0, 40, 101),
                                                   std::vector<std::shared_ptr<UIColor>>{UIColor::colorWithRed(1, 0, 0, 1)},
                                                   std::vector<long>{0});
    view->setBackgroundColor(UIColor::whiteColor());
    // The bounds become fractional after construction. Row 100 is only partly covered, so it is
    // matched against white with a wider tolerance of 40.
    view->setBounds(CGRectMake(0, 0, 40, 100.9));
    auto fractional = screenshotOf(*view, "multicolor-fraction");
    EXPECT_TRUE(pixelNear(*fractional, 20, 99, kRed));
    EXPECT_TRUE(pixelNear(*fractional, 20, 100, kWhite, 40));
}

TEST(QDMultiColorView, FewerHeightsThanColoursRaises) {
    // Two colours with one height must throw NSException.
    EXPECT_THROW(QDMultiColorView(CGRectMake(0, 0, 10, 10),
                                  {UIColor::whiteColor(), UIColor::blackColor()}, std::vector<long>{5}),
                 NSException);
}
