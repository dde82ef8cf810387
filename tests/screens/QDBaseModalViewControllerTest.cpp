/*
 * Tests the modal base controller by presenting its subclasses on a key window over a plain root
 * controller. They check the presentation style, size and frame layout, the screen-view analytics,
 * the required screen-name override, keyboard avoidance and reply tickets. Each test gets a fresh
 * recording tracker as the default metrics tracker. TearDown dismisses any presented form, hides
 * the window and clears the tracker. present() settles and lays out after presenting, so geometry
 * read straight after it reflects the finished transition.
 */
#include "screens/QDBaseModalViewController.h"

#include <gtest/gtest.h>

#include "analytics/MTMetrics.h"
#include "platform/foundation/NSException.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/screens/QDCardGridViewControllerTestFixture.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

// A form of the login form's size with one field at its very bottom, the
// place the keyboard covers first.
class SampleForm : public QDBaseModalViewController {
public:
    // The default 350 by 448 size is the one the first test expects from realBounds and on screen.
    explicit SampleForm(CGSize size = CGSizeMake(350, 448)) : QDBaseModalViewController(size) {}

    // makeFrameViews runs before the close button, title label and spacer are added to the root or
    // named in the constraints below.
    void loadView() override {
        auto root = makeRootView();
        makeFrameViews("sample");
        lowField = makeAddressField("low", UIReturnKeyDone);
        root->addSubview(topSpacer());
        root->addSubview(closeButton());
        root->addSubview(titleLabel());
        root->addSubview(lowField);
        setView(root);
        // With the metrics below, the 44-wide close button sits at x 306 (350 - 44), and the
        // 1-wide spacer sits just left of it at x 305. The title spans the full width at y 44 for
        // 30 points. The field is 44 high, 10 from the bottom, so y 394 (448 - 10 - 44), inset 40
        // each side. The -0@1- gaps have priority 1, so the fixed sizes win over them.
        addConstraints({"H:|-0@1-[topSpacer(==1)][closeButton(==cellSize)]|", "H:|[titleLabel]|",
                        "V:|[closeButton(==cellSize)]-0@1-|", "V:|[topSpacer(==cellSize)]-0@1-|",
                        "H:|-fieldPadding-[lowField]-fieldPadding-|",
                        "V:|-cellSize-[titleLabel(==30)]-0@1-[lowField(==cellSize)]-10-|"},
                       {{"closeButton", closeButton()},
                        {"titleLabel", titleLabel()},
                        {"topSpacer", topSpacer()},
                        {"lowField", lowField}});
    }
    // The tracker records this name for each screen view the form sends.
    std::string analyticsScreenName() const override { return "/modal/sample"; }

    std::shared_ptr<UITextField> lowField;
};

// Leaves analyticsScreenName to the base class, which the third test expects to throw.
class FormWithoutScreenName : public QDBaseModalViewController {
public:
    FormWithoutScreenName() : QDBaseModalViewController(CGSizeMake(100, 100)) {}
};

class QDBaseModalViewControllerTest : public UITestFixture {
protected:
    // The tracker is installed before any form is presented, so every screen view a test causes is
    // recorded.
    void SetUp() override {
        tracker = std::make_shared<RecordingTracker>();
        MTMetrics::sharedInstance()->setDefaultTracker(tracker);
        window = makeKeyWindow();
        root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        window->layoutIfNeeded();
    }
    void TearDown() override {
        // Dismissed without animation so the next test starts with nothing presented on the root.
        if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
        window->setHidden(true);
        UITestFixture::TearDown();
        // The tracker is cleared only after the base fixture has torn down.
        MTMetrics::sharedInstance()->setDefaultTracker(nullptr);
    }

    void present(const std::shared_ptr<UIViewController>& form) {
        root->presentViewController(form, true);
        settle();
        window->layoutIfNeeded();
    }
    // The form's frame as the window shows it.
    CGRect onScreen(const std::shared_ptr<UIViewController>& form) const {
        // Converts the form view's own bounds into window coordinates.
        return window->convertRectFromView(form->view()->bounds(), form->view().get());
    }

    std::shared_ptr<RecordingTracker> tracker;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root;
};

