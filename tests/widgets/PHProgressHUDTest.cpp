/*
 * Exercises the progress overlay's timing, sizing, mode and threading rules in a headless window
 * whose virtual clock the tests step by hand. Each fixture builds a white 768×1024 window holding
 * one host view of the same size. Each test adds overlays to that host, either directly or through
 * the showHUDAddedTo helper. Timing tests move time with driver.advanceClock, then read alpha,
 * isShowStarted, isFinished and the delegate count. Tests that wait on other threads spin the main
 * run loop until a condition holds, and one test compares screenshot pixels with the colours the
 * box should paint.
 */
#include "widgets/progress/PHProgressHUD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/VirtualClock.h"
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/progress/PHRoundProgressView.h"

namespace {

// Counts hudWasHidden calls, so a test can check that the delegate hears exactly once per hide and
// not before a pending minimum show time runs out.
class HiddenRecorder final : public PHProgressHUDDelegate {
public:
    void hudWasHidden(PHProgressHUD&) override { ++hidden; }
    int hidden = 0;
};

// Members are built in declaration order, so the virtual clock exists before the driver and the
// views and is destroyed after them.
class PHProgressHUDTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Window and host share one 768×1024 frame, so an overlay centred on the host is also
        // centred in the screenshot; the pixel arithmetic in the screenshot test relies on this.
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
        window->setBackgroundColor(UIColor::whiteColor());
        host = std::make_shared<UIView>(CGRectMake(0, 0, 768, 1024));
        window->addSubview(host);
        window->makeKeyAndVisible();
    }
    void TearDown() override { window->setHidden(true); }

    VirtualClock clock;
    HeadlessDriver driver;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> host;
};

}  // namespace

TEST_F(PHProgressHUDTest, AGraceTimeLongerThanTheTaskNeverShowsTheOverlay) {
    auto hud = PHProgressHUD::createWithView(host);
    host->addSubview(hud);
    hud->setGraceTime(1.0);
    std::promise<void> release;
    auto released = release.get_future().share();
    // The task captures a shared_future by value and blocks on it, so it is still running when the
    // clock passes half the grace time.
    hud->showAnimated(false, [released] { released.wait(); });
    driver.advanceClock(0.5);
    EXPECT_FALSE(hud->isShowStarted());
    release.set_value();
    // The task runs off the main thread, so the test spins the run loop until isFinished turns
    // true instead of checking at once.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return hud->isFinished(); }));
    driver.advanceClock(1.0);
    EXPECT_FALSE(hud->isShowStarted());
    EXPECT_EQ(hud->alpha(), 0);
}

// With a grace time and no task, show(true) is expected never to start showing, even after twice
// the grace time, and alpha stays 0.
TEST_F(PHProgressHUDTest, AGraceTimeWithoutATaskNeverShows) {
    auto hud = PHProgressHUD::createWithView(host);
    host->addSubview(hud);
    hud->setGraceTime(0.5);
    hud->show(true);
    driver.advanceClock(1.0);
    EXPECT_FALSE(hud->isShowStarted());
    EXPECT_EQ(hud->alpha(), 0);
}

// Shown at 0 s with a 2 s minimum and hidden at 0.5 s, the hide waits. At 0.5 + 1.4 = 1.9 s the
// overlay is still opaque and the delegate silent; at 2.1 s it is transparent and the delegate has
// heard once.
TEST_F(PHProgressHUDTest, MinimumShowTimeDelaysAnEarlyHide) {
    auto hud = PHProgressHUD::showHUDAddedTo(host, false);
    hud->setMinShowTime(2.0);
    auto delegate = std::make_shared<HiddenRecorder>();
    hud->setDelegate(delegate);
    driver.advanceClock(0.5);
    hud->hide(false);
    EXPECT_EQ(hud->alpha(), 1);
    driver.advanceClock(1.4);
    EXPECT_EQ(hud->alpha(), 1);
    EXPECT_EQ(delegate->hidden, 0);
    driver.advanceClock(0.2);
    EXPECT_EQ(hud->alpha(), 0);
    EXPECT_EQ(delegate->hidden, 1);

    // Shown long enough already: hidden at once.
    auto late = PHProgressHUD::showHUDAddedTo(host, false);
    // This overlay has been shown for 3 s, more than its 2 s minimum, so hide(false) is expected
    // to finish with no further clock step.
    late->setMinShowTime(2.0);
    driver.advanceClock(3.0);
    late->hide(false);
    EXPECT_TRUE(late->isFinished());
}

