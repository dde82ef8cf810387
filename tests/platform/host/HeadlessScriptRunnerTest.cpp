// Scripts run against a small interface in the headless host reach it as a
// user's fingers and keys would, and a failing action stops the run with the
// script's name and line.
#include "platform/host/HeadlessScriptRunner.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSTimer.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/host/HeadlessScript.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/VirtualClock.h"

namespace {

// Counts ended touch sequences, so a test can see whether a tap by text or by point reached this
// view.
class TouchCounter : public UIView {
public:
    using UIView::UIView;
    void touchesEnded(const UITouchSet&, UIEvent*) override { ++touches; }
    int touches = 0;
};

class HeadlessScriptRunnerTest : public ::testing::Test {
protected:
    // Tests fill the root controller's view, and running until idle lets the window's setup settle
    // before any script runs.
    void SetUp() override {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
        window->setBackgroundColor(UIColor::whiteColor());
        root = std::make_shared<UIViewController>();
        root->view()->setBackgroundColor(UIColor::whiteColor());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        driver.runUntilIdle();
    }
    void TearDown() override {
        // Ending editing resigns any focused text field before the window is hidden; orientation
        // is then reset on the shared singletons, and idling lets that rotation settle.
        window->endEditing(true);
        window->setHidden(true);
        UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
        UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationPortrait);
        driver.runUntilIdle();
    }

    // Parses and runs `source`, named "test.script"; the error, or "" on success.
    std::string run(const std::string& source) {
        std::string error;
        // A parse failure is prefixed with "parse: " so it can be told apart from a run failure,
        // whose message already carries the script name and script line.
        auto script = HeadlessScript::parse(source, "test.script", &error);
        if (!script) return "parse: " + error;
        return runHeadlessScript(*script, driver, &error) ? "" : error;
    }

    std::shared_ptr<UIView> content() { return root->view(); }

    VirtualClock clock;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root;
    HeadlessDriver driver;
};

// Builds a rounded-rect button whose touch-up-inside action increments *presses; the block keeps
// the pointer, so presses must outlive the button.
std::shared_ptr<UIButton> buttonTitled(const std::string& title, CGRect frame, int* presses) {
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setTitle(title, UIControlStateNormal);
    button->setFrame(frame);
    button->addTarget(nullptr, "press", [presses](const std::shared_ptr<NSObject>&, UIEvent*) { ++*presses; },
                      UIControlEventTouchUpInside);
    return button;
}

}  // namespace

TEST_F(HeadlessScriptRunnerTest, TapByTextReachesTheFrontmostVisibleView) {
    int hiddenPresses = 0, behindPresses = 0, frontPresses = 0;
    // Three buttons share the title. The hidden one is added last and so is frontmost, but a
    // hidden view cannot be tapped, which leaves the button at y 400 as the frontmost visible
    // match.
    auto hidden = buttonTitled("Save", CGRectMake(40, 40, 120, 44), &hiddenPresses);
    hidden->setHidden(true);
    content()->addSubview(buttonTitled("Save", CGRectMake(40, 200, 120, 44), &behindPresses));
    content()->addSubview(buttonTitled("Save", CGRectMake(40, 400, 120, 44), &frontPresses));
    content()->addSubview(hidden);
    auto picture = std::make_shared<TouchCounter>(CGRectMake(300, 600, 100, 100));
    // The picture shows no text, so finding it by this label shows that tapping by text also
    // matches accessibility labels.
    picture->setAccessibilityLabel("Card picture");
    content()->addSubview(picture);

    EXPECT_EQ(run("tap \"Save\"\ntap \"Card picture\"\nexpect \"Save\""), "");
    EXPECT_EQ(frontPresses, 1);
    EXPECT_EQ(behindPresses + hiddenPresses, 0);
    EXPECT_EQ(picture->touches, 1);

    // The first script line waits, the second fails because no view shows Cancel, and the third
    // never runs.
    EXPECT_EQ(run("wait\ntap \"Cancel\"\ntap \"Save\""), "test.script:2: no visible view shows \"Cancel\" to tap");
    EXPECT_EQ(frontPresses, 1);  // the run stopped at the failing line
}

