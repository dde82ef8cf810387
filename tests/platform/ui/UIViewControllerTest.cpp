/*
 * Tests UIViewController loading, appearance, presentation, rotation and touch blocking. A
 * LoggingController writes each lifecycle and rotation callback, prefixed by its name, into a log
 * the test owns, so expectations compare exact call sequences across several controllers. The
 * fixture's showRoot installs a logging root in a new key window. Later tests present controllers
 * from that root and drive animations with advanceUntil, orientation through UIDevice, and touches
 * through the application and a HeadlessDriver. Expected geometry assumes a 768 by 1024 portrait
 * screen.
 */
#include "platform/ui/UIViewController.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/graphics/UIColor.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINib.h"
#include "platform/ui/UIWindowTouchBlock.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

// Writes every callback it hears into a shared log, prefixed by its name.
class LoggingController : public UIViewController {
public:
    // The log is held by a raw pointer and not owned, so it must outlive the controller; the nib
    // name is passed on to UIViewController.
    LoggingController(std::string name, std::vector<std::string>* log, std::string nibName = "")
        : UIViewController(std::move(nibName)), name_(std::move(name)), log_(log) {}

    void viewDidLoad() override { record("viewDidLoad"); }
    void viewWillAppear(bool) override {
        record("viewWillAppear");
        // The hook runs after the entry is recorded, so its effects, such as resizing the sheet,
        // happen inside viewWillAppear.
        if (onWillAppear) onWillAppear();
    }
    void viewDidAppear(bool) override { record("viewDidAppear"); }
    void viewWillDisappear(bool) override { record("viewWillDisappear"); }
    void viewDidDisappear(bool) override { record("viewDidDisappear"); }
    void willRotateToInterfaceOrientation(UIInterfaceOrientation o, double) override {
        // The orientation's numeric value is appended, so entries read like "root.willRotate3".
        record("willRotate" + std::to_string(o));
    }
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation o, double) override {
        // Adds the view's bounds at this point, which shows whether the resize to the new
        // orientation has already happened.
        record("willAnimateRotation" + std::to_string(o) + " " + sizeText());
    }
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation o) override { record("didRotate" + std::to_string(o)); }
    bool shouldAutorotate() const override { return autorotates; }
    unsigned long supportedInterfaceOrientations() const override { return supported; }

    std::function<void()> onWillAppear;
    bool autorotates = true;
    unsigned long supported = UIInterfaceOrientationMaskAll;

private:
    std::string sizeText() {
        const CGSize s = view()->bounds().size;
        // Sizes are truncated to whole points for the text.
        return std::to_string(int(s.width)) + "x" + std::to_string(int(s.height));
    }
    void record(const std::string& what) { log_->push_back(name_ + "." + what); }

    std::string name_;
    std::vector<std::string>* log_;
};

class UIViewControllerTest : public UITestFixture {
protected:
    // Creates the root and a key window and installs the root in it; the root's callbacks go to
    // the shared log.
    std::shared_ptr<LoggingController> showRoot() {
        root = std::make_shared<LoggingController>("root", &log);
        window = makeKeyWindow();
        window->setRootViewController(root);
        return root;
    }

    std::vector<std::string> log;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<LoggingController> root;
};

}  // namespace

TEST_F(UIViewControllerTest, ViewLoadsLazilyOnceAndFillsTheScreen) {
    std::vector<std::string> ownLog;
    auto controller = std::make_shared<LoggingController>("c", &ownLog);
    EXPECT_FALSE(controller->isViewLoaded());
    auto view = controller->view();
    // A second call returns the same view, and viewDidLoad is logged only once.
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(ownLog, std::vector<std::string>{"c.viewDidLoad"});
    // With no nib, the view gets the full 768 by 1024 screen bounds.
    EXPECT_EQ(view->bounds(), CGRectMake(0, 0, 768, 1024));
    // The controller comes next in the responder chain after its view.
    EXPECT_EQ(view->nextResponder(), controller);
}

