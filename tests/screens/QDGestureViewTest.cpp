/*
 * Checks the gestures guide sheet, whose picture and button frame follow the device orientation
 * and a mode, 0 for navigation and 1 for gestures. Its button moves mode 0 on to mode 1 in place.
 * In mode 1 the button fades the guide out, removes it from its superview and only then tells the
 * delegate. The guide keeps device orientation notifications on while it lives. The fixture turns
 * the status bar and the device together and restores portrait after each test, since both are
 * app-wide.
 */
#include "screens/QDGestureView.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIImageView.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

class RecordingDelegate : public QDGestureViewDelegate {
public:
    // hadSuperview starts true, so it reads false only if the call came after the guide left its
    // container.
    void gestureGuideHidden() override {
        ++hidden;
        // The guide must already have left the screen when the delegate hears of it.
        hadSuperview = guide && guide->superview() != nullptr;
    }
    int hidden = 0;
    bool hadSuperview = true;
    std::shared_ptr<QDGestureView> guide;
};

class QDGestureViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        setOrientation(UIInterfaceOrientationPortrait);
        container = std::make_shared<UIView>(CGRectMake(0, 0, 1024, 1024));
    }
    void TearDown() override { setOrientation(UIInterfaceOrientationPortrait); }

    // Turns the interface and the device together, as the host does.
    static void setOrientation(UIInterfaceOrientation orientation) {
        UIApplication::sharedApplication()->setStatusBarOrientation(orientation);
        UIDevice::currentDevice()->setOrientation(static_cast<UIDeviceOrientation>(orientation));
    }

    // Also hands the guide to the delegate so the callback can check its superview.
    std::shared_ptr<QDGestureView> show(int mode) {
        auto guide = QDGestureView::create(CGRectMake(0, 0, 1024, 1024), mode, delegate);
        container->addSubview(guide);
        delegate->guide = guide;
        return guide;
    }

    void expectShows(const QDGestureView& guide, const char* picture, CGRect button) {
        EXPECT_EQ(guide.imageView()->image(), UIImage::imageNamed(picture));
        EXPECT_TRUE(CGRectEqualToRect(guide.actionButton()->frame(), button))
            << ::testing::PrintToString(guide.actionButton()->frame());
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<UIView> container;
};

}  // namespace

TEST_F(QDGestureViewTest, PictureAndButtonByOrientationAndMode) {
    struct Row {
        const char* name;
        UIInterfaceOrientation orientation;
        int mode;
        const char* picture;
        CGRect button;
    };
    // Both landscape sides share the landscape picture and button; upside-down shares the portrait
    // picture. Mode 0's button is 235 wide and mode 1's is 210.
    const std::array<Row, 6> rows{{
        {"portrait navigation", UIInterfaceOrientationPortrait, 0, "navgestures_portrait", CGRectMake(520, 815, 235, 100)},
        {"upside-down gestures", UIInterfaceOrientationPortraitUpsideDown, 1, "gestures_portrait",
         CGRectMake(525, 440, 210, 100)},
        {"landscape left navigation", UIInterfaceOrientationLandscapeLeft, 0, "navgestures_landscape",
         CGRectMake(765, 540, 235, 100)},
        {"landscape right navigation", UIInterfaceOrientationLandscapeRight, 0, "navgestures_landscape",
         CGRectMake(765, 540, 235, 100)},
        {"landscape gestures", UIInterfaceOrientationLandscapeLeft, 1, "gestures_landscape",
         CGRectMake(780, 550, 210, 100)},
        {"landscape right gestures", UIInterfaceOrientationLandscapeRight, 1, "gestures_landscape",
         CGRectMake(780, 550, 210, 100)},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setOrientation(row.orientation);
        auto guide = show(row.mode);
        ASSERT_TRUE(UIImage::imageNamed(row.picture));
        expectShows(*guide, row.picture, row.button);
        // Removed so the rows don't pile guides into the one container.
        guide->removeFromSuperview();
    }
}

TEST_F(QDGestureViewTest, TurningTheDeviceSwapsThePictureAtOnceButFaceUpChangesNothing) {
    auto guide = show(0);
    setOrientation(UIInterfaceOrientationLandscapeLeft);
    expectShows(*guide, "navgestures_landscape", CGRectMake(765, 540, 235, 100));
    // Face up has no interface orientation to match, so the landscape picture and frame stay.
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationFaceUp);
    expectShows(*guide, "navgestures_landscape", CGRectMake(765, 540, 235, 100));
    // Back to portrait, the picture and frame follow at once, with no layout call.
    setOrientation(UIInterfaceOrientationPortrait);
    expectShows(*guide, "navgestures_portrait", CGRectMake(520, 815, 235, 100));
}

