/*
 * Checks the popover widget on a headless host at two levels. APPopoverContainerView is built
 * directly to check which arrow direction it picks, and where its body, arrow and content land for
 * given anchors, areas and content sizes. APPopoverController is driven through a fixture that has
 * a key window, views behind and beside the popover, a recording delegate and a recording content
 * controller. Taps go through HeadlessDriver, and driver.advanceClock moves time forward so that
 * slide-out animations end when a test chooses. The controller tests cover touch routing outside
 * the popover, on passthrough views and on the content, the delegate's part in dismissal,
 * appearance callbacks, content size changes, a screenshot and anchoring at bar button items.
 */
#include "widgets/popover/APPopoverController.h"

#include <gtest/gtest.h>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/VirtualClock.h"
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/popover/UIBarButtonItem+APPopover.h"

namespace {

// Anchor rectangles and areas in one view's coordinates; content 200 x 100
// gives a background of 216 x 116 with the default record.
constexpr CGSize kContent{200, 100};
// The area the container must fit in; with its origin at 0, 0 an anchor at x 384 leaves 384 points
// on each side, which gives the tie row of the direction table.
const CGRect kArea = CGRectMake(0, 0, 768, 1004);

// Uses the controller's default properties, so every expected rectangle below depends on their
// margins and arrow images.
std::shared_ptr<APPopoverContainerView> containerFor(CGRect anchor, APPopoverArrowDirection mask,
                                                     CGSize content = kContent, CGRect area = kArea) {
    return APPopoverContainerView::create(content, anchor, area, mask,
                                          APPopoverController::defaultContainerViewProperties());
}

// Counts touchesBegan calls so a test can tell whether a touch reached this view or was kept from
// it.
class TouchRecorder : public UIView {
public:
    using UIView::UIView;
    void touchesBegan(const UITouchSet&, UIEvent*) override { ++touches; }
    int touches = 0;
};

// The answer field sets the veto; asked counts should-dismiss questions and didDismiss counts
// dismissal notices, so tests can tell the two apart.
class RecordingPopoverDelegate final : public APPopoverControllerDelegate {
public:
    void popoverControllerDidDismissPopover(APPopoverController&) override { ++didDismiss; }
    bool popoverControllerShouldDismissPopover(APPopoverController&) override {
        ++asked;
        return answer;
    }
    bool answer = true;
    int asked = 0;
    int didDismiss = 0;
};

// Its view is a white 200 by 100 TouchRecorder, the same size as kContent, and it records its
// appearance callbacks in order.
class ContentController final : public UIViewController {
public:
    void loadView() override {
        auto view = std::make_shared<TouchRecorder>(CGRectMake(0, 0, 200, 100));
        view->setBackgroundColor(UIColor::whiteColor());
        setView(view);
    }
    void viewWillAppear(bool) override { calls.push_back("willAppear"); }
    void viewDidAppear(bool) override { calls.push_back("didAppear"); }
    void viewWillDisappear(bool) override { calls.push_back("willDisappear"); }
    void viewDidDisappear(bool) override { calls.push_back("didDisappear"); }
    std::vector<std::string> calls;
};

}  // namespace