TEST_F(HeadlessScriptRunnerTest, SwipeToPageTurnsThePagingScrollViewOnePageAtATime) {
    auto pager = std::make_shared<UIScrollView>(CGRectMake(0, 100, 768, 600));
    pager->setPagingEnabled(true);
    pager->setContentSize(CGSizeMake(768 * 4, 600));
    content()->addSubview(pager);

    // Pages are 768 points wide, so page 3 of 4 sits at offset 2 * 768 = 1536.
    EXPECT_EQ(run("swipe to page 3"), "");
    EXPECT_EQ(pager->contentOffset().x, 768 * 2);
    EXPECT_EQ(run("swipe to page 3\nswipe to page 1"), "");
    EXPECT_EQ(pager->contentOffset().x, 0);
    // From page 1, swiping left moves one page forward, to offset 768.
    EXPECT_EQ(run("swipe left"), "");
    EXPECT_EQ(pager->contentOffset().x, 768);

    // Asking for page 6 of 4 leaves the view on the last page, at offset 3 * 768, and the error
    // names both numbers.
    EXPECT_EQ(run("swipe to page 6"), "test.script:1: cannot reach page 6: the scroll view stays on page 4 of 4");
    EXPECT_EQ(pager->contentOffset().x, 768 * 3);

    pager->setHidden(true);
    // A hidden pager no longer counts as a visible scroll view that pages sideways.
    EXPECT_EQ(run("swipe to page 1"), "test.script:1: no scroll view that pages sideways is visible");
}

TEST_F(HeadlessScriptRunnerTest, TypingFillsTheFocusedFieldAndReturnEndsIt) {
    auto field = std::make_shared<UITextField>(CGRectMake(100, 100, 300, 31));
    content()->addSubview(field);
    int returns = 0;
    field->addTarget(nullptr, "done", [&](const std::shared_ptr<NSObject>&, UIEvent*) { ++returns; },
                     UIControlEventEditingDidEndOnExit);

    // Typing before any field has focus fails with the script's name and script line.
    EXPECT_EQ(run("type \"too early\""), "test.script:1: nothing takes typing: no text field is focused");
    // Tapping at (250, 115), inside the field's 100 to 400 by 100 to 131, focuses it; the typed
    // text holds non-ASCII UTF-8 bytes and escaped quotes, which reach the field unescaped, and
    // return ends editing exactly once.
    EXPECT_EQ(run("tap 250 115\ntype \"caf\xC3\xA9 \\\"42\\\"\"\nreturn"), "");
    EXPECT_EQ(field->text(), "caf\xC3\xA9 \"42\"");
    EXPECT_EQ(returns, 1);
}

TEST_F(HeadlessScriptRunnerTest, RotateTurnsTheInterfaceAndPointsFollowIt) {
    // Placed where only a landscape interface has room.
    auto corner = std::make_shared<TouchCounter>(CGRectMake(900, 600, 100, 100));
    // Its frame spans x 900 to 1000 and y 600 to 700, past the portrait width of 768 but inside
    // landscape's 1024 by 768.
    content()->addSubview(corner);

    EXPECT_EQ(run("rotate landscape-left"), "");
    EXPECT_EQ(root->view()->bounds().size, CGSizeMake(1024, 768));
    // Script points are in the turned interface's coordinates, so (950, 650) lands in the corner
    // view.
    EXPECT_EQ(run("tap 950 650"), "");
    EXPECT_EQ(corner->touches, 1);

    // Turned the other way, the interface has the same bounds, so the same point hits the view
    // again.
    EXPECT_EQ(run("rotate landscape-right\ntap 950 650"), "");
    EXPECT_EQ(corner->touches, 2);

    // Sideways is sideways as the user sees it: on the turned screen the finger moves up or down.
    auto pager = std::make_shared<UIScrollView>(CGRectMake(100, 100, 600, 400));
    pager->setPagingEnabled(true);
    pager->setContentSize(CGSizeMake(600 * 3, 400));
    content()->addSubview(pager);
    // The pager is 600 points wide with three pages, so page 3 is at offset 2 * 600 = 1200, though
    // on the turned screen the finger had to move along the other physical axis.
    EXPECT_EQ(run("swipe to page 3"), "");
    EXPECT_EQ(pager->contentOffset().x, 1200);

    // Turning back to portrait restores the 768 by 1024 bounds.
    EXPECT_EQ(run("rotate portrait"), "");
    EXPECT_EQ(root->view()->bounds().size, CGSizeMake(768, 1024));
}

