/*
 * Checks the tap recognizer on a LoggingView placed at (100,100) size 200x200 in a key window.
 * Touches go in through application->sendTouches, and timeouts follow the fixture's virtual clock.
 * makeTap attaches a recognizer whose action records its name and the touch's x in the view, so a
 * tap at window x=150 logs "@50". tapOnce sends a began and an ended 0.05 s apart with a fresh
 * finger id. wait advances the clock frame by frame and turns the main run loop so pending timers
 * fire. Tests wait a second between groups of taps so that earlier taps do not join a later
 * multi-tap sequence.
 */
#include "platform/ui/UITapGestureRecognizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/UIButton.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

// A view that logs what reaches it directly.
class LoggingView : public UIView {
public:
    using UIView::UIView;
    // What the view itself receives: "cancelled" in place of "ended" shows a recognizer took the
    // touch.
    std::vector<std::string> log;
    void touchesBegan(const UITouchSet&, UIEvent*) override { log.push_back("began"); }
    void touchesEnded(const UITouchSet&, UIEvent*) override { log.push_back("ended"); }
    void touchesCancelled(const UITouchSet&, UIEvent*) override { log.push_back("cancelled"); }
};

class Delegate : public UIGestureRecognizerDelegate {
public:
    bool receive = true;
    bool begin = true;
    bool simultaneous = false;
    // Counts the gestureRecognizerShouldBegin calls, so a test can tell whether a recognizer got
    // far enough to ask.
    int asked = 0;
    bool gestureRecognizerShouldBegin(UIGestureRecognizer&) override {
        ++asked;
        return begin;
    }
    bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, UITouch&) override { return receive; }
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer&,
                                                                             UIGestureRecognizer&) override {
        return simultaneous;
    }
};

class UITapGestureRecognizerTest : public UITestFixture {
protected:
    void SetUp() override {
        // Runs before this test's view and recognizers exist.
        endEarlierTapSequences();
        window = makeKeyWindow();
        view = std::make_shared<LoggingView>(CGRectMake(100, 100, 200, 200));
        window->addSubview(view);
    }

    std::shared_ptr<UITapGestureRecognizer> makeTap(unsigned long taps, const std::string& name) {
        auto tap = std::make_shared<UITapGestureRecognizer>(
            nullptr, name, [this, name](const std::shared_ptr<NSObject>& sender, UIEvent*) {
                // The sender is the recognizer itself. Its location is taken in the logging view's
                // own coordinates, which is why window x=150 reads as 50.
                auto recognizer = std::dynamic_pointer_cast<UIGestureRecognizer>(sender);
                actions.push_back(name + "@" + std::to_string(int(recognizer->locationInView(view.get()).x)));
            });
        tap->setNumberOfTapsRequired(taps);
        view->addGestureRecognizer(tap);
        return tap;
    }

    void tapOnce(CGPoint p) {
        // Each tap uses a new finger id, so no touch is ever reused across taps.
        application->sendTouches({{++finger, UITouchPhaseBegan, p}});
        clock.advance(0.05);
        application->sendTouches({{finger, UITouchPhaseEnded, p}});
    }
    // Lets the run loop's clock run on in frames.
    void wait(double seconds) {
        // The loop runs about seconds*60 frames. Because t adds 1/60 each time, it may run one
        // frame more, for example 12 or 13 frames for 0.2 s.
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            clock.advance(1.0 / 60);
            NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantPast());
        }
    }

    // Each test's virtual clock starts afresh, so the application could take
    // a first tap for a repeat of an earlier test's last one; a touch that
    // moves ends any such sequence.
    void endEarlierTapSequences() {
        // The touch moves 100 points between began and ended, far past the 20 points that already
        // make a tap fail in the test below.
        application->sendTouches({{999, UITouchPhaseBegan, CGPointMake(700, 1000)}});
        application->sendTouches({{999, UITouchPhaseEnded, CGPointMake(700, 900)}});
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<LoggingView> view;
    std::vector<std::string> actions;
    uint64_t finger = 0;
};

}  // namespace