TEST_F(UIViewControllerTest, NamedInterfaceBuilderMakesTheViewAndAwakesIt) {
    class AwakeView : public UIView {
    public:
        using UIView::UIView;
        void awakeFromNib() override { awoke = true; }
        bool awoke = false;
    };
    UINib::registerNib("TestPanel", [](const std::shared_ptr<NSObject>& owner) -> std::vector<std::shared_ptr<NSObject>> {
        auto view = std::make_shared<AwakeView>(CGRectMake(0, 0, 300, 200));
        view->addSubview(std::make_shared<AwakeView>(CGRectMake(0, 0, 10, 10)));
        // The factory receives the owner, so it can set the controller's view itself.
        if (auto controller = std::dynamic_pointer_cast<UIViewController>(owner)) controller->setView(view);
        return {view};
    });
    auto controller = std::make_shared<LoggingController>("c", &log, "TestPanel");
    auto view = std::dynamic_pointer_cast<AwakeView>(controller->view());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->awoke);
    // awakeFromNib reaches nested views as well as the top-level one.
    EXPECT_TRUE(std::dynamic_pointer_cast<AwakeView>(view->subviews().at(0))->awoke);
    EXPECT_EQ(view->bounds().size, CGSizeMake(300, 200));
    // An unregistered name gives a plain view.
    auto plain = std::make_shared<LoggingController>("p", &log, "NoSuchInterface");
    EXPECT_EQ(plain->view()->bounds().size, CGSizeMake(768, 1024));
}

TEST_F(UIViewControllerTest, RootAppearsWhenTheWindowShowsAndDisappearsWhenReplaced) {
    auto first = std::make_shared<LoggingController>("first", &log);
    auto w = std::make_shared<UIWindow>();
    w->setRootViewController(first);
    // Setting a root loads its view, but appearance waits until the window is shown.
    EXPECT_EQ(log, std::vector<std::string>{"first.viewDidLoad"});
    w->makeKeyAndVisible();
    EXPECT_EQ(log, (std::vector<std::string>{"first.viewDidLoad", "first.viewWillAppear", "first.viewDidAppear"}));
    EXPECT_EQ(first->view()->window(), w);
    log.clear();
    auto second = std::make_shared<LoggingController>("second", &log);
    w->setRootViewController(second);
    // The old root disappears fully before the new one loads and appears.
    EXPECT_EQ(log, (std::vector<std::string>{"first.viewWillDisappear", "first.viewDidDisappear", "second.viewDidLoad",
                                             "second.viewWillAppear", "second.viewDidAppear"}));
    EXPECT_EQ(first->view()->superview(), nullptr);
}