// Each row places a container and checks direction, frame and arrow rectangle together. With the
// default properties the body is 216 by 116 and the arrow 29 by 13; an up or down frame is 216 by
// 123 and a left or right one 223 by 116, 7 points added on the arrow's side. In the first row the
// anchor's bottom middle is 320, 90, so the frame's x is 320 - 108 = 212, its y is 90, and the
// arrow's x is 108 - 14.5 = 93.5.
TEST(APPopoverContainerView, DirectionAndPlacementTable) {
    useWidgetArtBundle();
    struct Row {
        const char* name;
        CGRect anchor;
        APPopoverArrowDirection mask;
        APPopoverArrowDirection direction;
        CGRect frame;
        CGRect arrowRect;  // in the container's own coordinates
    };
    const Row rows[] = {
        // Below an anchor near the top: the arrow's tip on the anchor's bottom middle.
        {"up below a top anchor", CGRectMake(300, 50, 40, 40), APPopoverArrowDirectionAny, APPopoverArrowDirectionUp,
         CGRectMake(212, 90, 216, 123), CGRectMake(93.5, 0, 29, 13)},
        // Above an anchor near the bottom.
        {"down above a bottom anchor", CGRectMake(300, 900, 40, 40), APPopoverArrowDirectionAny,
         APPopoverArrowDirectionDown, CGRectMake(212, 777, 216, 123), CGRectMake(93.5, 110, 29, 13)},
        // Only Up, anchor at the left edge: the body slides to x 0 and the arrow
        // stops at the background margin plus the arrow margin.
        {"up slid to the left edge", CGRectMake(5, 500, 10, 10), APPopoverArrowDirectionUp,
         APPopoverArrowDirectionUp, CGRectMake(0, 510, 216, 123), CGRectMake(7, 0, 29, 13)},
        // Left and right tie on surface and distance: the later one (right) wins.
        {"tie goes to right", CGRectMake(384, 502, 0, 0),
         APPopoverArrowDirectionLeft | APPopoverArrowDirectionRight, APPopoverArrowDirectionRight,
         CGRectMake(161, 444, 223, 116), CGRectMake(210, 43.5, 13, 29)},
        // Right of an anchor at the left edge (left arrow).
        {"left arrow beside a left anchor", CGRectMake(0, 400, 40, 40), APPopoverArrowDirectionAny,
         APPopoverArrowDirectionLeft, CGRectMake(40, 362, 223, 116), CGRectMake(0, 43.5, 13, 29)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto container = containerFor(row.anchor, row.mask);
        EXPECT_EQ(container->arrowDirection(), row.direction);
        // For the tie row, 502 - 58 = 444 centres the 116-high frame on the anchor, and 384 - 223
        // = 161 puts the frame's right edge, where the arrow ends at 210 + 13, on the anchor.
        EXPECT_EQ(container->frame(), row.frame);
        EXPECT_EQ(container->arrowRect(), row.arrowRect);
        EXPECT_NE(container->arrowImage(), nullptr);
    }
}

// A mask of 0 permits no direction, so the container stays at the unknown direction with a zero
// frame and no arrow image.
TEST(APPopoverContainerView, NoPermittedDirectionLeavesNothingChosen) {
    useWidgetArtBundle();
    auto container = containerFor(CGRectMake(300, 50, 40, 40), 0);
    EXPECT_EQ(container->arrowDirection(), APPopoverArrowDirectionUnknown);
    EXPECT_EQ(container->frame(), CGRectZero);
    EXPECT_EQ(container->arrowImage(), nullptr);
}

TEST(APPopoverContainerView, ATallPopoverIsCutToTheAreaAndItsDownArrowFollows) {
    useWidgetArtBundle();
    // Content 2000 high cannot fit above an anchor at 900: the frame stops at the anchor's top,
    // 900 high, the body keeps 900 - 7 = 893, and the arrow ends at 887 + 13 = 900.
    auto container = containerFor(CGRectMake(300, 900, 40, 40), APPopoverArrowDirectionDown, CGSizeMake(200, 2000));
    EXPECT_EQ(container->arrowDirection(), APPopoverArrowDirectionDown);
    // The body runs from the area's top; the arrow sits at its new bottom
    // margin with its tip on the anchor's top.
    EXPECT_EQ(container->bgRect(), CGRectMake(0, 0, 216, 893));
    EXPECT_EQ(container->arrowRect(), CGRectMake(93.5, 887, 29, 13));
    EXPECT_EQ(container->frame(), CGRectMake(212, 0, 216, 900));
}

TEST(APPopoverContainerView, MissingArrowImagesCountAsZeroSizedAndOnlyTheContentTakesTouches) {
    useWidgetArtBundle();
    auto properties = APPopoverController::defaultContainerViewProperties();
    properties->upArrowImageName = "noSuchArrow.png";
    auto container = APPopoverContainerView::create(kContent, CGRectMake(300, 50, 40, 40), kArea,
                                                    APPopoverArrowDirectionUp, properties);
    // The direction is still chosen though the image is missing; the frame is then only the
    // 116-high body, starting at 84 instead of the 97 where the body starts when the 13-point
    // arrow is drawn.
    EXPECT_EQ(container->arrowDirection(), APPopoverArrowDirectionUp);
    EXPECT_EQ(container->arrowImage(), nullptr);
    EXPECT_EQ(container->frame(), CGRectMake(212, 84, 216, 116));
    // contentRect is in the container's coordinates, with an 8-point margin on each side of the
    // 200 by 100 content, so 10, 10 is in the content and 3, 50 is not.
    EXPECT_EQ(container->contentRect(), CGRectMake(8, 8, 200, 100));
    EXPECT_TRUE(container->pointInside(CGPointMake(10, 10), nullptr));
    EXPECT_FALSE(container->pointInside(CGPointMake(3, 50), nullptr));  // background margin
}

// Fixture with a 768 by 1024 key window whose root view holds a touch recorder where no popover
// covers it, plus a passthrough view with a recording child; the popover wraps ContentController
// and gets the recording delegate and the passthrough view.
class APPopoverControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        useWidgetArtBundle();
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
        window->setBackgroundColor(UIColor::colorWithRed(0.85, 0.9, 0.95, 1));
        root = std::make_shared<UIView>(window->bounds());
        window->addSubview(root);
        behind = std::make_shared<TouchRecorder>(CGRectMake(500, 600, 200, 100));
        passthrough = std::make_shared<UIView>(CGRectMake(40, 600, 200, 100));
        passthroughChild = std::make_shared<TouchRecorder>(CGRectMake(10, 10, 80, 80));
        passthrough->addSubview(passthroughChild);
        root->addSubview(behind);
        root->addSubview(passthrough);
        window->makeKeyAndVisible();
        content = std::make_shared<ContentController>();
        content->setContentSizeForViewInPopover(kContent);
        popover = APPopoverController::create(content);
        popover->setDelegate(delegate);
        popover->setPassthroughViews({passthrough});
    }
    void TearDown() override { window->setHidden(true); }

    // The anchor and the any-direction mask are those of the first row of the direction table;
    // runUntilIdle then drains the driver's pending work so appearance callbacks and any animation
    // have run.
    void present(bool animated) {
        popover->presentPopoverFromRect(CGRectMake(300, 50, 40, 40), root, APPopoverArrowDirectionAny, animated);
        driver.runUntilIdle();
    }

    VirtualClock clock;
    HeadlessDriver driver;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> root;
    std::shared_ptr<TouchRecorder> behind;
    std::shared_ptr<UIView> passthrough;
    std::shared_ptr<TouchRecorder> passthroughChild;
    std::shared_ptr<ContentController> content;
    std::shared_ptr<APPopoverController> popover;
    std::shared_ptr<RecordingPopoverDelegate> delegate = std::make_shared<RecordingPopoverDelegate>();
};

