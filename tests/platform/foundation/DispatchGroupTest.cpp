/*
 * Tests dispatch groups. They check that notification comes once, after the last member leaves,
 * including a member entered by hand; that notify on an empty group runs at once; that a timed
 * wait gives up on a virtual clock; and that an unbalanced leave raises. Notify blocks go to the
 * main queue, so the tests spin the main run loop to let them run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSThread.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/VirtualClock.h"

TEST(DispatchGroup, NotifiesOnceAfterAllMembersLeave) {
    auto group = dispatch_group_create();
    auto queue = dispatch_queue_create("test.group-members", DISPATCH_QUEUE_CONCURRENT);
    // hold keeps all five queued members from finishing until the manual enter and the notify
    // registration are both in place.
    auto hold = dispatch_semaphore_create(0);
    std::atomic<int> finished{0};
    int notified = 0;
    int finishedWhenNotified = -1;
    for (int i = 0; i < 5; ++i) {
        dispatch_group_async(group, queue, [&] {
            dispatch_semaphore_wait(hold, DISPATCH_TIME_FOREVER);
            ++finished;
        });
    }
    dispatch_group_enter(group);  // a member outside any queue, left by hand
    dispatch_group_notify(group, dispatch_get_main_queue(), [&] {
        EXPECT_TRUE(NSThread::isMainThread());
        ++notified;
        // This records how many members had finished when the notification ran, which proves it
        // came after every queued member.
        finishedWhenNotified = finished;
    });
    for (int i = 0; i < 5; ++i) dispatch_semaphore_signal(hold);
    // Every queued member is done, but the manual one has not left yet.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return finished == 5; }));
    // A wait with DISPATCH_TIME_NOW only polls: 1 means members remain (here the manual one), and
    // 0 means the group is empty.
    EXPECT_EQ(dispatch_group_wait(group, DISPATCH_TIME_NOW), 1);
    EXPECT_EQ(notified, 0);

    dispatch_group_leave(group);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return notified > 0; }));
    EXPECT_EQ(finishedWhenNotified, 5);
    EXPECT_EQ(dispatch_group_wait(group, DISPATCH_TIME_NOW), 0);
    // A later member and leave do not repeat the old notification.
    dispatch_group_enter(group);
    dispatch_group_leave(group);
    bool marked = false;  // a repeated notification would be queued before this
    dispatch_async(dispatch_get_main_queue(), [&] { marked = true; });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return marked; }));
    EXPECT_EQ(notified, 1);
}

TEST(DispatchGroup, NotifyOnAnEmptyGroupRunsAtOnce) {
    auto group = dispatch_group_create();
    bool ran = false;
    dispatch_group_notify(group, dispatch_get_main_queue(), [&] { ran = true; });
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return ran; }));
}

TEST(DispatchGroup, WaitGivesUpWhenItsTimeoutPasses) {
    VirtualClock clock;
    auto group = dispatch_group_create();
    dispatch_group_enter(group);
    std::atomic<long> result{-1};
    auto waiter = dispatch_queue_create("test.group-waiter");
    // The deadline is one second on the virtual clock. Advancing by two passes it while the manual
    // member is still inside, so the waiter must get 1, timed out.
    auto deadline = dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC);
    dispatch_async(waiter, [&] { result = dispatch_group_wait(group, deadline); });
    clock.advance(2);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return result != -1; }));
    EXPECT_EQ(result, 1);
    // Leaving balances the enter above so the group ends the test empty.
    dispatch_group_leave(group);
}

TEST(DispatchGroup, LeaveWithoutEnterRaises) {
    EXPECT_THROW(dispatch_group_leave(dispatch_group_create()), NSException);
}
