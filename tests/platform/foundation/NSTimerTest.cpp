/*
 * Exercises NSTimer against a VirtualClock, so time moves only when a test calls advance, and
 * firings happen only while a run loop is run or spun. The tests cover repeating and one-shot
 * timers, skipping dates missed while the loop was busy, filtering by mode, changing tolerance and
 * fire date, the rule that a timer belongs to one run loop, and firing by hand. A scheduled timer
 * joins the run loop of the thread that creates it, which is why the first test creates its timer
 * inside loopThread.perform.
 */
#include "platform/foundation/NSTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/ThreadTable.h"
#include "tests/support/LoopingThread.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/VirtualClock.h"

TEST(NSTimer, RepeatingTimerFiresOnItsThreadAndStopsWhenInvalidated) {
    VirtualClock clock;
    LoopingThread loopThread("timer-loop");
    std::atomic<int> fires{0};
    std::atomic<bool> wrongThread{false};
    pid_t loopId = loopThread.thread()->threadId();
    std::shared_ptr<NSTimer> timer;
    loopThread.perform([&] {
        timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [&](const std::shared_ptr<NSTimer>& fired) {
            // Runs on the loop thread, so a problem is recorded in a flag that is checked at the
            // end instead of being asserted here.
            if (CurrentKernelThreadId() != loopId || fired != timer) wrongThread = true;
            ++fires;
        });
    });
    clock.advance(1);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return fires == 1; }));
    clock.advance(1);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return fires == 2; }));
    EXPECT_TRUE(timer->isValid());

    timer->invalidate();  // from another thread than the timer's
    EXPECT_FALSE(timer->isValid());
    // Five more intervals pass after the invalidate; any further firing would push the count past
    // 2.
    clock.advance(5);
    loopThread.perform([] {});  // the loop has looked at its timers since
    EXPECT_EQ(fires, 2);
    EXPECT_FALSE(wrongThread);
}

TEST(NSTimer, OneShotTimerFiresOnceAndInvalidatesItself) {
    VirtualClock clock;
    int fires = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(2.0, false, [&](const auto&) { ++fires; });
    // A one-shot timer reports an interval of zero even though it was scheduled with 2.0.
    EXPECT_DOUBLE_EQ(timer->timeInterval(), 0);
    // 1.9 seconds is just short of the 2.0 due date. Running once until distantPast polls the loop
    // without waiting.
    clock.advance(1.9);
    NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantPast());
    EXPECT_EQ(fires, 0) << "fired before its date";
    clock.advance(0.1);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return fires == 1; }));
    EXPECT_FALSE(timer->isValid());
}

TEST(NSTimer, RepeatingTimerSkipsDatesMissedWhileTheLoopWasBusy) {
    VirtualClock clock;
    int fires = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [&](const auto&) { ++fires; });
    NSDate start = NSDate::now();
    // 5.5 seconds covers the due dates 1 through 5. The timer is expected to fire only once and to
    // move its next date to the first whole interval after now, 6.0, rather than work through the
    // missed dates.
    clock.advance(5.5);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return fires > 0; }));
    // An extra poll shows that no backlog of missed firings is delivered afterwards.
    NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantPast());
    EXPECT_EQ(fires, 1);
    EXPECT_NEAR(timer->fireDate().timeIntervalSinceDate(start), 6.0, 1e-6);
    timer->invalidate();
}

TEST(NSTimer, TimerInTheDefaultModeWaitsWhileTheLoopRunsAnotherMode) {
    VirtualClock clock;
    int fires = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1.0, false, [&](const auto&) { ++fires; });
    clock.advance(1);
    // Queues a block in the custom mode so that running that mode has work to do and returns. The
    // default-mode timer is due, but it must not fire while only that mode runs.
    NSRunLoop::mainRunLoop()->performBlock([] {}, {"test.modal"});
    NSRunLoop::mainRunLoop()->runMode("test.modal", NSDate::distantPast());
    EXPECT_EQ(fires, 0);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return fires == 1; }));
}

TEST(NSTimer, ToleranceAndFireDateCanBeChanged) {
    VirtualClock clock;
    int fires = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(10.0, false, [&](const auto&) { ++fires; });
    // A negative tolerance is clamped to zero.
    timer->setTolerance(-1);
    EXPECT_DOUBLE_EQ(timer->tolerance(), 0);
    timer->setTolerance(0.5);
    EXPECT_DOUBLE_EQ(timer->tolerance(), 0.5);
    // Moving the date from 10 seconds to 1 second ahead makes the timer fire after advancing only
    // 1.
    timer->setFireDate(NSDate::dateWithTimeIntervalSinceNow(1));
    clock.advance(1);
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return fires == 1; }));
}

TEST(NSTimer, BelongsToOneRunLoopOnly) {
    auto timer = NSTimer::timerWithTimeInterval(100, false, [](const auto&) {});
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    NSRunLoop::mainRunLoop()->addTimer(timer, NSRunLoopCommonModes);  // more modes on the same loop is fine
    LoopingThread other;
    // A second run loop may not take a timer already added to another loop, whatever the mode.
    EXPECT_THROW(other.runLoop()->addTimer(timer, NSDefaultRunLoopMode), NSException);
    timer->invalidate();
}

TEST(NSTimer, FireRunsTheBlockAtOnce) {
    int fires = 0;
    auto timer = NSTimer::timerWithTimeInterval(100, true, [&](const auto&) { ++fires; });
    timer->fire();
    EXPECT_EQ(fires, 1);
    EXPECT_TRUE(timer->isValid()) << "a repeating timer keeps its schedule";
    timer->invalidate();
    // Once invalidated, fire no longer runs the block.
    timer->fire();
    EXPECT_EQ(fires, 1);
}