TEST_F(APPopoverControllerTest, PresentsTheContentInTheContainerOverABackgroundOnTheKeyView) {
    present(true);
    ASSERT_NE(popover->view(), nullptr);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->popoverArrowDirection(), APPopoverArrowDirectionUp);
    EXPECT_EQ(popover->backgroundView()->superview(), root);
    // Same frame as the first row of the container table; the content sits at 8, 15, which is the
    // 7-point arrow side plus the 8-point margin.
    EXPECT_EQ(popover->view()->frame(), CGRectMake(212, 90, 216, 123));
    EXPECT_EQ(popover->view()->contentView(), content->view());
    EXPECT_EQ(content->view()->frame(), CGRectMake(8, 15, 200, 100));
    EXPECT_EQ(content->calls, (std::vector<std::string>{"willAppear", "didAppear"}));
}

TEST_F(APPopoverControllerTest, ATouchOutsideAsksTheDelegateAndANoKeepsThePopoverAndSwallowsTheTouch) {
    present(false);
    delegate->answer = false;
    // behind lies outside the popover's frame, 212 to 428 across and 90 to 213 down; after a no
    // the touch reaches nobody and the popover stays.
    driver.tapView(behind);
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_EQ(behind->touches, 0);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(delegate->didDismiss, 0);
}