// An overlay that was never added or shown still completes on hide: the completion block runs
// once, the delegate hears once, and completionBlock() is empty afterwards.
TEST_F(PHProgressHUDTest, HidingANeverShownOverlayCompletesAtOnce) {
    auto hud = PHProgressHUD::createWithView(host);
    auto delegate = std::make_shared<HiddenRecorder>();
    hud->setDelegate(delegate);
    int completions = 0;
    hud->setCompletionBlock([&] { ++completions; });
    hud->hide(true);
    EXPECT_TRUE(hud->isFinished());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(delegate->hidden, 1);
    EXPECT_FALSE(hud->completionBlock());
}

// hideAllHUDsForView returns how many overlays it hid: 0 for a view with none, 2 here. HUDForView
// returns the one added last. The views are detached only after the driver runs idle.
TEST_F(PHProgressHUDTest, HideAllRemovesEveryOverlayOfTheView) {
    EXPECT_EQ(PHProgressHUD::hideAllHUDsForView(host, false), 0u);
    auto first = PHProgressHUD::showHUDAddedTo(host, false);
    auto second = PHProgressHUD::showHUDAddedTo(host, true);
    EXPECT_EQ(PHProgressHUD::HUDForView(host), second);
    EXPECT_EQ(PHProgressHUD::hideAllHUDsForView(host, true), 2u);
    driver.runUntilIdle();
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(PHProgressHUD::HUDForView(host), nullptr);
}

TEST_F(PHProgressHUDTest, BoxSizeTable) {
    struct Row {
        const char* name;
        PHProgressHUDMode mode;
        std::string label;
        bool square;
        CGSize minSize;
        CGSize expected;  // (0, 0): just check the rules below
    };
    // The rows expect a 40×40 text-only box, a 100×60 minimum size that overrides it, and a 77×77
    // box around the determinate round indicator.
    const Row rows[] = {
        {"text only, no text", PHProgressHUDModeText, "", false, CGSizeMake(0, 0), CGSizeMake(40, 40)},
        {"text only, minimum size", PHProgressHUDModeText, "", false, CGSizeMake(100, 60), CGSizeMake(100, 60)},
        {"round progress", PHProgressHUDModeDeterminate, "", false, CGSizeMake(0, 0), CGSizeMake(77, 77)},
    };
    // Each row builds a fresh overlay and lays it out once. It is removed before the next row, so
    // no row sees another's overlay.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto hud = PHProgressHUD::createWithView(host);
        host->addSubview(hud);
        hud->setMode(row.mode);
        hud->setLabelText(row.label);
        hud->setSquare(row.square);
        hud->setMinSize(row.minSize);
        hud->layoutSubviews();
        EXPECT_EQ(hud->size(), row.expected);
        hud->removeFromSuperview();
    }
    // A wide label: square only where the square fits.
    auto hud = PHProgressHUD::createWithView(host);
    host->addSubview(hud);
    hud->setMode(PHProgressHUDModeText);
    hud->setLabelText("a label that is wider than it is high");
    hud->setSquare(true);
    hud->layoutSubviews();
    EXPECT_EQ(hud->size().width, hud->size().height);
    // With both overlay and host only 60 high, a square as wide as the label no longer fits, so
    // the next layout is expected to leave the box wider than high.
    hud->setFrame(CGRectMake(0, 0, 768, 60));
    host->setFrame(CGRectMake(0, 0, 768, 60));
    hud->layoutSubviews();
    EXPECT_GT(hud->size().width, hud->size().height);
}