TEST_F(UIViewControllerTest, PresentAndDismissRunTheAppearanceCallbacksInOrder) {
    showRoot();
    log.clear();
    auto modal = std::make_shared<LoggingController>("modal", &log);
    bool presented = false;
    root->presentViewController(modal, true, [&] { presented = true; });
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    // An animated present sends the will callbacks at once and the did callbacks only when the
    // animation ends.
    EXPECT_EQ(log, (std::vector<std::string>{"modal.viewDidLoad", "root.viewWillDisappear", "modal.viewWillAppear"}));
    ASSERT_TRUE(advanceUntil([&] { return presented; }));
    EXPECT_EQ(log, (std::vector<std::string>{"modal.viewDidLoad", "root.viewWillDisappear", "modal.viewWillAppear",
                                             "root.viewDidDisappear", "modal.viewDidAppear"}));
    // Full screen: the covered view left the window; the modal fills it.
    EXPECT_EQ(root->view()->window(), nullptr);
    EXPECT_EQ(modal->view()->window(), window);
    EXPECT_EQ(modal->view()->frame(), CGRectMake(0, 0, 768, 1024));

    log.clear();
    bool dismissed = false;
    modal->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    // Dismissing mirrors presenting: the will callbacks now, the did callbacks after the
    // animation.
    EXPECT_EQ(log, (std::vector<std::string>{"modal.viewWillDisappear", "root.viewWillAppear"}));
    ASSERT_TRUE(advanceUntil([&] { return dismissed; }));
    EXPECT_EQ(log, (std::vector<std::string>{"modal.viewWillDisappear", "root.viewWillAppear",
                                             "modal.viewDidDisappear", "root.viewDidAppear"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->presentingViewController(), nullptr);
    EXPECT_EQ(modal->view()->window(), nullptr);
    // After dismissal the modal has left the window and the root's view is back in it.
    EXPECT_EQ(root->view()->window(), window);
}

TEST_F(UIViewControllerTest, FormSheetShowsAtTheRequestedSizeCentredOverADimmedBackground) {
    showRoot();
    auto form = std::make_shared<LoggingController>("form", &log);
    form->setModalPresentationStyle(UIModalPresentationFormSheet);
    form->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
    // As the account forms do: size the sheet (the view's superview) in viewWillAppear.
    form->onWillAppear = [&] { form->view()->superview()->setBounds(CGRectMake(0, 0, 350, 448)); };
    log.clear();
    bool done = false;
    root->presentViewController(form, true, [&] { done = true; });
    ASSERT_TRUE(advanceUntil([&] { return done; }));
    // The presenter stays on screen and hears nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"form.viewDidLoad", "form.viewWillAppear", "form.viewDidAppear"}));
    EXPECT_EQ(root->view()->window(), window);

    const CGRect onScreen = form->view()->convertRectToView(form->view()->bounds(), nullptr);
    // Centred at ((768 - 350) / 2, (1024 - 448) / 2) = (209, 288) in screen coordinates.
    EXPECT_EQ(onScreen, CGRectMake((768 - 350) / 2.0, (1024 - 448) / 2.0, 350, 448));
    auto dimming = form->presentationContainerView();
    ASSERT_NE(dimming, nullptr);
    // The dimming container covers the whole screen behind the sheet.
    EXPECT_EQ(dimming->frame(), CGRectMake(0, 0, 768, 1024));
    ASSERT_NE(dimming->backgroundColor(), nullptr);
    EXPECT_GT(dimming->backgroundColor()->CGColor()->alpha(), 0);
    EXPECT_EQ(dimming->alpha(), 1);
    // A tap beside the sheet lands on the dimming view, not on the screen below.
    EXPECT_EQ(window->hitTest(CGPointMake(10, 10), nullptr), dimming);

    done = false;
    form->dismissViewControllerAnimated(true, [&] { done = true; });
    ASSERT_TRUE(advanceUntil([&] { return done; }));
    // Dismissal takes the dimming view out of the hierarchy.
    EXPECT_EQ(dimming->superview(), nullptr);
}

TEST_F(UIViewControllerTest, DismissWhilePresentingWaitsForThePresentationAndNothingBreaks) {
    showRoot();
    auto modal = std::make_shared<LoggingController>("modal", &log);
    std::vector<std::string> order;
    root->presentViewController(modal, true, [&] { order.push_back("presented"); });
    // A dismiss requested mid-presentation waits, so "presented" is logged before "dismissed".
    root->dismissViewControllerAnimated(true, [&] { order.push_back("dismissed"); });
    // A second, unanimated dismissal of the same modal still calls its completion, after the
    // first.
    modal->dismissViewControllerAnimated(false, [&] { order.push_back("dismissed again"); });
    ASSERT_TRUE(advanceUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"presented", "dismissed", "dismissed again"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The presentation has fully unwound: nothing is left presented and the root is back in the
    // window.
    EXPECT_EQ(root->view()->window(), window);

    // A present from a controller without a window, or of itself, does nothing.
    auto loose = std::make_shared<LoggingController>("loose", &log);
    loose->presentViewController(modal, false);
    EXPECT_EQ(loose->presentedViewController(), nullptr);
    root->presentViewController(root, false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(UIViewControllerTest, RotationAsksRunsTheCallbacksInOrderAndResizesPresentedControllersToo) {
    showRoot();
    auto modal = std::make_shared<LoggingController>("modal", &log);
    root->presentViewController(modal, false);
    auto form = std::make_shared<LoggingController>("form", &log);
    form->setModalPresentationStyle(UIModalPresentationFormSheet);
    modal->presentViewController(form, false);
    log.clear();

    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);  // interface landscape right
    EXPECT_EQ(application->statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
    // Three controllers times three rotation callbacks gives nine entries.
    ASSERT_TRUE(advanceUntil([&] { return log.size() == 9; }));
    // The will callbacks carry the new landscape value 3, and didRotate carries the portrait value
    // 1 it left. Full-screen views are already 1024x768 by willAnimateRotation, while the form
    // sheet reports 540x620.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "root.willRotate3", "modal.willRotate3", "form.willRotate3",
                       "root.willAnimateRotation3 1024x768", "modal.willAnimateRotation3 1024x768",
                       "form.willAnimateRotation3 540x620", "root.didRotate1", "modal.didRotate1", "form.didRotate1"}));
    // The modal fills the turned interface; the sheet stays centred in it.
    EXPECT_EQ(modal->view()->bounds(), CGRectMake(0, 0, 1024, 768));
    // Converted through the window, the landscape view still covers the portrait 768 by 1024
    // screen.
    EXPECT_EQ(window->convertRectToWindow(modal->view()->convertRectToView(modal->view()->bounds(), nullptr), nullptr),
              CGRectMake(0, 0, 768, 1024));
    auto dimming = form->presentationContainerView();
    // The dimming container follows the turned interface into landscape bounds.
    EXPECT_EQ(dimming->bounds(), CGRectMake(0, 0, 1024, 768));
    // The sheet's container is centred in the landscape bounds at (1024 / 2, 768 / 2).
    EXPECT_EQ(form->view()->superview()->center(), CGPointMake(512, 384));

    // The root, uncovered later, comes back in the new orientation.
    form->dismissViewControllerAnimated(false);
    modal->dismissViewControllerAnimated(false);
    EXPECT_EQ(root->view()->bounds(), CGRectMake(0, 0, 1024, 768));
    // Its bounds are landscape, while its frame, measured in the unturned superview, stays 768 by
    // 1024.
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 0, 768, 1024));
}

