/*
 * Tests timer dispatch sources that deliver to the main queue under a virtual clock. They check
 * that sources start suspended, that a repeating timer fires once per interval, that missed fires
 * merge into one handler's data, that cancel stops fires and runs the cancel handler once, and
 * that a one-shot timer fires once. MainQueueTimer bundles the clock, the source and the recorded
 * fires. Its settle() flushes pending work so the absence of a fire can be asserted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSThread.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/VirtualClock.h"

namespace {

// A timer source on the main queue, counting on a virtual clock.
struct MainQueueTimer {
    VirtualClock clock;
    // The source is declared after clock, so it is created once the virtual clock exists.
    dispatch_source_t source = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue());
    std::vector<unsigned long> fires;  // the data of each handler call

    MainQueueTimer() {
        dispatch_source_set_event_handler(source, [this] {
            EXPECT_TRUE(NSThread::isMainThread());
            // Inside the handler, dispatch_source_get_data gives how many fires this call covers,
            // which is 1 for a fire handled on time.
            fires.push_back(dispatch_source_get_data(source));
        });
    }
    ~MainQueueTimer() { dispatch_source_cancel(source); }

    // Returns once every timer due by now has fired and what it submitted to
    // the main queue has run: the timer thread fires in date order, so a
    // marker due now comes after them.
    void settle() {
        bool marked = false;
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 0), dispatch_get_main_queue(), [&] { marked = true; });
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return marked; }));
    }
};

}  // namespace

TEST(DispatchSource, RepeatingTimerFiresOncePerIntervalAfterResume) {
    MainQueueTimer timer;
    auto& [clock, source, fires] = timer;
    dispatch_source_set_timer(source, dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC), NSEC_PER_SEC, 0);
    // 1.5 seconds passes the first due time while the source is still suspended. After resume, the
    // overdue fire arrives once.
    clock.advance(1.5);
    timer.settle();
    EXPECT_TRUE(fires.empty()) << "a source starts suspended";

    dispatch_resume(source);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return fires.size() == 1; }));
    clock.advance(1);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return fires.size() == 2; }));
    EXPECT_EQ(fires, (std::vector<unsigned long>{1, 1}));
}

TEST(DispatchSource, TimerFiresMissedWhileTheHandlerWasPendingAreMerged) {
    MainQueueTimer timer;
    auto& [clock, source, fires] = timer;
    dispatch_source_set_timer(source, dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC), NSEC_PER_SEC, 0);
    dispatch_resume(source);
    clock.advance(3.5);  // due at 1, 2 and 3 before the main queue turns
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !fires.empty(); }));
    unsigned long total = 0;
    for (auto data : fires) total += data;
    // The data values add up to the three due times even when fewer calls happen; for example, one
    // call carries 3, or one call carries 1 and a second carries 2.
    EXPECT_EQ(total, 3u);
    EXPECT_LT(fires.size(), 3u);
}

TEST(DispatchSource, CancelStopsFiresAndRunsTheCancelHandlerOnce) {
    MainQueueTimer timer;
    auto& [clock, source, fires] = timer;
    int cancelled = 0;
    dispatch_source_set_cancel_handler(source, [&] { ++cancelled; });
    dispatch_source_set_timer(source, dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC), NSEC_PER_SEC, 0);
    dispatch_resume(source);
    clock.advance(1);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return fires.size() == 1; }));

    dispatch_source_cancel(source);
    // A second cancel is allowed and must not run the cancel handler again.
    dispatch_source_cancel(source);
    EXPECT_NE(dispatch_source_testcancel(source), 0);
    clock.advance(5);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return cancelled > 0; }));
    // settle after the cancel handler lets any late fire or repeated cancel reach the main queue
    // before the counts are checked.
    timer.settle();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(fires.size(), 1u);
}

TEST(DispatchSource, OneShotTimerFiresOnce) {
    MainQueueTimer timer;
    auto& [clock, source, fires] = timer;
    // An interval of DISPATCH_TIME_FOREVER makes the timer fire only once.
    dispatch_source_set_timer(source, dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC), DISPATCH_TIME_FOREVER, 0);
    dispatch_resume(source);
    clock.advance(10);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return fires.size() == 1; }));
    clock.advance(10);
    timer.settle();
    EXPECT_EQ(fires.size(), 1u);
}
