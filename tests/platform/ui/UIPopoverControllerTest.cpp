/*
 * Exercises the popover controller inside a key window: where it places itself next to an anchor
 * view or bar item, how touches outside it are handled, which callbacks the content controller and
 * delegate receive, and how it is torn down. The fixture fills the window with a touch-counting
 * background view and puts a touch-counting button near the top right. A test can therefore tell
 * whether a tap reached the window's views or was absorbed by the popover.
 * RecordingPopoverDelegate and ContentController append strings to logs, and tests compare whole
 * vectors, so both the order and the number of callbacks are checked. settle() runs between steps
 * wherever a test expects delayed effects, such as an animated dismissal, to have landed.
 */
#include "platform/ui/UIPopoverController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NSException.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIViewController.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

// Counts only the began phase, so each tap() adds exactly one to touches; the ended phase is
// overridden to do nothing.
class TouchCountingView : public UIView {
public:
    using UIView::UIView;
    void touchesBegan(const UITouchSet&, UIEvent*) override { ++touches; }
    void touchesEnded(const UITouchSet&, UIEvent*) override {}
    int touches = 0;
};

// allowDismissal picks the answer to shouldDismiss. didDismiss records whether the popover still
// reported itself visible at that moment, so a plain "didDismiss" entry shows that visibility was
// already cleared.
class RecordingPopoverDelegate : public UIPopoverControllerDelegate {
public:
    bool popoverControllerShouldDismissPopover(UIPopoverController&) override {
        log.push_back("shouldDismiss");
        return allowDismissal;
    }
    void popoverControllerDidDismissPopover(UIPopoverController& popover) override {
        log.push_back(popover.isPopoverVisible() ? "didDismiss (visible)" : "didDismiss");
    }
    std::vector<std::string> log;
    bool allowDismissal = true;
};

// loadView supplies a 300 by 200 TouchCountingView, so a test can cast the content view back and
// count taps on it; the four appearance callbacks are logged in order.
class ContentController : public UIViewController {
public:
    void loadView() override { setView(std::make_shared<TouchCountingView>(CGRectMake(0, 0, 300, 200))); }
    void viewWillAppear(bool) override { log.push_back("willAppear"); }
    void viewDidAppear(bool) override { log.push_back("didAppear"); }
    void viewWillDisappear(bool) override { log.push_back("willDisappear"); }
    void viewDidDisappear(bool) override { log.push_back("didDisappear"); }
    std::vector<std::string> log;
};

class UIPopoverControllerTest : public UITestFixture {
protected:
    // The button spans x 600 to 660 and y 40 to 84, near the top of the window, so a popover
    // anchored to it has room below. The content size must be set before any presentation, and the
    // recording delegate is installed here for every test.
    void SetUp() override {
        window = makeKeyWindow();
        background = std::make_shared<TouchCountingView>(window->bounds());
        window->addSubview(background);
        button = std::make_shared<TouchCountingView>(CGRectMake(600, 40, 60, 44));
        window->addSubview(button);
        content->setContentSizeForViewInPopover(CGSizeMake(300, 200));
        popover->setDelegate(delegate);
    }
    // Each tap sends began and then ended for one finger id at one point, then moves to a fresh id
    // so consecutive taps are never read as the same touch.
    void tap(CGPoint point) {
        application->sendTouches({{finger, UITouchPhaseBegan, point}});
        application->sendTouches({{finger, UITouchPhaseEnded, point}});
        ++finger;
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<TouchCountingView> background;
    std::shared_ptr<TouchCountingView> button;
    std::shared_ptr<ContentController> content = std::make_shared<ContentController>();
    // Built from content, which is declared above it; members are initialised in declaration
    // order, so content already exists when this runs.
    std::shared_ptr<UIPopoverController> popover = std::make_shared<UIPopoverController>(content);
    std::shared_ptr<RecordingPopoverDelegate> delegate = std::make_shared<RecordingPopoverDelegate>();
    uint64_t finger = 1;
};

}  // namespace

// The button leaves about 940 points below it, so the arrow points up and the body starts at or
// below the button's bottom edge of 84 while staying within the 768-point width.
TEST_F(UIPopoverControllerTest, PresentedFromARectItPointsAtItFromTheSideWithRoom) {
    popover->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionAny, false);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionUp);
    const CGRect shown = popover->popoverView()->convertRectToView(popover->popoverView()->bounds(), nullptr);
    EXPECT_GE(shown.origin.y, CGRectGetMaxY(button->frame()));
    EXPECT_LE(CGRectGetMaxX(shown), 768);
    // The content fills the popover at its asked size.
    EXPECT_EQ(content->view()->bounds().size.width, 300);
    EXPECT_EQ(content->view()->bounds().size.height, 200);
    EXPECT_EQ(content->log, (std::vector<std::string>{"willAppear", "didAppear"}));

    // Shown again from the bottom of the screen, the arrow turns down.
    auto low = std::make_shared<UIView>(CGRectMake(100, 960, 60, 44));
    // The low view spans y 960 to 1004, leaving only 20 points below it, so a second presentation
    // moves the popover above it with the arrow down.
    window->addSubview(low);
    popover->presentPopoverFromRect(low->bounds(), low, UIPopoverArrowDirectionAny, false);
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionDown);
    EXPECT_TRUE(delegate->log.empty());  // taking the first one down told nobody
}

