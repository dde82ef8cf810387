/*
 * Tests dispatch semaphores. They check that a signal from another queue wakes a waiter, that the
 * initial count limits how many immediate waits succeed, that a negative count is refused, and
 * that a timed wait gives up on a virtual clock without consuming a later signal.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/Dispatch.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/VirtualClock.h"

TEST(DispatchSemaphore, WaitTakesAUnitSignalledFromAnotherQueue) {
    auto semaphore = dispatch_semaphore_create(0);
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   [semaphore] { dispatch_semaphore_signal(semaphore); });
    EXPECT_EQ(dispatch_semaphore_wait(semaphore, dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)), 0);
    // The unit was used up: a poll finds none.
    EXPECT_NE(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);
}

TEST(DispatchSemaphore, InitialValueLimitsHowManyPassWithoutWaiting) {
    auto semaphore = dispatch_semaphore_create(2);
    // With a count of 2, the first two polls each take a unit and the third finds none, so it
    // returns nonzero.
    EXPECT_EQ(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);
    EXPECT_EQ(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);
    EXPECT_NE(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);
    // A negative initial value gives nullptr instead of a semaphore.
    EXPECT_EQ(dispatch_semaphore_create(-1), nullptr);
}

TEST(DispatchSemaphore, TimedWaitEndsWhenTheClockPassesItsDeadline) {
    VirtualClock clock;
    auto semaphore = dispatch_semaphore_create(0);
    std::atomic<long> result{-1};
    auto waiter = dispatch_queue_create("test.semaphore-waiter");
    auto deadline = dispatch_time(DISPATCH_TIME_NOW, 30 * NSEC_PER_SEC);
    dispatch_async(waiter, [&] { result = dispatch_semaphore_wait(semaphore, deadline); });
    // 31 seconds passes the 30-second deadline, so the waiter on its own serial queue returns a
    // timeout while the main thread spins.
    clock.advance(31);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return result != -1; }));
    EXPECT_NE(result, 0);
    // The timed-out waiter took nothing: a later signal is still there.
    dispatch_semaphore_signal(semaphore);
    EXPECT_EQ(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);
}