TEST_F(HeadlessScriptRunnerTest, ScreenshotWritesThePNGOfTheScreen) {
    auto block = std::make_shared<UIView>(CGRectMake(100, 200, 300, 300));
    block->setBackgroundColor(UIColor::redColor());
    content()->addSubview(block);
    TemporaryHome home;
    // The space in the file name checks that a quoted path reaches the writer whole.
    const std::string path = home.path() + "/shot one.png";

    EXPECT_EQ(run("screenshot \"" + path + "\""), "");
    auto written = NSData::dataWithContentsOfFile(path);
    ASSERT_TRUE(written);
    auto image = UIImage::imageWithData(*written);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), CGSizeMake(768, 1024));
    cairo_surface_t* surface = image->CGImage()->cairoSurface();
    cairo_surface_flush(surface);
    const double scale = image->scale();
    // Points are converted to pixels through the image's scale, so at scale 2 the point (250, 350)
    // is read at pixel (500, 700).
    const auto pixel = [&](int x, int y) {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        return *reinterpret_cast<const uint32_t*>(data + int(y * scale) * cairo_image_surface_get_stride(surface) +
                                                  int(x * scale) * 4);
    };
    // (250, 350) lies inside the red block's 100 to 400 by 200 to 500, while (600, 800) is on the
    // white content outside it.
    EXPECT_EQ(pixel(250, 350), 0xFFFF0000u);
    EXPECT_EQ(pixel(600, 800), 0xFFFFFFFFu);

    const std::string nowhere = home.path() + "/no such folder/shot.png";
    // A missing folder makes the write fail with the full path in the message, and no file is left
    // behind.
    EXPECT_EQ(run("screenshot \"" + nowhere + "\""), "test.script:1: cannot write the screenshot to " + nowhere);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST_F(HeadlessScriptRunnerTest, WaitForSeesALateViewAndTimesOutClearly) {
    auto status = std::make_shared<UILabel>(CGRectMake(100, 100, 300, 30));
    content()->addSubview(status);
    // A timer of the main run loop, so that the virtual clock fires it in step with the script.
    auto late = NSTimer::scheduledTimerWithTimeInterval(
        2, false, [status](const std::shared_ptr<NSTimer>&) { status->setText("Loaded"); });

    // The 2-second timer has not fired yet, so expect fails and expect no passes; wait-for then
    // lets the virtual clock run for up to 5 seconds, which is enough for the label to change.
    EXPECT_EQ(run("expect \"Loaded\""), "test.script:1: no visible view shows \"Loaded\"");
    EXPECT_EQ(run("expect no \"Loaded\""), "");
    EXPECT_EQ(run("wait-for \"Loaded\" 5\nexpect \"Loaded\""), "");
    // Once the label reads Loaded, expect no fails with the opposite message.
    EXPECT_EQ(run("expect no \"Loaded\""), "test.script:1: a visible view shows \"Loaded\"");

    EXPECT_EQ(run("# a slow page\nwait 0.5\nwait-for \"Failed\" 2\ntap \"Failed\""),
              "test.script:3: no view showing \"Failed\" became visible within 2 seconds");
    // A limit of 1 is reported in the singular, as "1 second".
    EXPECT_EQ(run("wait-for \"Failed\" 1"), "test.script:1: no view showing \"Failed\" became visible within 1 second");
}