// Switching from annular to plain determinate keeps the same ring view and keeps it annular, and
// progress set on the overlay is forwarded to that ring. Text mode drops the indicator, and
// custom-view mode uses the view set through setCustomView.
TEST_F(PHProgressHUDTest, ModesChooseTheirIndicatorsAndARingStaysARing) {
    auto hud = PHProgressHUD::createWithView(host);
    hud->setMode(PHProgressHUDModeAnnularDeterminate);
    auto ring = std::dynamic_pointer_cast<PHRoundProgressView>(hud->indicator());
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isAnnular());
    hud->setMode(PHProgressHUDModeDeterminate);
    EXPECT_EQ(hud->indicator(), ring);
    EXPECT_TRUE(ring->isAnnular());
    hud->setProgress(0.4f);
    EXPECT_FLOAT_EQ(ring->progress(), 0.4f);
    hud->setMode(PHProgressHUDModeText);
    EXPECT_EQ(hud->indicator(), nullptr);
    auto custom = std::make_shared<UIView>(CGRectMake(0, 0, 20, 20));
    hud->setCustomView(custom);
    hud->setMode(PHProgressHUDModeCustomView);
    EXPECT_EQ(hud->indicator(), custom);
}

// The worker is joined before the check, yet the label only shows the text once the main run loop
// has run. So the label is updated on the main thread and not on the setting thread.
TEST_F(PHProgressHUDTest, PropertiesSetOnAnotherThreadReachTheViewsOnTheMainThread) {
    auto hud = PHProgressHUD::createWithView(host);
    std::thread worker([hud] { hud->setLabelText("Loading"); });
    worker.join();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return hud->label()->text() == "Loading"; }));
}

TEST_F(PHProgressHUDTest, ScreenshotOfASpinnerWithText) {
    auto hud = PHProgressHUD::showHUDAddedTo(host, false);
    hud->setLabelText("Loading");
    hud->setDetailsLabelText("three pictures left");
    driver.runUntilIdle();
    auto shot = HeadlessHost::screenshot(1);
    ASSERT_NE(shot, nullptr);
    HeadlessHost::writeScreenshot(screenshotFolder() + "/progress-overlay.png", 1);

    const CGSize box = hud->size();
    // The box is centred in the 768×1024 screen, so its corner sits at half the leftover width and
    // height, rounded; a 200-wide box, for example, gives left = 284. Pixel (left + 12, top + 12)
    // lies inside the box and (left − 3, top + 12) just outside it.
    const int left = int(std::round((768 - box.width) / 2)), top = int(std::round((1024 - box.height) / 2));
    // Black at 0.8 over white inside the box's edge, white outside it.
    EXPECT_TRUE(pixelNear(*shot, left + 12, top + 12, 0x333333FF, 6));
    EXPECT_TRUE(pixelNear(*shot, left - 3, top + 12, 0xFFFFFFFF));
    // Somewhere on the label's line there is white text on the box.
    const CGRect label = hud->label()->frame();
    bool white = false;
    // Scans the label's middle row from left to right and stops at the first pixel within 40 of
    // white.
    for (int x = int(label.origin.x); x < int(CGRectGetMaxX(label)) && !white; ++x)
        white = pixelNear(*shot, x, int(CGRectGetMidY(label)), 0xFFFFFFFF, 40);
    EXPECT_TRUE(white);
}

TEST_F(PHProgressHUDTest, HideAfterADelayAndRemoveFromTheViewOnHide) {
    auto hud = PHProgressHUD::showHUDAddedTo(host, true);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->setAnimationType(PHProgressHUDAnimationZoomIn);
    hud->hide(true, 1.0);
    driver.advanceClock(0.9);
    EXPECT_EQ(hud->superview(), host);
    driver.advanceClock(0.2);
    driver.runUntilIdle();
    EXPECT_TRUE(hud->isFinished());
    EXPECT_EQ(hud->superview(), nullptr);
}
