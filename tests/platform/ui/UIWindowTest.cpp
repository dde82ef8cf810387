/*
 * Checks UIWindow stacking and key-window rules, touch delivery through hit testing and the
 * responder chain, gesture recognizers, multi-touch, rotated-window coordinates and first
 * responders. Touches enter through the fixture's application->sendTouches, either one finger per
 * call via touch() or several at once. TouchLogView turns each phase it receives into a
 * "name.phase xCOUNT tapN" entry, and MoveRecognizer logs its own calls into the same vector, so
 * each test compares one ordered log. The fixture clock is advanced between sequences where a new
 * touch would otherwise count as a repeated tap.
 */
#include "platform/ui/UIWindow.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "platform/ui/UIEvent.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

// Logs the touch phases it hears with their tap counts.
class TouchLogView : public UIView {
public:
    TouchLogView(CGRect frame, std::string name, std::vector<std::string>* log)
        : UIView(frame), name_(std::move(name)), log_(log) {}
    void touchesBegan(const UITouchSet& touches, UIEvent*) override { record("began", touches); }
    void touchesMoved(const UITouchSet& touches, UIEvent*) override { record("moved", touches); }
    void touchesEnded(const UITouchSet& touches, UIEvent*) override { record("ended", touches); }
    void touchesCancelled(const UITouchSet& touches, UIEvent*) override { record("cancelled", touches); }

private:
    // Reads the tap count of the first touch, so the set must not be empty.
    void record(const char* phase, const UITouchSet& touches) {
        log_->push_back(name_ + "." + phase + " x" + std::to_string(touches.size()) + " tap" +
                        std::to_string(touches.front()->tapCount()));
    }
    std::string name_;
    std::vector<std::string>* log_;
};

// Recognizes as soon as a touch moves.
class MoveRecognizer : public UIGestureRecognizer {
public:
    std::vector<std::string>* log = nullptr;
    void touchesBegan(const UITouchSet&, UIEvent*) override { log->push_back("recognizer.began"); }
    void touchesMoved(const UITouchSet&, UIEvent*) override {
        log->push_back("recognizer.moved");
        // Recognizing on the first move is what takes the touch away from the view.
        setState(UIGestureRecognizerStateBegan);
    }
    void touchesEnded(const UITouchSet&, UIEvent*) override {
        log->push_back("recognizer.ended");
        setState(UIGestureRecognizerStateEnded);
    }
    // Logged so the test sees the recognizer being reset after it ends.
    void reset() override { log->push_back("recognizer.reset"); }
};

class UIWindowTest : public UITestFixture {
protected:
    // Sends one touch per call; finger identifies the same touch across its phases.
    void touch(uint64_t finger, UITouchPhase phase, CGPoint p) { application->sendTouches({{finger, phase, p}}); }
    std::vector<std::string> log;
};

}  // namespace

TEST_F(UIWindowTest, VisibleWindowsStackByLevelAndTheKeyWindowFollowsHiding) {
    auto normal = makeKeyWindow();
    auto alert = std::make_shared<UIWindow>();
    alert->setWindowLevel(UIWindowLevelStatusBar);
    alert->setHidden(false);
    auto second = std::make_shared<UIWindow>();
    second->setHidden(false);
    // Normal-level windows come first, in the order they were shown; the status-bar-level window
    // comes after them.
    EXPECT_EQ(application->windows(), (std::vector<UIWindowPtr>{normal, second, alert}));
    EXPECT_TRUE(normal->isKeyWindow());
    alert->makeKeyWindow();
    EXPECT_TRUE(alert->isKeyWindow());
    alert->setHidden(true);
    EXPECT_EQ(application->windows(), (std::vector<UIWindowPtr>{normal, second}));
    EXPECT_TRUE(second->isKeyWindow());  // the front-most normal window takes over
    // Releasing the test's only reference removes the window from the list.
    second.reset();
    EXPECT_EQ(application->windows(), (std::vector<UIWindowPtr>{normal}));
}