TEST_F(UIViewControllerTest, ControllersThatRefuseKeepTheOrientation) {
    showRoot();
    root->supported = UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskPortraitUpsideDown;
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeRight);
    // Landscape is outside the supported mask, so the interface stays portrait.
    EXPECT_EQ(application->statusBarOrientation(), UIInterfaceOrientationPortrait);
    root->supported = UIInterfaceOrientationMaskAll;
    root->autorotates = false;
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortraitUpsideDown);
    // With autorotation off, even a supported orientation is refused.
    EXPECT_EQ(application->statusBarOrientation(), UIInterfaceOrientationPortrait);
    root->autorotates = true;
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationFaceUp);
    // Face up has no interface orientation, so the current one stays.
    EXPECT_EQ(application->statusBarOrientation(), UIInterfaceOrientationPortrait);
    // Three entries mean no rotation callback ran in any of the three attempts.
    EXPECT_TRUE(log.size() == 3u) << log.size();  // load and appear only
}

// A finger that lands while a presented screen slides in or out reaches
// neither that screen nor the one underneath (whose button, here, covers the
// whole screen, as a grid of cards does).
TEST_F(UIViewControllerTest, NoTouchLandsWhileAPresentedScreenSlidesInOrOut) {
    struct Row {
        const char* name;
        UIModalPresentationStyle presentation;
        UIModalTransitionStyle transition;
    };
    // Each row presents with a different style and transition, and the same checks run for each.
    const std::array rows = {
        Row{"full screen, sliding up", UIModalPresentationFullScreen, UIModalTransitionStyleCoverVertical},
        Row{"full screen, fading", UIModalPresentationFullScreen, UIModalTransitionStyleCrossDissolve},
        Row{"a form sheet, sliding up", UIModalPresentationFormSheet, UIModalTransitionStyleCoverVertical},
    };
    // Makes a button that counts touch-up-inside taps into the given counter.
    auto buttonCounting = [](CGRect frame, int* taps) {
        auto button = std::make_shared<UIButton>(frame);
        button->addTarget(UITargetAction(nullptr, "tapped", [taps](const std::shared_ptr<NSObject>&, UIEvent*) { ++*taps; }),
                          UIControlEventTouchUpInside);
        return button;
    };
    // Returns the view's centre converted out of its own coordinates into the window's.
    auto screenCentreOf = [](const std::shared_ptr<UIView>& view) {
        const CGRect b = view->bounds();
        return view->convertPointToView(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)), nullptr);
    };
    showRoot();
    int rootTaps = 0;
    // The root's button spans its whole view, so any touch reaching the root counts.
    root->view()->addSubview(buttonCounting(root->view()->bounds(), &rootTaps));
    HeadlessDriver driver;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto presented = std::make_shared<LoggingController>("presented", &log);
        presented->setModalPresentationStyle(row.presentation);
        presented->setModalTransitionStyle(row.transition);
        int doneTaps = 0;
        auto done = buttonCounting(CGRectMake(20, 20, 100, 44), &doneTaps);
        presented->view()->addSubview(done);
        rootTaps = 0;

        // A finger already down on the screen beneath when the slide begins ends cancelled.
        application->sendTouches({{900, UITouchPhaseBegan, CGPointMake(700, 900)}});
        root->presentViewController(presented, true);
        const CGPoint doneButton = screenCentreOf(done);  // where it comes to rest
        // Lifting touch 900 after the slide has begun must not count as a tap on the root button.
        application->sendTouches({{900, UITouchPhaseEnded, CGPointMake(700, 900)}});
        driver.tap(doneButton);  // lands and lifts while the screen slides
        EXPECT_EQ(rootTaps, 0);
        EXPECT_EQ(doneTaps, 0);
        // The blocked taps did not stop or undo the presentation.
        ASSERT_EQ(root->presentedViewController(), presented);

        // At rest, the presented screen takes the finger.
        driver.tap(doneButton);
        EXPECT_EQ(doneTaps, 1);
        EXPECT_EQ(rootTaps, 0);

        presented->dismissViewControllerAnimated(true);
        driver.tap(doneButton);  // during the slide out
        EXPECT_EQ(doneTaps, 1);
        EXPECT_EQ(rootTaps, 0);
        ASSERT_EQ(root->presentedViewController(), nullptr);

        // Back at rest, the screen beneath takes touches again.
        driver.tap(doneButton);
        EXPECT_EQ(rootTaps, 1);
        // Once the transitions end, the window's touch block is lifted, so the next row starts
        // unblocked.
        EXPECT_FALSE(UIWindowTouchBlock::isBlocked(*window));
    }
}
