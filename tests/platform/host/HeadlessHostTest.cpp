/*
 * Drives a full-size window through the headless host and its driver, checking screenshots pixel
 * by pixel, the status bar's network flag, synthetic gestures, and how idle runs treat animations
 * on a virtual clock. Each test gets a fresh 768 by 1024 white key window from the fixture. Tests
 * add views to it, then act through the driver or HeadlessHost::screenshot on the shared
 * application state, and read results back from cairo surfaces or view state. TearDown hides the
 * window and puts device orientation, status bar orientation and status bar visibility back to
 * portrait and shown, because those live on singletons that outlast a single test.
 */
#include "platform/host/HeadlessHost.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>

#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/graphics/CAAnimation.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/VirtualClock.h"

namespace {

// Reads one pixel as a native-endian 32-bit word, which for cairo's ARGB32 image surfaces is
// 0xAARRGGBB with premultiplied color; there is no bounds check, so x and y must lie inside the
// surface.
uint32_t pixelAt(const UIImage& image, int x, int y) {
    cairo_surface_t* surface = image.CGImage()->cairoSurface();
    // Flushing first makes any pending drawing reach the memory read below.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Each row starts stride bytes after the previous one and each pixel takes 4 bytes, so (110,
    // 110) is read at 110 * stride + 440.
    return *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface) + x * 4);
}

class TapCounter : public UIView {
public:
    using UIView::UIView;
    // Counts every ended touch sequence and records the tap count and the number of fingers of the
    // last one, which the driver test compares against.
    void touchesEnded(const UITouchSet& touches, UIEvent*) override {
        ++taps;
        lastTapCount = touches.front()->tapCount();
        lastFingers = touches.size();
    }
    int taps = 0;
    unsigned long lastTapCount = 0;
    std::size_t lastFingers = 0;
};

class HeadlessHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
        window->setBackgroundColor(UIColor::whiteColor());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window->setHidden(true);
        UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
        UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationPortrait);
        UIApplication::sharedApplication()->setStatusBarHidden(false);
    }

    // Declared before window and driver, so it is constructed first and destroyed last, around
    // everything that reads time.
    VirtualClock clock;
    std::shared_ptr<UIWindow> window;
    HeadlessDriver driver;
};

}  // namespace

TEST_F(HeadlessHostTest, ScreenshotOfASmallTreeShowsItsViewsAndTheStatusBar) {
    auto red = std::make_shared<UIView>(CGRectMake(100, 100, 200, 100));
    red->setBackgroundColor(UIColor::redColor());
    auto half = std::make_shared<UIView>(CGRectMake(50, 50, 100, 100));  // in red's coordinates
    half->setBackgroundColor(UIColor::blueColor());
    half->setAlpha(0.5);
    auto clipped = std::make_shared<UIView>(CGRectMake(150, 0, 200, 50));  // sticks out of red
    clipped->setBackgroundColor(UIColor::greenColor());
    red->addSubview(half);
    red->addSubview(clipped);
    red->setClipsToBounds(true);
    auto rounded = std::make_shared<UIView>(CGRectMake(400, 400, 100, 100));
    rounded->setBackgroundColor(UIColor::blackColor());
    rounded->layer()->setCornerRadius(30);
    window->addSubview(red);
    window->addSubview(rounded);

    auto image = HeadlessHost::screenshot(1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), CGSizeMake(768, 1024));
    EXPECT_EQ(pixelAt(*image, 110, 110), 0xFFFF0000u);  // red
    // Red covers window x 100 to 300 and y 100 to 200, and the blue view at (50, 50) inside it
    // covers 150 to 250; half-transparent blue over opaque red gives red 0x7F and blue 0x80.
    EXPECT_EQ(pixelAt(*image, 175, 175), 0xFF7F0080u);  // half blue over red
    EXPECT_EQ(pixelAt(*image, 270, 120), 0xFF00FF00u);  // green inside red
    // The green view starts at red's x 150, which is window x 250, and would reach 450; red clips
    // at window x 300, so 270 shows green and 320 shows the window.
    EXPECT_EQ(pixelAt(*image, 320, 120), 0xFFFFFFFFu);  // green clipped away: white window
    EXPECT_EQ(pixelAt(*image, 450, 450), 0xFF000000u);  // black rounded square
    // With a corner radius of 30, the point one pixel in from the square's corner falls outside
    // the rounded arc.
    EXPECT_EQ(pixelAt(*image, 401, 401), 0xFFFFFFFFu);  // its rounded-off corner
    EXPECT_EQ(pixelAt(*image, 384, 10), 0xFF000000u);   // the status bar's mark on white

    // Upside down, the tree turns with the interface.
    auto root = std::make_shared<UIViewController>();
    root->view()->setBackgroundColor(UIColor::whiteColor());
    auto marker = std::make_shared<UIView>(CGRectMake(0, 100, 50, 50));
    marker->setBackgroundColor(UIColor::blueColor());
    root->view()->addSubview(marker);
    red->removeFromSuperview();
    rounded->removeFromSuperview();
    window->setRootViewController(root);
    // A half turn maps the marker's center (25, 125) to (768 - 25, 1024 - 125) in screen pixels,
    // and its unturned spot is left white.
    driver.rotate(UIDeviceOrientationPortraitUpsideDown);
    image = HeadlessHost::screenshot(1);
    EXPECT_EQ(pixelAt(*image, 768 - 25, 1024 - 125), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(*image, 25, 125), 0xFFFFFFFFu);

    TemporaryHome home;
    const std::string path = home.path() + "/screen.png";
    // The driver's file screenshot is decoded again to confirm it is a readable image of the full
    // screen size.
    ASSERT_TRUE(driver.screenshot(path));
    auto written = NSData::dataWithContentsOfFile(path);
    ASSERT_TRUE(written);
    auto decoded = UIImage::imageWithData(*written);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->size(), CGSizeMake(768, 1024));
}