TEST_F(UIWindowTest, TouchesReachTheDeepestAcceptingViewThroughAllPhases) {
    auto window = makeKeyWindow();
    auto outer = std::make_shared<TouchLogView>(CGRectMake(0, 0, 400, 400), "outer", &log);
    auto inner = std::make_shared<TouchLogView>(CGRectMake(100, 100, 100, 100), "inner", &log);
    auto hiddenCover = std::make_shared<TouchLogView>(CGRectMake(0, 0, 400, 400), "hidden", &log);
    auto clearCover = std::make_shared<TouchLogView>(CGRectMake(0, 0, 400, 400), "clear", &log);
    auto disabledCover = std::make_shared<TouchLogView>(CGRectMake(0, 0, 400, 400), "disabled", &log);
    hiddenCover->setHidden(true);
    clearCover->setAlpha(0.005);
    disabledCover->setUserInteractionEnabled(false);
    window->addSubview(outer);
    outer->addSubview(inner);
    outer->addSubview(hiddenCover);
    outer->addSubview(clearCover);
    // The three covers, added after inner, are each skipped for a different reason: hidden, alpha
    // 0.005, or interaction disabled.
    outer->addSubview(disabledCover);

    touch(1, UITouchPhaseBegan, CGPointMake(150, 150));
    touch(1, UITouchPhaseMoved, CGPointMake(160, 150));
    touch(1, UITouchPhaseEnded, CGPointMake(160, 150));
    // A second touch close in time and place to the first counts as tap 2.
    touch(2, UITouchPhaseBegan, CGPointMake(160, 152));
    touch(2, UITouchPhaseEnded, CGPointMake(160, 152));
    EXPECT_EQ(log, (std::vector<std::string>{"inner.began x1 tap1", "inner.moved x1 tap1", "inner.ended x1 tap1",
                                             "inner.began x1 tap2", "inner.ended x1 tap2"}));
    // Unhandled touches go up the responder chain: a plain view passes them to its superview.
    log.clear();
    auto plain = std::make_shared<UIView>(CGRectMake(300, 300, 50, 50));
    // plain is placed behind the covers, which are all skipped, so plain is hit at (310, 310).
    outer->insertSubview(plain, 0);
    // Advancing the clock keeps the next touch from counting as another tap.
    clock.advance(1);
    touch(3, UITouchPhaseBegan, CGPointMake(310, 310));
    // The cancelled phase follows the same route up to outer.
    touch(3, UITouchPhaseCancelled, CGPointMake(310, 310));
    EXPECT_EQ(log, (std::vector<std::string>{"outer.began x1 tap1", "outer.cancelled x1 tap1"}));
    // A cancelled touch is no longer tracked.
    EXPECT_FALSE(application->hasActiveTouches());
}

TEST_F(UIWindowTest, RecognizersSeeTouchesFirstAndTakeThemFromTheViewWhenRecognized) {
    auto window = makeKeyWindow();
    auto view = std::make_shared<TouchLogView>(CGRectMake(0, 0, 200, 200), "view", &log);
    auto child = std::make_shared<TouchLogView>(CGRectMake(50, 50, 50, 50), "child", &log);
    window->addSubview(view);
    view->addSubview(child);
    auto recognizer = std::make_shared<MoveRecognizer>();
    recognizer->log = &log;
    view->addGestureRecognizer(recognizer);  // on the ancestor: it still sees the child's touches
    EXPECT_EQ(recognizer->view(), view);

    touch(1, UITouchPhaseBegan, CGPointMake(60, 60));
    touch(1, UITouchPhaseMoved, CGPointMake(70, 60));
    touch(1, UITouchPhaseMoved, CGPointMake(80, 60));
    touch(1, UITouchPhaseEnded, CGPointMake(80, 60));
    // The recognizer hears each phase before the view. Its first move recognizes the gesture, so
    // the child is cancelled instead of moved and hears nothing more. After ending, the recognizer
    // is reset.
    EXPECT_EQ(log, (std::vector<std::string>{"recognizer.began", "child.began x1 tap1", "recognizer.moved",
                                             "child.cancelled x1 tap1", "recognizer.moved", "recognizer.ended",
                                             "recognizer.reset"}));
    // After the reset the recognizer is ready for the next gesture.
    EXPECT_EQ(recognizer->state(), UIGestureRecognizerStatePossible);

    // A disabled recognizer hears nothing; the view gets everything.
    log.clear();
    recognizer->setEnabled(false);
    touch(2, UITouchPhaseBegan, CGPointMake(60, 60));
    touch(2, UITouchPhaseMoved, CGPointMake(70, 60));
    touch(2, UITouchPhaseEnded, CGPointMake(70, 60));
    EXPECT_EQ(log, (std::vector<std::string>{"child.began x1 tap1", "child.moved x1 tap1", "child.ended x1 tap1"}));
}

