#include <gtest/gtest.h>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/VirtualClock.h"
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/progress/PHBarProgressView.h"
#include "widgets/progress/PHRoundProgressView.h"

namespace {

class PHProgressIndicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
        window->setBackgroundColor(UIColor::blackColor());
        window->makeKeyAndVisible();
    }
    void TearDown() override { window->setHidden(true); }

    VirtualClock clock;
    std::shared_ptr<UIWindow> window;
};

}  // namespace

TEST_F(PHProgressIndicatorTest, DefaultsAndRedrawOnEveryChange) {
    auto round = std::make_shared<PHRoundProgressView>();
    EXPECT_EQ(round->frame(), CGRectMake(0, 0, 37, 37));
    EXPECT_FALSE(round->isAnnular());
    auto bar = std::make_shared<PHBarProgressView>();
    EXPECT_EQ(bar->frame(), CGRectMake(0, 0, 120, 20));

    round->layer()->renderInContext(*CGContext::createImageContext(CGSizeMake(37, 37), false, 1));
    ASSERT_FALSE(round->layer()->needsDisplay());
    round->setAnnular(true);
    EXPECT_TRUE(round->layer()->needsDisplay());
}

TEST_F(PHProgressIndicatorTest, ScreenshotOfPieRingAndBar) {
    // Large views so that the chosen pixels sit well inside each shape.
    auto pie = std::make_shared<PHRoundProgressView>(CGRectMake(100, 100, 100, 100));
    pie->setProgress(0.25f);
    auto ring = std::make_shared<PHRoundProgressView>(CGRectMake(300, 100, 100, 100));
    ring->setAnnular(true);
    ring->setProgress(0.5f);
    auto bar = std::make_shared<PHBarProgressView>(CGRectMake(100, 300, 200, 40));
    bar->setProgress(0.5f);
    window->addSubview(pie);
    window->addSubview(ring);
    window->addSubview(bar);

    auto shot = HeadlessHost::screenshot(1);
    ASSERT_NE(shot, nullptr);
    HeadlessHost::writeScreenshot(screenshotFolder() + "/progress-indicators.png", 1);

    // Pie: the first quarter (twelve to three o'clock) is white, the rest the faint background.
    EXPECT_TRUE(pixelNear(*shot, 170, 130, 0xFFFFFFFF));
    EXPECT_TRUE(pixelNear(*shot, 130, 170, 0x1A1A1AFF, 6));
    // Ring: the right half is drawn in white, the left in the faint tint; the middle is empty.
    EXPECT_TRUE(pixelNear(*shot, 397, 150, 0xFFFFFFFF, 30));
    EXPECT_TRUE(pixelNear(*shot, 303, 150, 0x1A1A1AFF, 12));
    EXPECT_TRUE(pixelNear(*shot, 350, 150, 0x000000FF));
    // Bar: filled up to the middle, empty (black ground) beyond it, outlined.
    EXPECT_TRUE(pixelNear(*shot, 150, 320, 0xFFFFFFFF));
    EXPECT_TRUE(pixelNear(*shot, 250, 320, 0x000000FF));
    EXPECT_TRUE(pixelNear(*shot, 250, 302, 0xFFFFFFFF, 40));
}