TEST_F(QDBaseModalViewControllerTest, ShowsAsACrossDissolvingFormSheetOfExactlyItsSize) {
    auto form = std::make_shared<SampleForm>();
    EXPECT_EQ(form->modalPresentationStyle(), UIModalPresentationFormSheet);
    EXPECT_EQ(form->modalTransitionStyle(), UIModalTransitionStyleCrossDissolve);
    EXPECT_EQ(form->realBounds(), CGRectMake(0, 0, 350, 448));
    const NSLayoutMetrics expected{{"switchWidth", 65}, {"fieldPadding", 40}, {"cellSize", 44}, {"buttonSize", 150}};
    EXPECT_EQ(form->metrics(), expected);

    present(form);
    // Centred over the dimmed screen at its own size, not the platform's default sheet.
    EXPECT_EQ(onScreen(form), CGRectMake((768 - 350) / 2, (1024 - 448) / 2, 350, 448));
    EXPECT_EQ(form->view()->superview()->bounds().size, CGSizeMake(350, 448));
    // The frame: the close button top right, the title strip under the top row.
    EXPECT_EQ(form->closeButton()->frame(), CGRectMake(306, 0, 44, 44));
    EXPECT_EQ(form->topSpacer()->frame(), CGRectMake(305, 0, 1, 44));
    EXPECT_EQ(form->titleLabel()->frame(), CGRectMake(0, 44, 350, 30));

    application->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
    settle();
    window->layoutIfNeeded();
    const CGRect turned = onScreen(form);
    // Only the area, 350 × 448 = 156800, is compared, so the check holds whether or not width and
    // height swap in window coordinates after the turn.
    EXPECT_EQ(turned.size.width * turned.size.height, 350 * 448);
}

TEST_F(QDBaseModalViewControllerTest, SendsItsScreenViewEveryTimeItComesOnScreen) {
    auto form = std::make_shared<SampleForm>();
    present(form);
    // After close and a settle, the root has no presented controller, so presenting the same form
    // again must send a second screen view.
    form->close();
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    present(form);
    EXPECT_EQ(tracker->views(), (std::vector<std::string>{"/modal/sample", "/modal/sample"}));
}

TEST_F(QDBaseModalViewControllerTest, AFormWithoutScreenNameIsAProgrammingError) {
    // Built on the stack and never presented; only the throwing accessor is exercised.
    FormWithoutScreenName form;
    try {
        (void)form.analyticsScreenName();
        FAIL() << "no exception";
    } catch (const NSException& exception) {
        EXPECT_EQ(exception.name(), NSInternalInconsistencyException);
        // The reason is built from the class name, so it names the subclass that lacks the
        // override.
        EXPECT_EQ(exception.reason(), form.className() + " analyticsScreenName must be overridden.");
        EXPECT_TRUE(exception.userInfo().isNull());
    }
}