TEST_F(UITapGestureRecognizerTest, TapActsOnceAndTakesTheTouchFromTheView) {
    auto tap = makeTap(1, "tap");
    tapOnce(CGPointMake(150, 150));
    // 150 in the window minus the view's origin of 100 gives 50.
    EXPECT_EQ(actions, std::vector<std::string>{"tap@50"});
    // By default the recognizer cancels the touch it recognized, so the view sees began and then
    // cancelled.
    EXPECT_EQ(view->log, (std::vector<std::string>{"began", "cancelled"}));
    EXPECT_EQ(tap->state(), UIGestureRecognizerStatePossible) << "reset for the next gesture";
    wait(1);
    // A full second later there is still only the one action, so a recognized tap does not fire
    // again.
    EXPECT_EQ(actions.size(), 1u);

    view->log.clear();
    tap->setCancelsTouchesInView(false);
    tapOnce(CGPointMake(150, 150));
    // With cancelling off, the view gets its normal ended as well.
    EXPECT_EQ(view->log, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(UITapGestureRecognizerTest, SingleTapWaitsOutTheDoubleTapWindow) {
    auto single = makeTap(1, "single");
    auto twice = makeTap(2, "double");
    // single may only act once twice has failed, and twice fails only when no second tap comes in
    // time.
    single->requireGestureRecognizerToFail(twice);

    tapOnce(CGPointMake(150, 150));
    EXPECT_TRUE(actions.empty()) << "held while a second tap may come";
    wait(0.2);
    EXPECT_TRUE(actions.empty());
    // 0.2 s after the tap single is still held, and 0.5 s after it has acted, so double's waiting
    // time ends between those two points.
    wait(0.3);
    EXPECT_EQ(actions, std::vector<std::string>{"single@50"});
    EXPECT_EQ(single->state(), UIGestureRecognizerStatePossible);
    EXPECT_EQ(twice->state(), UIGestureRecognizerStatePossible);

    actions.clear();
    wait(1);
    tapOnce(CGPointMake(150, 150));
    wait(0.1);
    // The second tap lands 2 points to the right. The action reports the latest location, 52.
    tapOnce(CGPointMake(152, 150));
    EXPECT_EQ(actions, std::vector<std::string>{"double@52"});
    wait(1);
    // double succeeding makes single fail, so single never acts for either tap.
    EXPECT_EQ(actions, std::vector<std::string>{"double@52"}) << "the single tap never comes";

    // Both recognizers are ready again.
    actions.clear();
    tapOnce(CGPointMake(150, 150));
    wait(0.5);
    EXPECT_EQ(actions, std::vector<std::string>{"single@50"});
}

TEST_F(UITapGestureRecognizerTest, WithoutADependencyBothTapsAct) {
    makeTap(1, "single");
    makeTap(2, "double");
    tapOnce(CGPointMake(150, 150));
    wait(0.1);
    tapOnce(CGPointMake(150, 150));
    // With no dependency, single acts on each tap, and on the second tap its action comes before
    // double's.
    EXPECT_EQ(actions, (std::vector<std::string>{"single@50", "single@50", "double@50"}));
}

TEST_F(UITapGestureRecognizerTest, MovingTooFarOrTooFewFingersFails) {
    auto tap = makeTap(1, "tap");
    application->sendTouches({{1, UITouchPhaseBegan, CGPointMake(150, 150)}});
    // A 20-point move before the end makes the tap fail, and the recognizer is back in Possible
    // afterwards.
    application->sendTouches({{1, UITouchPhaseMoved, CGPointMake(170, 150)}});
    application->sendTouches({{1, UITouchPhaseEnded, CGPointMake(170, 150)}});
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(tap->state(), UIGestureRecognizerStatePossible);

    tap->setNumberOfTouchesRequired(2);
    // A one-finger tap cannot satisfy a two-touch requirement.
    tapOnce(CGPointMake(150, 150));
    EXPECT_TRUE(actions.empty());
    application->sendTouches({{5, UITouchPhaseBegan, CGPointMake(150, 150)}, {6, UITouchPhaseBegan, CGPointMake(170, 150)}});
    application->sendTouches({{5, UITouchPhaseEnded, CGPointMake(150, 150)}, {6, UITouchPhaseEnded, CGPointMake(170, 150)}});
    // Two fingers at x=150 and x=170 report their midpoint, 160, which is 60 in view coordinates.
    EXPECT_EQ(actions, std::vector<std::string>{"tap@60"});
}

TEST_F(UITapGestureRecognizerTest, DelegateDecidesReceivingBeginningAndSharing) {
    auto delegate = std::make_shared<Delegate>();
    auto tap = makeTap(1, "tap");
    tap->setDelegate(delegate);

    delegate->receive = false;
    tapOnce(CGPointMake(150, 150));
    EXPECT_TRUE(actions.empty());
    // When the delegate refuses the touch, the recognizer never sees it: the view keeps began and
    // ended, and shouldBegin is never asked.
    EXPECT_EQ(view->log, (std::vector<std::string>{"began", "ended"})) << "the view keeps the touch";
    EXPECT_EQ(delegate->asked, 0);

    delegate->receive = true;
    delegate->begin = false;
    tapOnce(CGPointMake(150, 150));
    EXPECT_TRUE(actions.empty());
    // Refusing to begin happens after the tap was recognized, so shouldBegin is asked exactly once
    // and nothing acts.
    EXPECT_EQ(delegate->asked, 1);

    // A second tap recognizer on the superview: only one of them acts unless
    // the delegate lets them share.
    delegate->begin = true;
    wait(1);
    auto outer = std::make_shared<UITapGestureRecognizer>(
        nullptr, "outer", [this](const std::shared_ptr<NSObject>&, UIEvent*) { actions.push_back("outer"); });
    // outer sits on the window, an ancestor of the view, so the same tap reaches both recognizers.
    window->addGestureRecognizer(outer);
    tapOnce(CGPointMake(150, 150));
    // Without sharing, only the inner recognizer acts.
    EXPECT_EQ(actions, std::vector<std::string>{"tap@50"});
    actions.clear();
    wait(1);
    delegate->simultaneous = true;
    tapOnce(CGPointMake(150, 150));
    // Once the delegate allows sharing, both act, the view's recognizer first.
    EXPECT_EQ(actions, (std::vector<std::string>{"tap@50", "outer"}));
}

TEST_F(UITapGestureRecognizerTest, RecognizerTakenFromItsViewMidTapHearsNoMore) {
    auto tap = makeTap(1, "tap");
    application->sendTouches({{1, UITouchPhaseBegan, CGPointMake(150, 150)}});
    view->removeGestureRecognizer(tap);
    application->sendTouches({{1, UITouchPhaseEnded, CGPointMake(150, 150)}});
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(view->log, (std::vector<std::string>{"began", "ended"}));
    // Removal mid-touch drops the recognizer's touches, and the view's touch ends normally instead
    // of being cancelled.
    EXPECT_EQ(tap->numberOfTouches(), 0u);
    // Put back, it works as new.
    view->addGestureRecognizer(tap);
    // The wait keeps the fresh tap from counting as a repeat of the interrupted one.
    wait(1);
    tapOnce(CGPointMake(150, 150));
    EXPECT_EQ(actions, std::vector<std::string>{"tap@50"});
}

TEST_F(UITapGestureRecognizerTest, AButtonTakesItsSingleTapFromTheRecognizersAroundIt) {
    auto button = std::make_shared<UIButton>(CGRectMake(10, 10, 40, 40));
    // The button sits at (10,10) in the view, which is 110 to 150 in the window, so (130,130) is
    // on it.
    view->addSubview(button);
    int pressed = 0;
    button->addTarget(nullptr, "pressed", [&](const std::shared_ptr<NSObject>&, UIEvent*) { ++pressed; },
                      UIControlEventTouchUpInside);
    makeTap(1, "single");
    makeTap(2, "double");

    // On the button: its action, and no tap of the view around it.
    tapOnce(CGPointMake(130, 130));
    // Waiting 0.5 s outlasts the double-tap window, so any held single tap would have acted by
    // now.
    wait(0.5);
    EXPECT_EQ(pressed, 1);
    // The button's press took the single tap, and the view's single recognizer did not act.
    EXPECT_TRUE(actions.empty());

    // A double tap is no button's: the view's recognizer has it.
    wait(1);
    tapOnce(CGPointMake(130, 130));
    wait(0.1);
    tapOnce(CGPointMake(130, 130));
    wait(0.5);
    // The double tap goes to the view's recognizer and reports view x=30, on the button.
    EXPECT_EQ(actions, std::vector<std::string>{"double@30"});

    // Beside the button, or on a disabled one, the view's single tap acts.
    actions.clear();
    wait(1);
    tapOnce(CGPointMake(250, 250));
    wait(0.5);
    button->setEnabled(false);
    wait(1);
    tapOnce(CGPointMake(130, 130));
    wait(0.5);
    // The tap at 250 lies outside the button and logs 150. Once the button is disabled, the same
    // tap at 130 falls through to the view's single recognizer and logs 30.
    EXPECT_EQ(actions, (std::vector<std::string>{"single@150", "single@30"}));
}