TEST_F(APPopoverControllerTest, ATouchOutsideWithYesSlidesOutAndThenTellsTheDelegate) {
    present(false);
    // 600, 650 is inside behind at 500, 600, 200, 100 and outside the popover, so the delegate is
    // asked once; after the tap both views are gone and the content saw a full appear and
    // disappear cycle.
    driver.tap(CGPointMake(600, 650));
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_EQ(popover->view(), nullptr);
    EXPECT_EQ(popover->backgroundView(), nullptr);
    EXPECT_EQ(delegate->didDismiss, 1);
    EXPECT_EQ(content->calls,
              (std::vector<std::string>{"willAppear", "didAppear", "willDisappear", "didDisappear"}));
}

TEST_F(APPopoverControllerTest, TheDelegateHearsOfTheDismissalOnlyAfterTheSlide) {
    present(false);
    // Touching the background view starts the slide-out: visibility drops at once, but the view
    // stays and the notice waits until the clock passes 0.31 seconds and pending work has run.
    popover->viewWasTouched(*popover->backgroundView());
    EXPECT_FALSE(popover->isPopoverVisible());  // sliding out
    EXPECT_NE(popover->view(), nullptr);
    EXPECT_EQ(delegate->didDismiss, 0);
    driver.advanceClock(0.31);
    driver.runUntilIdle();
    EXPECT_EQ(delegate->didDismiss, 1);
    EXPECT_EQ(popover->view(), nullptr);
}

TEST_F(APPopoverControllerTest, ATouchOnTheArrowCountsAsOutside) {
    present(false);
    // The arrow's middle, just below the anchor.
    driver.tap(CGPointMake(320, 97));
    // The point lies inside the arrow's rectangle, 305.5 to 334.5 across and 90 to 103 down in the
    // window, yet the delegate is still asked.
    EXPECT_EQ(delegate->asked, 1);
}

TEST_F(APPopoverControllerTest, PassthroughViewsAndTheirSubviewsReceiveTouches) {
    present(false);
    // The child counts as passthrough because its superview is the passthrough view; the touch
    // reaches it, the delegate is not asked and the popover stays.
    driver.tapView(passthroughChild);
    EXPECT_EQ(passthroughChild->touches, 1);
    EXPECT_EQ(delegate->asked, 0);
    EXPECT_TRUE(popover->isPopoverVisible());
}

TEST_F(APPopoverControllerTest, TheContentReceivesItsOwnTouches) {
    present(false);
    driver.tapView(content->view());
    // The cast matches the TouchRecorder that ContentController creates in loadView.
    EXPECT_EQ(std::static_pointer_cast<TouchRecorder>(content->view())->touches, 1);
    EXPECT_EQ(delegate->asked, 0);
}

TEST_F(APPopoverControllerTest, DismissalByProgramNeverCallsTheDelegate) {
    // Runs a present and dismiss cycle twice on one controller, once animated and once at once,
    // then checks that the delegate took part in neither.
    for (bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        present(false);
        popover->dismissPopoverAnimated(animated);
        driver.runUntilIdle();
        EXPECT_EQ(popover->view(), nullptr);
        EXPECT_EQ(popover->backgroundView(), nullptr);
    }
    EXPECT_EQ(delegate->asked, 0);
    EXPECT_EQ(delegate->didDismiss, 0);
}

TEST_F(APPopoverControllerTest, WithoutADelegateATouchOutsideDismisses) {
    // With no delegate nothing can veto, so an outside tap dismisses.
    popover->setDelegate(nullptr);
    present(false);
    driver.tapView(behind);
    EXPECT_EQ(popover->view(), nullptr);
}