TEST_F(UIWindowTest, TwoFingersReachAMultipleTouchViewTogetherAndOthersOnlyOnce) {
    auto window = makeKeyWindow();
    auto view = std::make_shared<TouchLogView>(CGRectMake(0, 0, 200, 200), "view", &log);
    window->addSubview(view);
    // Without multiple touch, the view gets one of the two fingers in each phase.
    application->sendTouches({{1, UITouchPhaseBegan, CGPointMake(10, 10)}, {2, UITouchPhaseBegan, CGPointMake(30, 10)}});
    application->sendTouches({{1, UITouchPhaseEnded, CGPointMake(10, 10)}, {2, UITouchPhaseEnded, CGPointMake(30, 10)}});
    view->setMultipleTouchEnabled(true);
    // Without this, the second pair would count as a repeated tap.
    clock.advance(1);
    application->sendTouches({{3, UITouchPhaseBegan, CGPointMake(10, 10)}, {4, UITouchPhaseBegan, CGPointMake(30, 10)}});
    application->sendTouches({{3, UITouchPhaseEnded, CGPointMake(10, 10)}, {4, UITouchPhaseEnded, CGPointMake(30, 10)}});
    EXPECT_EQ(log, (std::vector<std::string>{"view.began x1 tap1", "view.ended x1 tap1", "view.began x2 tap1",
                                             "view.ended x2 tap1"}));
}

TEST_F(UIWindowTest, ATouchInsideARotatedWindowArrivesInItsCoordinates) {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
    window->setTransform(CGAffineTransformMakeRotation(M_PI_2));
    window->setCenter(CGPointMake(384, 512));
    window->setHidden(false);
    auto view = std::make_shared<TouchLogView>(CGRectMake(0, 0, 100, 100), "corner", &log);
    window->addSubview(view);
    class Probe : public UIView {
    public:
        using UIView::UIView;
        void touchesBegan(const UITouchSet& touches, UIEvent*) override { seen = touches.front()->locationInView(this); }
        CGPoint seen{-1, -1};
    };
    // The probe is added after the logging view, so it is in front and receives the touch.
    auto probe = std::make_shared<Probe>(CGRectMake(0, 0, 100, 100));
    window->addSubview(probe);
    // The window's top left is the screen's top right corner: 8 points left
    // and 10 down of that corner is (10, 8) in the window.
    application->sendTouches({{1, UITouchPhaseBegan, CGPointMake(760, 10)}});
    application->sendTouches({{1, UITouchPhaseEnded, CGPointMake(760, 10)}});
    // (760, 10) is (376, -502) from the screen centre (384, 512). Undoing the quarter turn gives
    // (-502, -376), and adding the window's own centre (512, 384) gives (10, 8).
    EXPECT_NEAR(probe->seen.x, 10, 1e-9);
    EXPECT_NEAR(probe->seen.y, 8, 1e-9);
    EXPECT_TRUE(log.empty());  // the probe is in front of the logging view
}

TEST_F(UIWindowTest, FirstResponderIsOnePerWindowAndLeavesWithItsView) {
    class Field : public UIView {
    public:
        using UIView::UIView;
        bool canBecomeFirstResponder() const override { return true; }
    };
    auto window = makeKeyWindow();
    auto a = std::make_shared<Field>(CGRectMake(0, 0, 10, 10));
    auto b = std::make_shared<Field>(CGRectMake(0, 0, 10, 10));
    auto loose = std::make_shared<Field>(CGRectMake(0, 0, 10, 10));
    window->addSubview(a);
    window->addSubview(b);
    EXPECT_FALSE(loose->becomeFirstResponder());  // not in a window
    EXPECT_TRUE(a->becomeFirstResponder());
    EXPECT_TRUE(a->isFirstResponder());
    // b becoming first responder takes the role from a in the same window.
    EXPECT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(a->isFirstResponder());
    EXPECT_EQ(window->firstResponder(), b);
    b->removeFromSuperview();
    // Taking b out of the window clears the window's first responder.
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_TRUE(a->becomeFirstResponder());
    // endEditing(false) makes a resign and reports success.
    EXPECT_TRUE(window->endEditing(false));
    EXPECT_FALSE(a->isFirstResponder());
}
