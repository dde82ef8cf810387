/*
 * Tests UIControl target–action dispatch, the control events raised by touch sequences, and how
 * highlight, tracking and state flags combine. The fixture places a 100 × 50 control at (100, 100)
 * in a key window and delivers touches through the application with a per-row finger id. logEvents
 * attaches one closure per touch event, and each closure appends a short name to eventLog. SetUp
 * points eventLog at the test's own events vector. Tests advance the fixture's virtual clock
 * between sequences, so a touch counts as a repeat tap only where the test intends it.
 */
#include "platform/ui/UIControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/ui/UITestFixture.h"

namespace {

// Records the action names it receives with the sender it was given.
class ActionLog : public NSObject {
public:
    std::vector<std::string> calls;
    std::shared_ptr<UIControl> lastSender;
    // A member action that takes the sender, so the test can check which control fired.
    void tapped(const std::shared_ptr<UIControl>& sender) {
        calls.push_back("tapped");
        lastSender = sender;
    }
    // A member action without a sender parameter; it is still dispatched.
    void poked() { calls.push_back("poked"); }
};

// Records every control event it sends, by name.
std::vector<std::string>* eventLog = nullptr;
// Each closure captures its event name by value and writes through the global eventLog, which must
// already point at a live vector when events fire.
void logEvents(const std::shared_ptr<UIControl>& control) {
    const std::pair<UIControlEvents, const char*> names[] = {
        {UIControlEventTouchDown, "down"},           {UIControlEventTouchDownRepeat, "downRepeat"},
        {UIControlEventTouchDragInside, "dragIn"},   {UIControlEventTouchDragOutside, "dragOut"},
        {UIControlEventTouchDragEnter, "enter"},     {UIControlEventTouchDragExit, "exit"},
        {UIControlEventTouchUpInside, "upInside"},   {UIControlEventTouchUpOutside, "upOutside"},
        {UIControlEventTouchCancel, "cancel"},
    };
    for (const auto& [event, name] : names) {
        std::string text = name;
        // Registered with a null target; the closures still run, as the event-sequence tests
        // expect.
        control->addTarget(nullptr, name, [text](const std::shared_ptr<NSObject>&, UIEvent*) {
            eventLog->push_back(text);
        }, event);
    }
}

class UIControlTest : public UITestFixture {
protected:
    void SetUp() override {
        // Set before any touch is sent, since the closures write through this pointer.
        eventLog = &events;
        endEarlierTapSequences();
        window = makeKeyWindow();
        control = std::make_shared<UIControl>(CGRectMake(100, 100, 100, 50));
        window->addSubview(control);
    }
    void touch(UITouchPhase phase, CGPoint p) { application->sendTouches({{finger, phase, p}}); }

    std::vector<std::string> events;
    // Each test's virtual clock starts afresh, so the application could take
    // a first tap for a repeat of an earlier test's last one; a touch that
    // moves ends any such sequence.
    void endEarlierTapSequences() {
        // A touch far from the control, with its own id, that moves 100 points before ending.
        application->sendTouches({{999, UITouchPhaseBegan, CGPointMake(700, 1000)}});
        application->sendTouches({{999, UITouchPhaseEnded, CGPointMake(700, 900)}});
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIControl> control;
    uint64_t finger = 1;
};

}  // namespace

TEST_F(UIControlTest, TouchSequencesSendTheirEventsAndFollowTheHighlight) {
    struct Row {
        const char* name;
        std::vector<std::pair<UITouchPhase, CGPoint>> touches;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"tap", {{UITouchPhaseBegan, {150, 125}}, {UITouchPhaseEnded, {150, 125}}}, {"down", "upInside"}},
        // Within 70 points of the bounds still counts as inside.
        {"slop", {{UITouchPhaseBegan, {150, 125}}, {UITouchPhaseMoved, {260, 125}}, {UITouchPhaseEnded, {260, 125}}},
         {"down", "dragIn", "upInside"}},
        {"out and back",
         {{UITouchPhaseBegan, {150, 125}},
          {UITouchPhaseMoved, {400, 125}},
          {UITouchPhaseMoved, {150, 125}},
          {UITouchPhaseEnded, {400, 400}}},
         {"down", "dragOut", "exit", "dragIn", "enter", "upOutside"}},
        {"cancelled", {{UITouchPhaseBegan, {150, 125}}, {UITouchPhaseCancelled, {150, 125}}}, {"down", "cancel"}},
    };
    logEvents(control);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        events.clear();
        // A fresh finger id for each row, so no touch carries over from the previous sequence.
        ++finger;
        for (const auto& [phase, point] : row.touches) {
            touch(phase, point);
            if (phase == UITouchPhaseBegan) {
                // Highlight must already be on after the touch begins, before any move or end.
                EXPECT_TRUE(control->isHighlighted());
            }
        }
        EXPECT_EQ(events, row.expected);
        EXPECT_FALSE(control->isHighlighted());
        EXPECT_FALSE(control->isTracking());
        clock.advance(1);  // the next touch is no second tap
    }
}