TEST_F(APPopoverControllerTest, PresentingDuringASlideOutKeepsTheNewPopover) {
    present(false);
    // A new presentation under an anchor at 900 starts while the first one slides out; after 0.5
    // seconds the end of the slide must not remove the new view, and its Down direction shows it
    // is the second popover.
    popover->dismissPopoverAnimated(true);
    popover->presentPopoverFromRect(CGRectMake(300, 900, 40, 40), root, APPopoverArrowDirectionAny, false);
    driver.advanceClock(0.5);
    driver.runUntilIdle();
    ASSERT_NE(popover->view(), nullptr);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->popoverArrowDirection(), APPopoverArrowDirectionDown);
}

TEST_F(APPopoverControllerTest, AContentSizeChangeWaitsForTheNextPresentation) {
    // An explicit 150 by 80 gives a 166 by 103 frame, 16 wider and 23 taller. Changing the
    // content's own size updates popoverContentSize at once, but the frame only on reposition: 300
    // + 16 = 316 and 200 + 23 = 223.
    popover->setPopoverContentSize(CGSizeMake(150, 80));
    present(false);
    content->setContentSizeForViewInPopover(CGSizeMake(300, 200));
    EXPECT_EQ(popover->popoverContentSize(), CGSizeMake(300, 200));
    EXPECT_EQ(popover->view()->frame().size, CGSizeMake(166, 103));
    popover->repositionPopoverFromRect(CGRectMake(300, 50, 40, 40), root, APPopoverArrowDirectionAny);
    EXPECT_EQ(popover->view()->frame().size, CGSizeMake(316, 223));
}

TEST_F(APPopoverControllerTest, ScreenshotShowsBodyArrowAndContent) {
    present(true);
    auto shot = HeadlessHost::screenshot(1);
    ASSERT_NE(shot, nullptr);
    HeadlessHost::writeScreenshot(screenshotFolder() + "/popover.png", 1);
    // Content (white), the dark body in its content margin, the arrow's
    // middle, and the window's ground beside the arrow's tip.
    EXPECT_TRUE(pixelNear(*shot, 320, 160, 0xFFFFFFFF));
    // The probes fall on the first-row frame: 320, 160 in the content (220 to 420, 105 to 205),
    // 219, 160 in the body's left margin, 320, 100 in the arrow, and 300, 92 left of the arrow,
    // which starts at 305.5.
    EXPECT_TRUE(pixelNear(*shot, 219, 160, 0x292E38FF, 12));
    EXPECT_TRUE(pixelNear(*shot, 320, 100, 0x292E38FF, 12));
    EXPECT_TRUE(pixelNear(*shot, 300, 92, 0xD9E6F2FF, 12));
}

TEST_F(APPopoverControllerTest, BarButtonItemsAnchorAtTheirViewOrAtZero) {
    auto button = std::make_shared<UIView>(CGRectMake(10, 5, 40, 30));
    auto bar = std::make_shared<UIView>(CGRectMake(600, 40, 160, 44));
    bar->addSubview(button);
    root->addSubview(bar);
    auto item = std::make_shared<UIBarButtonItem>(button);
    EXPECT_EQ(APPopoverFrameInView(item.get(), root.get()), CGRectMake(610, 45, 40, 30));
    EXPECT_EQ(APPopoverSuperview(item.get()), bar);
    // The button at 10, 5 inside the bar at 600, 40 is at 610, 45 in root; the popover centres on
    // x 630 and hangs from y 75, the button's bottom edge.
    popover->presentPopoverFromBarButtonItem(item, APPopoverArrowDirectionUp, false);
    // Below the button, the arrow's tip at the middle of its bottom edge.
    EXPECT_EQ(popover->view()->frame(), CGRectMake(630 - 108, 75, 216, 123));

    // An item whose view has no superview anchors at CGRectZero, as a null item does.
    auto loose = std::make_shared<UIBarButtonItem>(std::make_shared<UIView>(CGRectMake(0, 0, 10, 10)));
    EXPECT_EQ(APPopoverFrameInView(loose.get(), root.get()), CGRectZero);
    EXPECT_EQ(APPopoverFrameInView(nullptr, root.get()), CGRectZero);
}
