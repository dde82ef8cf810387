// Long press, swipe and pinch, driven by synthetic touches on virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/UILongPressGestureRecognizer.h"
#include "platform/ui/UIPinchGestureRecognizer.h"
#include "platform/ui/UISwipeGestureRecognizer.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

// Fixture shared by the three gesture suites: each test gets a key window holding one 768 by 1024
// view, and the recognizers under test are attached to that view.
class GestureTest : public UITestFixture {
protected:
    // The stray stroke is sent before any recognizer is attached, so it can only end tap-sequence
    // state and is seen by nothing the test watches.
    void SetUp() override {
        endEarlierTapSequences();
        window = makeKeyWindow();
        view = std::make_shared<UIView>(CGRectMake(0, 0, 768, 1024));
        window->addSubview(view);
    }
    // Adds the recognizer with an action that logs its state names.
    void watch(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
        recognizer->addTarget(nullptr, "log", [this](const std::shared_ptr<NSObject>& sender, UIEvent*) {
            // The table follows the order of the state values, so state() picks its name directly;
            // an action that fires twice in one state logs that name twice.
            static const char* names[] = {"possible", "began", "changed", "ended", "cancelled", "failed"};
            states.push_back(names[std::dynamic_pointer_cast<UIGestureRecognizer>(sender)->state()]);
        });
        view->addGestureRecognizer(recognizer);
    }
    void send(uint64_t finger, UITouchPhase phase, CGPoint p) { application->sendTouches({{finger, phase, p}}); }
    // Steps virtual time one frame (1/60 s) at a time and drains the main run loop after each
    // step, passing distantPast so the run loop never blocks; 0.3 gives about 18 frames, so timers
    // fire in the frame they fall due.
    void wait(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            clock.advance(1.0 / 60);
            NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantPast());
        }
    }
    // One finger from `from` to `to` in `steps` moves of a frame each.
    void stroke(uint64_t finger, CGPoint from, CGPoint to, int steps) {
        // The clock advances one frame before each move, so steps sets the speed: 100 points in 6
        // steps take 0.1 s, in 90 steps 1.5 s. The last move lands exactly on to, so the end touch
        // adds no movement.
        send(finger, UITouchPhaseBegan, from);
        for (int i = 1; i <= steps; ++i) {
            clock.advance(1.0 / 60);
            const double f = double(i) / steps;
            send(finger, UITouchPhaseMoved, CGPointMake(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f));
        }
        send(finger, UITouchPhaseEnded, to);
    }

    // Each test's virtual clock starts afresh, so the application could take
    // a first tap for a repeat of an earlier test's last one; a touch that
    // moves ends any such sequence.
    void endEarlierTapSequences() {
        application->sendTouches({{999, UITouchPhaseBegan, CGPointMake(700, 1000)}});
        application->sendTouches({{999, UITouchPhaseEnded, CGPointMake(700, 900)}});
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> view;
    // State names in the order the action reported them; tests clear it between phases.
    std::vector<std::string> states;
};

using UILongPressGestureRecognizerTest = GestureTest;
using UISwipeGestureRecognizerTest = GestureTest;
using UIPinchGestureRecognizerTest = GestureTest;

}  // namespace

TEST_F(UILongPressGestureRecognizerTest, LongPressBeginsAfterTheDurationAndFailsWhenLiftedEarly) {
    auto press = std::make_shared<UILongPressGestureRecognizer>();
    watch(press);
    send(1, UITouchPhaseBegan, CGPointMake(100, 100));
    // Nothing at 0.3 s but began by 0.6 s, so the required hold lies between the two.
    wait(0.3);
    EXPECT_TRUE(states.empty());
    wait(0.3);
    EXPECT_EQ(states, std::vector<std::string>{"began"});
    // Moving after the press has begun is allowed and reports changed.
    send(1, UITouchPhaseMoved, CGPointMake(160, 100));
    send(1, UITouchPhaseEnded, CGPointMake(160, 100));
    EXPECT_EQ(states, (std::vector<std::string>{"began", "changed", "ended"}));

    states.clear();
    // A fresh finger id; lifted at 0.2 s, before the hold is over, it reports nothing even after
    // the full time has passed.
    send(2, UITouchPhaseBegan, CGPointMake(100, 100));
    wait(0.2);
    send(2, UITouchPhaseEnded, CGPointMake(100, 100));
    wait(1);
    EXPECT_TRUE(states.empty());

    // Moving 30 points before the hold is up stops the press from ever beginning.
    send(3, UITouchPhaseBegan, CGPointMake(100, 100));
    send(3, UITouchPhaseMoved, CGPointMake(130, 100));
    wait(1);
    send(3, UITouchPhaseEnded, CGPointMake(130, 100));
    EXPECT_TRUE(states.empty()) << "strayed before the time was up";
}