// Presented with animation and settled first, so the outside tap finds the popover fully shown.
// The point (100, 900) lies clear of both the button and the popover below it.
TEST_F(UIPopoverControllerTest, ATouchOutsideAsksTheDelegateAndDismisses) {
    popover->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionAny, true);
    settle();
    tap(CGPointMake(100, 900));
    // Only shouldDismiss has been logged so far: the popover already reports hidden, but
    // didDismiss waits until settle() lets the dismissal finish.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"shouldDismiss"}));
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(background->touches, 0);  // the touch went no further
    settle();
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"shouldDismiss", "didDismiss"}));
    EXPECT_EQ(popover->popoverView(), nullptr);
    EXPECT_EQ(content->log, (std::vector<std::string>{"willAppear", "didAppear", "willDisappear", "didDisappear"}));

    // With the popover gone, the same point reaches the background view, and the delegate is not
    // asked again.
    tap(CGPointMake(100, 900));  // gone: the touch reaches the view again
    EXPECT_EQ(background->touches, 1);
    EXPECT_EQ(delegate->log.size(), 2u);
}

// When the delegate answers no, the popover stays up, yet the touch still does not fall through to
// the background.
TEST_F(UIPopoverControllerTest, ADelegateThatRefusesKeepsThePopoverAndSwallowsTheTouch) {
    delegate->allowDismissal = false;
    popover->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionAny, false);
    tap(CGPointMake(100, 900));
    settle();
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"shouldDismiss"}));
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(background->touches, 0);
}

// In button coordinates, (630, 60) in the window is (30, 20), outside the inner view's 5 to 25
// range. Button-local (10, 10) lands inside inner, which was added after presentation, so
// pass-through also covers subviews added later.
TEST_F(UIPopoverControllerTest, PassthroughViewsAndTheContentReceiveTheirTouches) {
    popover->setPassthroughViews({button});
    popover->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionAny, false);
    auto inner = std::make_shared<TouchCountingView>(CGRectMake(5, 5, 20, 20));
    button->addSubview(inner);

    tap(CGPointMake(630, 60));  // the button, outside its inner view
    tap(button->convertPointToView(CGPointMake(10, 10), nullptr));  // a subview of a pass-through view passes too
    EXPECT_EQ(button->touches, 1);
    EXPECT_EQ(inner->touches, 1);
    const auto contentView = std::static_pointer_cast<TouchCountingView>(content->view());
    tap(contentView->convertPointToView(CGPointMake(150, 100), nullptr));
    EXPECT_EQ(contentView->touches, 1);
    // The popover's frame around the content is part of the popover, not outside it.
    tap(popover->popoverView()->convertPointToView(CGPointMake(3, popover->popoverView()->bounds().size.height / 2),
                                                    nullptr));
    EXPECT_TRUE(delegate->log.empty());
    EXPECT_TRUE(popover->isPopoverVisible());
}

// Dismissal started in code skips both delegate calls, yet the content still receives its
// disappearance callbacks once the animation settles.
TEST_F(UIPopoverControllerTest, DismissingInCodeNeverCallsTheDelegate) {
    popover->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionAny, false);
    popover->dismissPopoverAnimated(true);
    EXPECT_FALSE(popover->isPopoverVisible());
    settle();
    EXPECT_TRUE(delegate->log.empty());
    EXPECT_EQ(popover->popoverView(), nullptr);
    EXPECT_EQ(content->log.back(), "didDisappear");
}

// The popover is moved out of the fixture, so the delegate's held pointer is its only owner.
// didDismiss drops that owner from inside the controller's own callback, and an expired weak
// pointer shows nothing else kept the controller alive.
TEST_F(UIPopoverControllerTest, ADelegateMayLetGoOfThePopoverWhenItIsDismissed) {
    struct Releasing : UIPopoverControllerDelegate {
        std::shared_ptr<UIPopoverController> held;
        void popoverControllerDidDismissPopover(UIPopoverController&) override { held.reset(); }
    };
    auto releasing = std::make_shared<Releasing>();
    std::weak_ptr<UIPopoverController> weak = popover;
    releasing->held = std::move(popover);
    releasing->held->setDelegate(releasing);
    releasing->held->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionAny, false);
    tap(CGPointMake(100, 900));
    settle();
    EXPECT_EQ(weak.lock(), nullptr);
}

// A size change on a shown popover resizes the content view at once, without waiting for settle().
TEST_F(UIPopoverControllerTest, AContentSizeChangeResizesTheShownPopover) {
    popover->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionAny, false);
    popover->setPopoverContentSize(CGSizeMake(320, 480));
    EXPECT_EQ(content->view()->bounds().size.width, 320);
    EXPECT_EQ(content->view()->bounds().size.height, 480);
    EXPECT_EQ(popover->popoverContentSize().width, 320);
}

