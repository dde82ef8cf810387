/*
 * Tests the round on/off switch: its default geometry, the value-changed event that follows its
 * toggle animation, touch and drag handling, and the colours of both states in a screenshot. The
 * fixture puts one 77×27 switch at (100, 100) in a white 768×1024 window and registers an
 * EventCounter for six control events, so each test can read how many of each were sent. The
 * headless driver delivers taps and drags, and runUntilIdle lets pending animations finish.
 * ignoreTap reports whether a change is still running.
 */
#include "widgets/round_switch/RSRoundSwitch.h"

#include <gtest/gtest.h>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/VirtualClock.h"
#include "tests/widgets/WidgetTestSupport.h"

namespace {

// An outline layer that draws nothing. FlatSwitch returns it from outlineLayerClass, which shows
// that a subclass chooses the outline layer the switch builds.
class FlatOutlineLayer final : public RSRoundSwitchOutlineLayer {
public:
    void drawInContext(CGContext&) override {}
};

class FlatSwitch final : public RSRoundSwitch {
public:
    using RSRoundSwitch::RSRoundSwitch;
    std::shared_ptr<RSRoundSwitchOutlineLayer> outlineLayerClass() const override {
        return std::make_shared<FlatOutlineLayer>();
    }
};

// Counts the control events a switch sends.
class EventCounter final : public NSObject {
public:
    // Registers one action per event, each under its own action name, and each one bumps
    // counts[event]. The lambdas capture this, so the counter has to stay alive while the control
    // can send events; the fixture keeps it in a member.
    void listen(const std::shared_ptr<RSRoundSwitch>& control) {
        for (auto event : {UIControlEventTouchDown, UIControlEventTouchDragInside, UIControlEventTouchDragOutside,
                           UIControlEventTouchUpInside, UIControlEventTouchUpOutside, UIControlEventValueChanged}) {
            control->addTarget(std::static_pointer_cast<NSObject>(shared_from_this()), "event" + std::to_string(event),
                               [this, event](const std::shared_ptr<NSObject>&, UIEvent*) { ++counts[event]; },
                               event);
        }
    }
    // Keyed by the control-event value; operator[] yields 0 for an event never sent.
    std::map<unsigned long, int> counts;
};

class RSRoundSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
        window->setBackgroundColor(UIColor::whiteColor());
        control = RSRoundSwitch::create();
        control->setFrame(CGRectMake(100, 100, 77, 27));
        window->addSubview(control);
        window->makeKeyAndVisible();
        // Listening starts once the switch is in the window, and runUntilIdle then lets anything
        // the setup queued finish before the test runs.
        events->listen(control);
        driver.runUntilIdle();
    }
    void TearDown() override { window->setHidden(true); }

    int valueChanges() { return events->counts[UIControlEventValueChanged]; }

    VirtualClock clock;
    HeadlessDriver driver;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<RSRoundSwitch> control;
    // Initialised in its declaration, so it already exists when SetUp calls listen.
    std::shared_ptr<EventCounter> events = std::make_shared<EventCounter>();
};

}  // namespace

TEST_F(RSRoundSwitchTest, BuildsItsLayersAtTheDefaultSize) {
    auto plain = RSRoundSwitch::create();
    EXPECT_EQ(plain->frame(), CGRectMake(0, 0, 77, 27));
    EXPECT_FALSE(plain->isOn());
    EXPECT_EQ(plain->onText(), "ON");
    EXPECT_EQ(plain->offText(), "OFF");
    // Knob 29 wide; toggle 2 × 77 − 25 = 129 wide, off: its middle under the knob's.
    EXPECT_EQ(plain->knobLayer()->frame().size, CGSizeMake(29, 29));
    // 14.5 − 64.5 − 1 = −51: half the 29-wide knob, less half the 129-wide toggle, less one.
    EXPECT_EQ(plain->toggleLayer()->frame(), CGRectMake(14.5 - 64.5 - 1, 0, 129, 27));
    EXPECT_EQ(plain->outlineLayer()->superlayer(), plain->toggleLayer());
    auto custom = std::make_shared<FlatSwitch>(CGRectMake(0, 0, 77, 27));
    // A subclass built through the plain constructor gets its layers only after setup(), and the
    // test expects its own outline class to be used.
    custom->setup();
    EXPECT_NE(std::dynamic_pointer_cast<FlatOutlineLayer>(custom->outlineLayer()), nullptr);
}

// An animated setOn flips isOn at once but blocks taps and holds back ValueChanged until
// runUntilIdle finishes the animation. When on, the toggle rests at x = −1 with no mask. Repeating
// the current state runs the steps without an event, and a third argument of true suppresses the
// event even for a real change.
TEST_F(RSRoundSwitchTest, ValueChangedComesOnlyAfterTheAnimationAndOnlyForARealChange) {
    control->setOn(true, true);
    EXPECT_TRUE(control->isOn());
    EXPECT_TRUE(control->ignoreTap());
    EXPECT_EQ(valueChanges(), 0);  // never synchronously
    driver.runUntilIdle();
    EXPECT_EQ(valueChanges(), 1);
    EXPECT_FALSE(control->ignoreTap());
    EXPECT_EQ(control->toggleLayer()->frame().origin.x, -1);
    EXPECT_EQ(control->toggleLayer()->mask(), nullptr);

    control->setOn(true);  // the same state: the steps run, no event
    EXPECT_TRUE(control->ignoreTap());
    driver.runUntilIdle();
    EXPECT_EQ(valueChanges(), 1);

    control->setOn(false, false, true);  // told to keep quiet
    driver.runUntilIdle();
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(valueChanges(), 1);
}

