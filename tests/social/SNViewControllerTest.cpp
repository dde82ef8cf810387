/*
 * Tests the SNViewController base screen when presented modally from a root controller and when
 * pushed onto a navigation controller. The fixture shows the root in a window with the status bar
 * visible, and attaches a recording delegate to a subclass whose usage hook records the cancelled
 * flag it receives. Tests check the bar and canvas layout, how removing buttons changes the bar,
 * and that a press reaches the delegate, the usage hook and the completion handler once each, and
 * only while the screen is presented.
 */
#include "social/SNViewController.h"

#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIView.h"
#include "tests/social/SocialScreenTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Records each press as "cancel" or "done" in order.
class RecordingDelegate final : public SNViewControllerDelegate {
public:
    void facebookViewControllerCancelWasPressed(SNViewController&) override { presses.push_back("cancel"); }
    void facebookViewControllerDoneWasPressed(SNViewController&) override { presses.push_back("done"); }
    std::vector<std::string> presses;
};

// Records the usage hook the pickers fill in.
class UsageRecordingController final : public SNViewController {
public:
    // Records the flag passed by the base class. The tests expect true after Cancel and false
    // after Done.
    void logAppEvents(bool cancelled) override { logged.push_back(cancelled); }
    std::vector<bool> logged;
};

}  // namespace

class SNViewControllerTest : public SocialScreenTest {
protected:
    void SetUp() override {
        SocialScreenTest::SetUp();
        // With the status bar showing, presented content starts below a 20-point strip, as the
        // layout test expects.
        UIApplication::sharedApplication()->setStatusBarHidden(false);
        root_ = std::make_shared<UIViewController>();
        showInWindow(root_);
        controller_->setViewControllerDelegate(delegate_);
    }

    // Presents without animation, moving the handler into the call, and waits until the root
    // reports this controller as presented.
    void present(SNViewController::Handler handler = nullptr) {
        controller_->presentModallyFromViewController(root_, false, std::move(handler));
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return root_->presentedViewController() == controller_; }));
    }

    std::shared_ptr<UIViewController> root_;
    std::shared_ptr<UsageRecordingController> controller_ = std::make_shared<UsageRecordingController>();
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

// Presented, the bar sits at the top with height 20 + UINavigationBar::kHeight. The canvas frame
// is expected at y 64 with height equal to the view height less 20 and 64. The bar's item carries
// the title, Cancel on the left and Done on the right.
TEST_F(SNViewControllerTest, APresentedScreenDrawsItsBarOverTheStatusBarStripAndTheCanvasBelowIt) {
    controller_->setTitle("Friends");
    present();
    EXPECT_TRUE(controller_->autoDismiss());
    const auto& bar = controller_->navigationBar();
    ASSERT_NE(bar, nullptr);
    const CGFloat width = controller_->view()->bounds().size.width;
    EXPECT_EQ(bar->frame(), CGRectMake(0, 0, width, 20 + UINavigationBar::kHeight));
    // The canvas starts right under the bar and is the content area's height less the bar's.
    EXPECT_EQ(controller_->canvasView()->frame(),
              CGRectMake(0, 64, width, controller_->view()->bounds().size.height - 20 - 64));
    auto item = bar->topItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title(), "Friends");
    EXPECT_EQ(item->leftBarButtonItem(), controller_->cancelButton());
    EXPECT_EQ(item->rightBarButtonItem(), controller_->doneButton());
}

// On a presented screen, removing Cancel clears only the left item. Removing Done as well drops
// the bar from the controller and from its superview, and the canvas then fills the content
// bounds, which start at y 20.
TEST_F(SNViewControllerTest, RemovingButtonsChangesThePresentedBarAtOnce) {
    present();
    EXPECT_EQ(controller_->navigationBar()->topItem()->title(), "") << "an empty title shows none";
    controller_->setCancelButton(nullptr);
    EXPECT_EQ(controller_->navigationBar()->topItem()->leftBarButtonItem(), nullptr);
    EXPECT_NE(controller_->navigationBar()->topItem()->rightBarButtonItem(), nullptr);

    auto bar = controller_->navigationBar();
    controller_->setDoneButton(nullptr);
    EXPECT_EQ(controller_->navigationBar(), nullptr);
    EXPECT_EQ(bar->superview(), nullptr);
    EXPECT_EQ(controller_->canvasView()->frame(), controller_->contentBounds());
    EXPECT_EQ(controller_->contentBounds().origin.y, 20);
}

// For each button, the screen is presented with a handler and the button is pressed. The delegate
// must hear one press, the usage hook must get cancelled = !done, and the handler must get done.
// After dismissal the handler is cleared, so a further press reaches neither the handler nor the
// usage hook.
TEST_F(SNViewControllerTest, ButtonsOfAPresentedScreenDismissItLogAndCallTheHandlerOnce) {
    struct Case {
        const char* name;
        bool done;
        const char* press;
    };
    for (const Case& c : {Case{"cancel", false, "cancel"}, Case{"done", true, "done"}}) {
        SCOPED_TRACE(c.name);
        controller_->logged.clear();
        delegate_->presses.clear();
        std::vector<bool> calls;
        present([&calls](SNViewController&, bool done) { calls.push_back(done); });
        (c.done ? controller_->doneButton() : controller_->cancelButton())->sendAction();
        EXPECT_EQ(delegate_->presses, std::vector<std::string>{c.press});
        EXPECT_EQ(controller_->logged, std::vector<bool>{!c.done});
        EXPECT_EQ(calls, std::vector<bool>{c.done});
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return root_->presentedViewController() == nullptr; }));
        EXPECT_EQ(controller_->handler(), nullptr) << "disappearing forgets the handler";
        // A press after the screen went tells the delegate only.
        controller_->doneButton()->sendAction();
        EXPECT_EQ(calls.size(), 1u);
        EXPECT_EQ(controller_->logged.size(), 1u);
    }
}

// Pushed rather than presented, the screen puts only Done on its navigation item and creates no
// bar of its own. Pressing Done tells the delegate, logs nothing and leaves the screen on top of
// the stack.
TEST_F(SNViewControllerTest, APushedScreenShowsOnlyDoneAndItsPressOnlyTellsTheDelegate) {
    auto navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    showInWindow(navigation);
    navigation->pushViewController(controller_, false);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return controller_->isViewLoaded(); }));
    EXPECT_EQ(controller_->navigationItem()->rightBarButtonItem(), controller_->doneButton());
    EXPECT_EQ(controller_->navigationItem()->leftBarButtonItem(), nullptr);
    EXPECT_EQ(controller_->navigationBar(), nullptr);
    controller_->doneButton()->sendAction();
    EXPECT_EQ(delegate_->presses, std::vector<std::string>{"done"});
    EXPECT_TRUE(controller_->logged.empty());
    EXPECT_EQ(navigation->topViewController(), controller_);
}