// A view that is not in a window cannot anchor a popover: presenting throws and leaves the popover
// hidden.
TEST_F(UIPopoverControllerTest, PresentingFromAViewOutsideAWindowRaises) {
    auto loose = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    EXPECT_THROW(popover->presentPopoverFromRect(loose->bounds(), loose, UIPopoverArrowDirectionAny, false), NSException);
    EXPECT_FALSE(popover->isPopoverVisible());
}

// The popover view sits directly in the window, so destroying the controller removes exactly one
// subview, and taps then reach the background again.
TEST_F(UIPopoverControllerTest, DestroyingAShownPopoverTakesItOffTheScreen) {
    popover->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionAny, false);
    const std::size_t before = window->subviews().size();
    popover.reset();
    EXPECT_EQ(window->subviews().size(), before - 1);
    tap(CGPointMake(100, 900));
    EXPECT_EQ(background->touches, 1);
}

// The bar spans y 20 to 64 across the full width, and the item's view sits at x 650 to 750 within
// it. The body must start at or below the bar's bottom edge of 64.
TEST_F(UIPopoverControllerTest, FromABarButtonItemItPointsAtItAndTheBarStaysUsable) {
    auto bar = std::make_shared<UIView>(CGRectMake(0, 20, 768, 44));
    window->addSubview(bar);
    auto item = std::make_shared<UIBarButtonItem>("Share", UIBarButtonItemStyleBordered);
    auto itemView = item->barView();
    itemView->setFrame(CGRectMake(650, 0, 100, 44));
    bar->addSubview(itemView);
    auto neighbour = std::make_shared<TouchCountingView>(CGRectMake(10, 0, 100, 44));
    bar->addSubview(neighbour);

    popover->presentPopoverFromBarButtonItem(item, UIPopoverArrowDirectionAny, false);
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionUp);
    const CGRect shown = popover->popoverView()->convertRectToView(popover->popoverView()->bounds(), nullptr);
    EXPECT_GE(shown.origin.y, 64);
    // (60, 42) is bar-local (60, 22), inside the neighbour's 10 to 110 span. The touch reaches the
    // neighbour without it being listed as a pass-through view, and the popover stays up.
    tap(CGPointMake(60, 42));  // another item of the same bar
    EXPECT_EQ(neighbour->touches, 1);
    EXPECT_TRUE(popover->isPopoverVisible());

    // An item that no bar shows cannot anchor a popover.
    auto loose = std::make_shared<UIBarButtonItem>("Loose", UIBarButtonItemStylePlain);
    EXPECT_THROW(popover->presentPopoverFromBarButtonItem(loose, UIPopoverArrowDirectionAny, false), NSException);
}

// Turning the device to landscape rotates the root controller's view, whose width becomes 1024
// once settled. The header button spans x 940 to 1000 in root coordinates, so the body must stay
// within 1024 and below the button's bottom at 64.
TEST_F(UIPopoverControllerTest, InALandscapeInterfaceItLiesInTheTurnedRootView) {
    background->removeFromSuperview();  // the root view goes under the other views
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
    settle();
    ASSERT_EQ(root->view()->bounds().size.width, 1024);
    // A button at the right end of a landscape header.
    auto headerButton = std::make_shared<UIView>(CGRectMake(940, 20, 60, 44));
    root->view()->addSubview(headerButton);

    popover->presentPopoverFromRect(headerButton->bounds(), headerButton, UIPopoverArrowDirectionAny, false);
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionUp);
    const CGRect inRoot = popover->popoverView()->convertRectToView(popover->popoverView()->bounds(), root->view().get());
    EXPECT_GE(inRoot.origin.y, 64);
    EXPECT_LE(CGRectGetMaxX(inRoot), 1024);
    // Measured in root coordinates, the 300 by 200 content is wider than it is tall, which shows
    // the popover was laid out in the turned root view and not in the portrait window.
    EXPECT_GT(inRoot.size.width, inRoot.size.height);  // 300 × 200 content reads across the landscape screen

    // A touch outside, anywhere on the turned interface, dismisses it.
    tap(root->view()->convertPointToView(CGPointMake(100, 700), nullptr));
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"shouldDismiss"}));
    // Dismissing the popover and clearing the root controller remove what this test added to the
    // window.
    popover->dismissPopoverAnimated(false);
    window->setRootViewController(nullptr);
}

// A second presentation starts before the animated dismissal has settled. The log shows
// willDisappear with no matching didDisappear, then a single appear pair, and the content view is
// still attached to a window.
TEST_F(UIPopoverControllerTest, PresentedAgainWhileFadingOutTheContentAppearsOnce) {
    popover->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionAny, false);
    popover->dismissPopoverAnimated(true);
    popover->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionAny, false);
    settle();
    EXPECT_EQ(content->log,
              (std::vector<std::string>{"willAppear", "didAppear", "willDisappear", "willAppear", "didAppear"}));
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_NE(content->view()->window(), nullptr);
}