// Each tap sends one TouchDown and, once the animation ends, one ValueChanged; the second tap
// returns the switch to off and brings the count to 2.
TEST_F(RSRoundSwitchTest, ATapTogglesAndSendsValueChangedOnce) {
    driver.tapView(control);
    driver.runUntilIdle();
    EXPECT_TRUE(control->isOn());
    EXPECT_EQ(valueChanges(), 1);
    EXPECT_EQ(events->counts[UIControlEventTouchDown], 1);
    driver.tapView(control);
    driver.runUntilIdle();
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(valueChanges(), 2);
}

// During the animated change, a touch at (130, 110), inside the switch's 100…177 × 100…127 frame,
// sends no TouchDown and every gesture recognizer is refused. Once the animation has run, every
// recognizer may begin again.
TEST_F(RSRoundSwitchTest, TouchesAndGesturesAreIgnoredWhileAChangeRuns) {
    control->setOn(true, true);
    auto touch = std::make_shared<UITouch>();
    touch->setWindow(window);
    touch->setView(control);
    touch->setLocationInWindow(CGPointMake(130, 110));
    control->touchesBegan({touch}, nullptr);
    EXPECT_EQ(events->counts[UIControlEventTouchDown], 0);
    for (const auto& recognizer : control->gestureRecognizers())
        EXPECT_FALSE(control->gestureRecognizerShouldBegin(*recognizer));
    driver.runUntilIdle();
    for (const auto& recognizer : control->gestureRecognizers())
        EXPECT_TRUE(control->gestureRecognizerShouldBegin(*recognizer));
}

TEST_F(RSRoundSwitchTest, DraggingMovesTheToggleWithinItsLimitsAndDecidesOnRelease) {
    // −64.5 + 13.5 = −51, the same x as the off position in the defaults test, so dragging left
    // cannot push the toggle past its resting place.
    const CGFloat lowest = -129.0 / 2 + 27.0 / 2;
    // Far to the left while off: the toggle stays at its left limit and the switch stays off.
    driver.drag(CGPointMake(110, 113), CGPointMake(20, 113));
    driver.runUntilIdle();
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(control->toggleLayer()->frame().origin.x, lowest);
    EXPECT_GT(events->counts[UIControlEventTouchDragInside] + events->counts[UIControlEventTouchDragOutside], 0);
    EXPECT_EQ(valueChanges(), 0);

    // Far to the right: on, and the toggle at its right limit.
    driver.drag(CGPointMake(110, 113), CGPointMake(400, 113));
    driver.runUntilIdle();
    EXPECT_TRUE(control->isOn());
    EXPECT_EQ(control->toggleLayer()->frame().origin.x, -1);
    EXPECT_EQ(valueChanges(), 1);
    // The drag ends at x = 400, well outside the switch's 100…177 span, so at least one
    // DragOutside event is expected.
    EXPECT_GT(events->counts[UIControlEventTouchDragOutside], 0);
}

TEST_F(RSRoundSwitchTest, KnobDrawsDarkerWhileGripped) {
    // Draws a lone knob into a 29×29 image and reads the top byte of pixel (14, 24). A gripped
    // knob must be more than 10 levels darker there.
    auto centreGrey = [](bool gripped) {
        RSRoundSwitchKnobLayer knob;
        knob.setBounds(CGRectMake(0, 0, 29, 29));
        knob.setGripped(gripped);
        auto context = CGContext::createImageContext(CGSizeMake(29, 29), false, 1);
        knob.drawInContext(*context);
        auto image = UIImage::imageWithCGImage(context->createImage());
        return pixelRGBA(*image, 14, 24) >> 24;  // red channel near the bottom
    };
    EXPECT_GT(centreGrey(false), centreGrey(true) + 10);
}

// A second switch, on, at (300, 100) sits beside the fixture's off switch at (100, 100), so one
// screenshot shows both states; runUntilIdle lets the change finish before the capture.
TEST_F(RSRoundSwitchTest, ScreenshotOfBothStates) {
    auto on = RSRoundSwitch::create();
    on->setFrame(CGRectMake(300, 100, 77, 27));
    on->setOnTintColor(UIColor::colorWithRed(0, 0.478, 0.882, 1));
    window->addSubview(on);
    on->setOn(true);
    driver.runUntilIdle();
    auto shot = HeadlessHost::screenshot(1);
    ASSERT_NE(shot, nullptr);
    HeadlessHost::writeScreenshot(screenshotFolder() + "/round-switch.png", 1);
    // On: the tint fills the left part (left of the knob, below the text).
    EXPECT_TRUE(pixelNear(*shot, 304, 113, 0x007AE1FF, 30));
    // Off: the light off side on the right, the knob on the left.
    EXPECT_TRUE(pixelNear(*shot, 150, 103, 0xF6F6F6FF, 14));
    EXPECT_TRUE(pixelNear(*shot, 114, 122, 0xF0F0F0FF, 30));
    // The on switch's knob on its right end.
    EXPECT_TRUE(pixelNear(*shot, 363, 122, 0xF0F0F0FF, 30));
}

// sizeToFit is expected to set the width to the off text's width plus two toggle widths (2 × 129)
// and keep the height at 27. The right edge stays at 100 + 77 = 177, so the frame grows to the
// left.
TEST_F(RSRoundSwitchTest, SizeToFitWidensForTheTextsAndKeepsTheRightEdge) {
    control->setOffText("NEVER MIND");
    control->sizeToFit();
    const auto font = control->toggleLayer()->labelFont();
    const CGFloat expected = sizeWithFont("NEVER MIND", font).width + 2 * 129;
    EXPECT_EQ(control->frame().size.width, expected);
    EXPECT_EQ(CGRectGetMaxX(control->frame()), 177);
    EXPECT_EQ(control->frame().size.height, 27);
}