TEST_F(HeadlessHostTest, TheStatusBarShowsTheNetworkActivityFlag) {
    auto application = UIApplication::sharedApplication();
    // Counts pixels in a 16 by 16 square near the status bar's left end whose low byte, the blue
    // channel, is under 0xC0; with the flag off, the test expects none.
    auto darkPixelsNearTheFlag = [] {
        auto image = HeadlessHost::screenshot(1);
        int dark = 0;
        for (int y = 2; y < 18; ++y)
            for (int x = 16; x < 32; ++x)
                if ((pixelAt(*image, x, y) & 0xFF) < 0xC0) ++dark;
        return dark;
    };
    EXPECT_EQ(darkPixelsNearTheFlag(), 0);
    application->setNetworkActivityIndicatorVisible(true);
    EXPECT_GT(darkPixelsNearTheFlag(), 10);
    application->setNetworkActivityIndicatorVisible(false);
    EXPECT_EQ(darkPixelsNearTheFlag(), 0);
}

TEST_F(HeadlessHostTest, DriverTapsCountAndReachViews) {
    auto target = std::make_shared<TapCounter>(CGRectMake(200, 200, 100, 100));
    target->setMultipleTouchEnabled(true);
    window->addSubview(target);
    // tapView finds the target's position itself, and one tap ends one sequence with a tap count
    // of 1.
    driver.tapView(target);
    EXPECT_EQ(target->taps, 1);
    EXPECT_EQ(target->lastTapCount, 1u);
    // Advancing the virtual clock a second between gestures keeps each new gesture's tap count
    // from carrying on from the one before, so the double tap reports 2.
    clock.advance(1);
    driver.doubleTap(CGPointMake(250, 250));
    EXPECT_EQ(target->taps, 3);
    EXPECT_EQ(target->lastTapCount, 2u);
    clock.advance(1);
    // Both fingers end in one touchesEnded call, so lastFingers is 2; this tap and the drag below,
    // which starts and ends inside the target, take the count from 3 to 5, while the long press on
    // the window adds nothing.
    driver.twoFingerTap(CGPointMake(250, 250));
    EXPECT_EQ(target->lastFingers, 2u);
    driver.longPress(CGPointMake(10, 10));  // on the window: nothing breaks
    driver.drag(CGPointMake(210, 210), CGPointMake(290, 290), 400);
    EXPECT_EQ(target->taps, 5);
    // No text field is focused, so the typed text has nowhere to go and typeText reports failure.
    EXPECT_FALSE(driver.typeText("nobody listens"));
    EXPECT_TRUE(driver.runUntilIdle());
}

TEST_F(HeadlessHostTest, RunUntilIdleWaitsForAnimationsOnTheVirtualClock) {
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    window->addSubview(view);
    bool finished = false;
    // A 2-second fade: runUntilIdle must move the virtual clock through it, so the completion gets
    // done as true and the presentation opacity reaches 0.
    UIView::animateWithDuration(2.0, [&] { view->setAlpha(0); }, [&](bool done) { finished = done; });
    EXPECT_TRUE(driver.runUntilIdle());
    EXPECT_TRUE(finished);
    EXPECT_EQ(view->layer()->presentationValueForKey("opacity"), CAAnimationValue(0.0));
}

// A screenshot run waits for what it needs, not for animations, then ends
// those still running so the screen shows where they were going.
TEST_F(HeadlessHostTest, FinishAnimationsEndsThemAtTheirFinalValues) {
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    auto inner = std::make_shared<UIView>(CGRectMake(0, 0, 5, 5));
    window->addSubview(view);
    view->addSubview(inner);
    // Counts are compared against this baseline, so animations already running elsewhere do not
    // affect the test.
    const long runningBefore = CAAnimation::runningCount();
    int completions = 0;
    bool anyFinished = false;
    auto completion = [&](bool done) {
        ++completions;
        anyFinished = anyFinished || done;
    };
    UIView::animateWithDuration(5.0, [&] { view->setAlpha(0); }, completion);
    UIView::animateWithDuration(5.0, [&] { inner->setAlpha(0.5); }, completion);
    bool ready = false;
    // The block runs on the main run loop in the default mode and gives runUntil a condition that
    // turns true quickly, long before the 5-second animations end.
    NSRunLoop::mainRunLoop()->performBlock([&] { ready = true; }, {NSDefaultRunLoopMode});
    const double start = MonotonicClock::now();
    EXPECT_TRUE(driver.runUntil([&] { return ready; }, 1.0));
    EXPECT_LT(MonotonicClock::now() - start, 1.0);  // virtual time: did not wait the animations out
    EXPECT_EQ(CAAnimation::runningCount(), runningBefore + 2);

    // Ends both animations at once: each layer's presentation value jumps to the value its block
    // set, 0 for the outer view and 0.5 for the inner one, and the running count falls back to the
    // baseline.
    driver.finishAnimations();
    EXPECT_EQ(CAAnimation::runningCount(), runningBefore);
    EXPECT_EQ(view->layer()->presentationValueForKey("opacity"), CAAnimationValue(0.0));
    EXPECT_EQ(inner->layer()->presentationValueForKey("opacity"), CAAnimationValue(0.5));
    // The completions run during this idle pass, each called once with done false because neither
    // animation ran to its end.
    EXPECT_TRUE(driver.runUntilIdle());
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(anyFinished);
    // A condition that never holds makes runUntil give up at the 0.5-second limit and return
    // false.
    EXPECT_FALSE(driver.runUntil([] { return false; }, 0.5));
}