TEST_F(UIControlTest, MemberActionsGetTheSenderAndDeadTargetsAreSkipped) {
    auto log = std::make_shared<ActionLog>();
    control->addTarget(log, "tapped", &ActionLog::tapped, UIControlEventTouchUpInside);
    // poked listens to both events, so removing one of them later still leaves it reachable
    // through the other.
    control->addTarget(log, "poked", &ActionLog::poked, UIControlEventTouchUpInside | UIControlEventValueChanged);
    // The same target and action again merges rather than doubling the call.
    control->addTarget(log, "tapped", &ActionLog::tapped, UIControlEventTouchUpInside);
    control->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // The doubled registration of tapped gives one call, and actions run in the order they were
    // added.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"tapped", "poked"}));
    EXPECT_EQ(log->lastSender, control);
    EXPECT_EQ(control->actionsForTarget(log.get(), UIControlEventValueChanged), std::vector<std::string>{"poked"});
    EXPECT_EQ(control->allTargets().size(), 1u);

    // Removes poked only from touch-up-inside; sending both events below still calls it once,
    // through value-changed.
    control->removeTarget(log.get(), "poked", UIControlEventTouchUpInside);
    log->calls.clear();
    control->sendActionsForControlEvents(UIControlEventTouchUpInside | UIControlEventValueChanged);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"tapped", "poked"}));

    // Controls do not keep their targets alive.
    std::weak_ptr<ActionLog> weak = log;
    log->lastSender = nullptr;
    log.reset();
    EXPECT_TRUE(weak.expired());
    // Sending after the target has died drops it, leaving no targets and no registered events.
    control->sendActionsForControlEvents(UIControlEventAllEvents);
    EXPECT_TRUE(control->allTargets().empty());
    EXPECT_EQ(control->allControlEvents(), 0u);
}

TEST_F(UIControlTest, DisabledControlLetsTouchesThroughAndStatesCombine) {
    logEvents(control);
    control->setEnabled(false);
    EXPECT_EQ(control->state(), UIControlStateDisabled);
    touch(UITouchPhaseBegan, CGPointMake(150, 125));
    touch(UITouchPhaseEnded, CGPointMake(150, 125));
    EXPECT_TRUE(events.empty());
    // While disabled, the control no longer takes the hit, and the window receives it instead.
    EXPECT_EQ(window->hitTest(CGPointMake(150, 125), nullptr), window);
    control->setEnabled(true);
    control->setSelected(true);
    control->setHighlighted(true);
    EXPECT_EQ(control->state(), UIControlStateSelected | UIControlStateHighlighted);
}

TEST_F(UIControlTest, SecondTapReportsTouchDownRepeat) {
    logEvents(control);
    touch(UITouchPhaseBegan, CGPointMake(150, 125));
    touch(UITouchPhaseEnded, CGPointMake(150, 125));
    ++finger;
    // A second finger 0.1 seconds after the first tap makes the next down also raise downRepeat.
    clock.advance(0.1);
    touch(UITouchPhaseBegan, CGPointMake(150, 125));
    touch(UITouchPhaseEnded, CGPointMake(150, 125));
    EXPECT_EQ(events, (std::vector<std::string>{"down", "upInside", "down", "downRepeat", "upInside"}));
}
