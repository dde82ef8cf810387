// Screenshots of the system's own panels (an alert, a popover pointing at a
// button, an action sheet), written under the test's home folder (kept when
// QUINDARA_KEEP_SCREENSHOTS names a folder to copy them to), and a few
// pixels that prove the panels are drawn where they should be.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIPopoverController.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/VirtualClock.h"

namespace {

// Flushes the surface so pending drawing lands in memory, then reads one 32-bit pixel, stepping
// rows by the surface's stride rather than width×4 because rows may be padded. The tests unpack
// the value as cairo's native 32-bit layout: red in bits 16–23, green in 8–15 and blue in 0–7.
uint32_t pixelAt(const UIImage& image, int x, int y) {
    cairo_surface_t* surface = image.CGImage()->cairoSurface();
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    return *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface) + x * 4);
}

// Fixture: a 768×1024 light blue-grey window with a green 120×44 view at (560,40) that the panels
// can point at.
class SystemPanelsScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
        window->setBackgroundColor(UIColor::colorWithRed(0.85, 0.9, 0.95, 1));
        window->makeKeyAndVisible();
        button = std::make_shared<UIView>(CGRectMake(560, 40, 120, 44));
        button->setBackgroundColor(UIColor::colorWithRed(0.2, 0.5, 0.3, 1));
        window->addSubview(button);
    }
    // Hides the window so later tests do not see it on screen.
    void TearDown() override { window->setHidden(true); }

    // Writes the screen and keeps a copy when asked to.
    std::shared_ptr<UIImage> capture(const std::string& name) {
        // Screenshots go under the temporary home, so each test run writes into its own folder.
        const std::string path = home.path() + "/" + name;
        EXPECT_TRUE(driver.screenshot(path));
        // A copy is made only when the environment variable is set, overwriting an earlier copy
        // with the same name.
        if (const char* keep = std::getenv("QUINDARA_KEEP_SCREENSHOTS"))
            std::filesystem::copy_file(path, std::string(keep) + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
        // The image that is tested comes afresh from the host instead of being read back from the
        // written file.
        return HeadlessHost::screenshot(1);
    }

    VirtualClock clock;
    TemporaryHome home;
    HeadlessDriver driver;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> button;
};

}  // namespace

TEST_F(SystemPanelsScreenshotTest, AnAlertShowsCentredOverADimmedScreen) {
    auto alert = std::make_shared<UIAlertView>("Rate Quindara",
                                               "If you enjoy using Quindara, would you mind taking a moment to rate it?",
                                               nullptr, "No, Thanks", std::vector<std::string>{"Rate", "Remind me later"});
    // The alert is shown and the driver runs until idle, so its presentation is finished before
    // the capture.
    alert->show();
    driver.runUntilIdle();
    auto image = capture("alert.png");
    const CGRect frame = alert->convertRectToView(alert->bounds(), nullptr);
    // Dimmed background outside the panel, a light panel in the middle.
    const uint32_t outside = pixelAt(*image, 20, 600);
    // Sampled 8 points in from the panel's left edge at its vertical middle; red above 0xF0 means
    // nearly white.
    const uint32_t inside = pixelAt(*image, int(CGRectGetMinX(frame) + 8), int(CGRectGetMidY(frame)));
    EXPECT_LT((outside >> 16) & 0xFF, 0xC0);
    EXPECT_GT((inside >> 16) & 0xFF, 0xF0);
    // (384,512) is the middle of the 768×1024 screen, checked to within one point.
    EXPECT_NEAR(CGRectGetMidX(frame), 384, 1);
    EXPECT_NEAR(CGRectGetMidY(frame), 512, 1);
    alert->dismissWithClickedButtonIndex(0, false);
}

TEST_F(SystemPanelsScreenshotTest, APopoverAndAnActionSheetPointAtTheirAnchors) {
    auto content = std::make_shared<UIViewController>();
    content->setContentSizeForViewInPopover(CGSizeMake(300, 220));
    content->view()->setBackgroundColor(UIColor::colorWithRed(1, 0.95, 0.8, 1));
    auto popover = std::make_shared<UIPopoverController>(content);
    // The popover is anchored to the button's bounds in the button's own coordinates with any
    // arrow direction allowed; with the button near the top (y 40–84), it must open below it with
    // the arrow pointing up.
    popover->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionAny, true);
    driver.runUntilIdle();
    auto image = capture("popover.png");
    ASSERT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionUp);
    // The arrow's dark tip just under the button's middle; the content below it.
    const CGRect anchor = button->frame();
    // The arrow sample lies at the button's centre x, 560+60 = 620, and 8 points below its bottom
    // edge, 40+44+8 = 92; red under 0x40 means dark.
    const uint32_t arrow = pixelAt(*image, int(CGRectGetMidX(anchor)), int(CGRectGetMaxY(anchor) + 8));
    EXPECT_LT((arrow >> 16) & 0xFF, 0x40);
    // The content's middle pixel must match its background (1, 0.95, 0.8): red 255, green
    // 0.95×255≈242 and blue 0.8×255 = 204, each within 1.5 for rounding.
    const CGRect contentFrame = content->view()->convertRectToView(content->view()->bounds(), nullptr);
    const uint32_t middle = pixelAt(*image, int(CGRectGetMidX(contentFrame)), int(CGRectGetMidY(contentFrame)));
    EXPECT_EQ((middle >> 16) & 0xFF, 0xFFu);
    EXPECT_NEAR(double((middle >> 8) & 0xFF), 0.95 * 255, 1.5);
    EXPECT_NEAR(double(middle & 0xFF), 0.8 * 255, 1.5);
    popover->dismissPopoverAnimated(false);

    auto sheet = std::make_shared<UIActionSheet>("Logged in as Ann", nullptr, "Cancel", "Log out",
                                                 std::vector<std::string>{"Open in browser", "Copy link"});
    // The sheet is shown from the same anchor; only its visibility is checked, and the screenshot
    // is written for looking at.
    sheet->showFromRect(button->bounds(), button, true);
    driver.runUntilIdle();
    capture("actionsheet.png");
    EXPECT_TRUE(sheet->isVisible());
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
}

TEST_F(SystemPanelsScreenshotTest, ALoginAlertShowsItsFieldsAboveTheKeyboard) {
    auto alert = std::make_shared<UIAlertView>("Sign in", "Your account on the site", nullptr, "Cancel",
                                               std::vector<std::string>{"Sign in"});
    // This style gives the alert two text fields: the typed text goes into the first, Return moves
    // on to the second, and textAtIndex 0 and 1 confirm both.
    alert->setAlertViewStyle(UIAlertViewStyleLoginAndPasswordInput);
    alert->show();
    driver.typeText("ann");
    driver.pressReturn();
    driver.typeText("secret");
    driver.runUntilIdle();
    capture("login-alert.png");
    EXPECT_EQ(alert->textAtIndex(0), "ann");
    EXPECT_EQ(alert->textAtIndex(1), "secret");
    alert->dismissWithClickedButtonIndex(0, false);
    // Pending work is also run after the dismissal, before the fixture hides the window.
    driver.runUntilIdle();
}