TEST_F(UISwipeGestureRecognizerTest, SwipeRecognizesOnlyItsDirectionsWhenQuick) {
    struct Row {
        const char* name;
        unsigned long direction;
        CGPoint to;
        int frames;
        bool recognized;
    };
    // Every stroke starts at (300, 300): right is +100 in x, left -100, up -100 in y, and the
    // diagonal moves 100 in both, which the right-only recognizer rejects.
    const Row rows[] = {
        {"right", UISwipeGestureRecognizerDirectionRight, CGPointMake(400, 300), 6, true},
        {"left when right is asked", UISwipeGestureRecognizerDirectionRight, CGPointMake(200, 300), 6, false},
        {"left or up", UISwipeGestureRecognizerDirectionLeft | UISwipeGestureRecognizerDirectionUp,
         CGPointMake(300, 200), 6, true},
        {"too slow", UISwipeGestureRecognizerDirectionRight, CGPointMake(400, 300), 90, false},
        {"diagonal", UISwipeGestureRecognizerDirectionRight, CGPointMake(400, 400), 6, false},
    };
    // Each row uses a new finger id and a new recognizer; afterwards the recognizer is removed and
    // a second passes, so no row's touches or timers reach the next.
    uint64_t finger = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto swipe = std::make_shared<UISwipeGestureRecognizer>();
        swipe->setDirection(row.direction);
        states.clear();
        watch(swipe);
        stroke(++finger, CGPointMake(300, 300), row.to, row.frames);
        // A recognized swipe calls its action once, already in the ended state.
        EXPECT_EQ(states, row.recognized ? std::vector<std::string>{"ended"} : std::vector<std::string>{});
        view->removeGestureRecognizer(swipe);
        wait(1);
    }
}

TEST_F(UIPinchGestureRecognizerTest, PinchReportsScaleAgainstTheLandingSpread) {
    auto pinch = std::make_shared<UIPinchGestureRecognizer>();
    std::vector<CGFloat> scales;
    pinch->addTarget(nullptr, "scale", [&](const std::shared_ptr<NSObject>&, UIEvent*) {
        scales.push_back(pinch->scale());
    });
    view->addGestureRecognizer(pinch);
    // Both fingers land together, 100 points apart; that spread is the reference for scale.
    application->sendTouches({{1, UITouchPhaseBegan, CGPointMake(300, 300)}, {2, UITouchPhaseBegan, CGPointMake(400, 300)}});
    clock.advance(0.1);
    // The spread grows to 200, so scale is 200/100 = 2.0, the pinch has begun, and velocity is
    // positive because the spread is widening.
    application->sendTouches({{1, UITouchPhaseMoved, CGPointMake(250, 300)}, {2, UITouchPhaseMoved, CGPointMake(450, 300)}});
    EXPECT_EQ(pinch->state(), UIGestureRecognizerStateBegan);
    EXPECT_GT(pinch->velocity(), 0);
    clock.advance(0.1);
    // A spread of 150 gives 1.5; the end that follows makes the third action call, whose scale is
    // not checked.
    application->sendTouches({{1, UITouchPhaseMoved, CGPointMake(275, 300)}, {2, UITouchPhaseMoved, CGPointMake(425, 300)}});
    application->sendTouches({{1, UITouchPhaseEnded, CGPointMake(275, 300)}, {2, UITouchPhaseEnded, CGPointMake(425, 300)}});
    ASSERT_EQ(scales.size(), 3u);
    EXPECT_DOUBLE_EQ(scales[0], 2.0);
    EXPECT_DOUBLE_EQ(scales[1], 1.5);
    // After ending, the recognizer is back in possible, ready for the next gesture.
    EXPECT_EQ(pinch->state(), UIGestureRecognizerStatePossible);
}