TEST_F(QDBaseModalViewControllerTest, KeepsTheEditedFieldAboveTheKeyboardAndSettlesBack) {
    struct Case {
        const char* name;
        UIInterfaceOrientation orientation;
    };
    // Each row sets its own orientation and presents and dismisses its own form, so the rows do
    // not share a sheet.
    for (const Case& row : {Case{"portrait", UIInterfaceOrientationPortrait},
                            Case{"landscape", UIInterfaceOrientationLandscapeRight}}) {
        SCOPED_TRACE(row.name);
        application->setStatusBarOrientation(row.orientation);
        settle();
        // The profile form's height: in landscape it cannot clear the keyboard whole.
        auto form = std::make_shared<SampleForm>(CGSizeMake(510, 500));
        present(form);
        const CGRect resting = onScreen(form);

        ASSERT_TRUE(form->lowField->becomeFirstResponder());
        settle();
        window->layoutIfNeeded();
        ASSERT_TRUE(UIKeyboard::sharedKeyboard()->isVisible());
        const CGRect keyboard =
            window->convertRectFromView(UIKeyboard::sharedKeyboard()->frame(), nullptr);
        const CGRect field = window->convertRectFromView(form->lowField->bounds(), form->lowField.get());
        // Keyboard and field are compared in the coordinates of the view two levels above the
        // form's view, the space the sheet is moved in.
        const CGRect interfaceKeyboard = form->view()->superview()->superview()->convertRectFromView(keyboard, nullptr);
        const CGRect interfaceField =
            form->view()->superview()->superview()->convertRectFromView(field, nullptr);
        // The field's bottom edge must be at or above the keyboard's top edge.
        EXPECT_LE(CGRectGetMaxY(interfaceField), CGRectGetMinY(interfaceKeyboard));
        EXPECT_GT(form->keyboardLift(), 0);

        // Ending editing hides the keyboard (form sheet or not) and the sheet rests again.
        form->view()->endEditing(true);
        settle();
        window->layoutIfNeeded();
        EXPECT_FALSE(UIKeyboard::sharedKeyboard()->isVisible());
        EXPECT_EQ(form->keyboardLift(), 0);
        // Once the keyboard is gone, the frame must equal the one recorded before editing,
        // exactly.
        EXPECT_EQ(onScreen(form), resting);
        // Dismissed inside the loop so the next orientation presents a fresh form.
        root->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(QDBaseModalViewControllerTest, TurningWithTheKeyboardUpLiftsTheSheetAfreshForTheNewBottom) {
    HeadlessDriver driver;
    auto form = std::make_shared<SampleForm>(CGSizeMake(510, 500));
    present(form);
    ASSERT_TRUE(form->lowField->becomeFirstResponder());
    settle();
    const CGFloat portraitLift = form->keyboardLift();
    // The headless driver turns the device while the field is still first responder.
    driver.rotate(UIDeviceOrientationLandscapeLeft);
    settle();
    window->layoutIfNeeded();
    ASSERT_TRUE(UIKeyboard::sharedKeyboard()->isVisible());
    auto area = form->view()->superview()->superview();
    const CGRect keyboard = area->convertRectFromView(UIKeyboard::sharedKeyboard()->frame(), nullptr);
    const CGRect field = area->convertRectFromView(form->lowField->bounds(), form->lowField.get());
    EXPECT_LE(CGRectGetMaxY(field), CGRectGetMinY(keyboard));
    // The landscape lift must exceed the lift recorded in portrait.
    EXPECT_GT(form->keyboardLift(), portraitLift);

    // Down again, the sheet rests centred in the turned screen.
    form->view()->endEditing(true);
    settle();
    window->layoutIfNeeded();
    const CGRect sheet = area->convertRectFromView(form->view()->bounds(), form->view().get());
    // In the turned 1024 by 768 space: x = (1024 - 510) / 2 = 257, y = (768 - 500) / 2 = 134.
    EXPECT_EQ(sheet, CGRectMake((1024 - 510) / 2, (768 - 500) / 2, 510, 500));
    // Turned back to portrait before the test ends.
    driver.rotate(UIDeviceOrientationPortrait);
    settle();
}

TEST_F(QDBaseModalViewControllerTest, AShortFormThatClearsTheKeyboardStaysWhereItIs) {
    auto form = std::make_shared<SampleForm>();
    present(form);
    const CGRect resting = onScreen(form);
    ASSERT_TRUE(form->lowField->becomeFirstResponder());
    settle();
    window->layoutIfNeeded();
    // The 448-high form's field already clears the keyboard, so no lift is applied and the frame
    // stays put.
    EXPECT_EQ(form->keyboardLift(), 0);
    EXPECT_EQ(onScreen(form), resting);
}

TEST_F(QDBaseModalViewControllerTest, AReplyTicketLapsesWhenTheFormLeavesTheScreen) {
    auto form = std::make_shared<SampleForm>();
    present(form);
    const auto ticket = form->replyTicket();
    // While the form is presented, the ticket locks to the form itself.
    EXPECT_EQ(ticket.lock<SampleForm>(), form);
    form->close();
    settle();
    // After close and a settle, the same ticket locks to null.
    EXPECT_EQ(ticket.lock<SampleForm>(), nullptr);
    // Shown again, a new call holds again, the old one still does not.
    present(form);
    // A ticket taken after presenting again locks to the form, while the earlier ticket stays
    // lapsed.
    EXPECT_EQ(form->replyTicket().lock<SampleForm>(), form);
    EXPECT_EQ(ticket.lock<SampleForm>(), nullptr);
}

}  // namespace