TEST_F(QDGestureViewTest, TheNavigationButtonMovesOnAndTheGesturesButtonCloses) {
    auto guide = show(0);
    // The first press only changes the mode; the guide stays up and the delegate hears nothing.
    guide->actionButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(guide->gestureViewMode(), 1);
    EXPECT_EQ(guide->superview(), container);
    expectShows(*guide, "gestures_portrait", CGRectMake(525, 440, 210, 100));
    EXPECT_EQ(delegate->hidden, 0);

    guide->actionButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // Nothing is told before the fade has run its course.
    EXPECT_EQ(delegate->hidden, 0);
    EXPECT_EQ(guide->superview(), container);
    // Spinning the main run loop lets the fade finish; the delegate is then told once, after the
    // guide left the container, and alpha ends at 0.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate->hidden == 1; }));
    EXPECT_FALSE(delegate->hadSuperview);
    EXPECT_EQ(guide->superview(), nullptr);
    EXPECT_DOUBLE_EQ(guide->alpha(), 0);
}

TEST_F(QDGestureViewTest, OrientationReportsLastAsLongAsTheGuide) {
    auto device = UIDevice::currentDevice();
    const bool before = device->isGeneratingDeviceOrientationNotifications();
    {
        // Created directly rather than by show, so no delegate holds it and it is destroyed at the
        // closing brace.
        auto guide = QDGestureView::create(CGRectMake(0, 0, 1024, 1024), 0, delegate);
        EXPECT_TRUE(device->isGeneratingDeviceOrientationNotifications());
    }
    // Once the guide is gone, the device is back to its earlier state, on or off.
    EXPECT_EQ(device->isGeneratingDeviceOrientationNotifications(), before);
}

TEST_F(QDGestureViewTest, Screenshot) {
    auto guide = show(0);
    auto shot = screenshotOf(*container, "gestures-guide-navigation");
    // The drawn button lies under the invisible one; around it the dark sheet.
    const CGRect button = guide->actionButton()->frame();
    // Points 20 and 10 in from opposite corners of the button must show the button's blue, within
    // a tolerance of 6.
    EXPECT_TRUE(pixelNear(*shot, int(button.origin.x) + 20, int(button.origin.y) + 10, 0x40A6D6FF, 6));
    EXPECT_TRUE(pixelNear(*shot, int(CGRectGetMaxX(button)) - 20, int(CGRectGetMaxY(button)) - 10, 0x40A6D6FF, 6));
    // 10 points left of the button, and near the far corner at 1000, 1000, the sheet's dark colour
    // must show.
    EXPECT_TRUE(pixelNear(*shot, int(button.origin.x) - 10, int(button.origin.y) + 50, 0x212426FF, 6));
    EXPECT_TRUE(pixelNear(*shot, 1000, 1000, 0x212426FF, 6));

    // The press moves to mode 1 and the turn to landscape moves the button; the samples follow the
    // new frame.
    guide->actionButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    setOrientation(UIInterfaceOrientationLandscapeLeft);
    auto landscape = screenshotOf(*container, "gestures-guide-cards-landscape");
    const CGRect moved = guide->actionButton()->frame();
    EXPECT_TRUE(pixelNear(*landscape, int(moved.origin.x) + 20, int(moved.origin.y) + 10, 0x40A6D6FF, 6));
    EXPECT_TRUE(pixelNear(*landscape, int(moved.origin.x) - 10, int(moved.origin.y) + 50, 0x212426FF, 6));
}
