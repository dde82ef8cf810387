/*
 * Exercises the run loop through its public calls: file-descriptor sources served on a looping
 * thread, blocks limited to modes and the common-mode set, how runMode returns, stop from another
 * thread, the rule that only a loop's own thread may run it, activity observers, delayed performs
 * with cancellation, and main-queue blocks that run the loop again. Most tests drive the main loop
 * with spinMainRunLoopUntil or runMode with a deadline. VirtualClock lets the timer tests move
 * time forward without sleeping. Pipe gives a descriptor whose readiness the test sets with write
 * and clears with drain.
 */
#include "platform/foundation/NSRunLoop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSMachPort.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/ThreadTable.h"
#include "tests/support/LoopingThread.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/VirtualClock.h"

namespace {

// Not in the common set until a test adds it, so items tagged only with it run only when a loop is
// run in this mode by name.
constexpr const char* kTrackingMode = "test.tracking";

// Owns both ends of a pipe for one test: one written byte makes the read end readable until drain
// takes it back out.
class Pipe {
public:
    // EXPECT rather than ASSERT, since a constructor cannot return early; on failure both ends
    // stay -1.
    Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
    ~Pipe() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int readEnd() const { return fds_[0]; }
    void write() const { EXPECT_EQ(::write(fds_[1], "x", 1), 1); }
    // Reads exactly one byte, so each write needs one drain; a byte left behind keeps the read end
    // readable.
    void drain() const {
        char byte;
        EXPECT_EQ(::read(fds_[0], &byte, 1), 1);
    }

private:
    // Filled by pipe(): index 0 is the read end and index 1 the write end.
    int fds_[2] = {-1, -1};
};

}  // namespace

TEST(NSRunLoop, FileSourceCallsBackOnTheLoopThreadWhileItsInterestAsksForIt) {
    LoopingThread loopThread("fd-loop");
    Pipe pipe;
    std::atomic<int> calls{0};
    std::atomic<pid_t> calledOn{0};
    std::atomic<unsigned> lastEvents{0};
    auto source = loopThread.runLoop()->addFileDescriptor(pipe.readEnd(), RunLoopFileSource::Read,
                                                          [&](unsigned events) {
                                                              calledOn = CurrentKernelThreadId();
                                                              lastEvents = events;
                                                              // Emptying the pipe inside the callback is what lets
                                                              // the counts below check one callback per written
                                                              // byte.
                                                              pipe.drain();
                                                              ++calls;
                                                          });
    pipe.write();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return calls == 1; }));
    EXPECT_EQ(calledOn, loopThread.thread()->threadId());
    EXPECT_EQ(lastEvents, RunLoopFileSource::Read);

    // With interest None, the byte written next stays unread in the pipe and must not cause a
    // callback.
    source->setInterest(RunLoopFileSource::None);
    pipe.write();
    loopThread.perform([] {});  // a full turn of the loop with the byte waiting
    EXPECT_EQ(calls, 1);

    // No new write here: the byte left from the None phase is still waiting, so restoring Read
    // interest alone brings calls to 2.
    source->setInterest(RunLoopFileSource::Read);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return calls == 2; }));

    // After invalidation, a further write and a full loop turn must leave calls at 2.
    source->invalidate();
    EXPECT_FALSE(source->isValid());
    pipe.write();
    loopThread.perform([] {});
    EXPECT_EQ(calls, 2);
}

TEST(NSRunLoop, ItemsRunOnlyWhileTheLoopRunsInOneOfTheirModes) {
    auto loop = NSRunLoop::mainRunLoop();
    std::vector<std::string> ran;
    // Only the default-mode block runs while the main loop spins in the default mode; the tracking
    // block waits.
    loop->performBlock([&] { ran.push_back("tracking"); }, {kTrackingMode});
    loop->performBlock([&] { ran.push_back("default"); }, {NSDefaultRunLoopMode});
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, (std::vector<std::string>{"default"}));

    // distantPast makes this a single pass with no waiting; it returns true because the tracking
    // mode had an item, and that pass runs the waiting block.
    EXPECT_TRUE(loop->runMode(kTrackingMode, NSDate::distantPast()));
    EXPECT_EQ(ran, (std::vector<std::string>{"default", "tracking"}));

    // Common-mode items run in a mode once it joins the common set; the
    // main queue is served there too.
    bool common = false, mainQueue = false;
    loop->addCommonMode(kTrackingMode);
    // No mode list here; the test expects the block to reach the tracking mode once that mode has
    // joined the common set.
    loop->performBlock([&] { common = true; });
    dispatch_async(dispatch_get_main_queue(), [&] {
        mainQueue = true;
        EXPECT_EQ(NSRunLoop::currentRunLoop()->currentMode(), kTrackingMode);
    });
    EXPECT_TRUE(loop->runMode(kTrackingMode, NSDate::distantPast()));
    EXPECT_TRUE(common);
    EXPECT_TRUE(mainQueue);
    // Both modes have been run, so allModes must report both of them.
    auto modes = loop->allModes();
    EXPECT_NE(std::find(modes.begin(), modes.end(), kTrackingMode), modes.end());
    EXPECT_NE(std::find(modes.begin(), modes.end(), NSDefaultRunLoopMode), modes.end());
}

// A freshly made thread's loop has nothing scheduled in the default mode, so runMode returns false
// at once even with a distantFuture deadline. The five-second wait keeps the test from hanging if
// it blocked instead.
TEST(NSRunLoop, RunModeReturnsAtOnceWhenTheModeHasNothingScheduled) {
    std::atomic<int> result{-1};
    auto done = dispatch_semaphore_create(0);
    NSThread::detachNewThreadWithBlock([&] {
        result = NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantFuture()) ? 1 : 0;
        dispatch_semaphore_signal(done);
    });
    ASSERT_EQ(dispatch_semaphore_wait(done, dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)), 0);
    EXPECT_EQ(result, 0);
}

TEST(NSRunLoop, StopFromAnotherThreadEndsRun) {
    std::atomic<bool> returned{false};
    std::shared_ptr<NSRunLoop> loop;
    auto started = dispatch_semaphore_create(0);
    auto thread = NSThread::detachNewThreadWithBlock([&] {
        // Signalling from a block queued on the loop means started fires only once that loop is
        // actually running.
        NSRunLoop::currentRunLoop()->performBlock([&] { dispatch_semaphore_signal(started); });
        // The port keeps the default mode non-empty, so run() keeps going until stop() ends it.
        NSRunLoop::currentRunLoop()->addPort(NSMachPort::port(), NSDefaultRunLoopMode);
        NSRunLoop::currentRunLoop()->run();
        returned = true;
    });
    ASSERT_EQ(dispatch_semaphore_wait(started, dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)), 0);
    // stop() is called from the main thread on the other thread's loop.
    thread->runLoop()->stop();
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return returned.load(); }));
}

TEST(NSRunLoop, RunningAnotherThreadsLoopRaises) {
    LoopingThread other;
    // The main thread calls runMode on a loop owned by another thread, which must raise
    // NSException.
    EXPECT_THROW(other.runLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantPast()), NSException);
}

TEST(NSRunLoop, ObserversHearEntryTurnAndExitInOrder) {
    auto loop = NSRunLoop::mainRunLoop();
    std::vector<RunLoopActivity> heard;
    auto observer = loop->observeActivities(RunLoopAllActivities, [&](RunLoopActivity activity) { heard.push_back(activity); });
    // The queued block gives the mode one item, so runMode handles it and returns despite the
    // distantFuture deadline.
    loop->performBlock([] {});
    loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
    observer->invalidate();
    // At least entry, before-timers, before-sources and exit; the activities in between are not
    // checked.
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(heard.front(), RunLoopEntry);
    EXPECT_EQ(heard[1], RunLoopBeforeTimers);
    EXPECT_EQ(heard[2], RunLoopBeforeSources);
    EXPECT_EQ(heard.back(), RunLoopExit);
    auto before = heard.size();
    loop->performBlock([] {});
    loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
    // After invalidate, a second run must leave the count unchanged.
    EXPECT_EQ(heard.size(), before) << "an invalidated observer heard more";
}

TEST(NSRunLoop, BeforeWaitingComesOnlyWhenTheLoopIsAboutToSleep) {
    VirtualClock clock;
    auto loop = NSRunLoop::mainRunLoop();
    int beforeWaiting = 0;
    // Moving the clock at the last moment makes the timer due, so the loop
    // goes round once more instead of sleeping.
    auto observer = loop->observeActivities(RunLoopBeforeWaiting, [&](RunLoopActivity) {
        if (++beforeWaiting == 1) clock.advance(1);
    });
    loop->performBlock([] {});
    loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());  // handled a block, never slept
    EXPECT_EQ(beforeWaiting, 0);

    bool fired = false;
    // Null target, delay of 1 on the virtual clock. Only the observer moves the clock, so the
    // timer becomes due only through the BeforeWaiting callback.
    loop->performAfterDelay(nullptr, 1, [&] { fired = true; });
    ASSERT_TRUE(loop->runUntil([&] { return fired; }, 5));
    observer->invalidate();
    // Exactly one BeforeWaiting: once the clock moved, the timer fired and runUntil finished
    // before the loop came to sleep again.
    EXPECT_EQ(beforeWaiting, 1);
}

TEST(NSRunLoop, PendingPerformsOfACancelledTargetNeverRun) {
    VirtualClock clock;
    auto loop = NSRunLoop::mainRunLoop();
    int checker = 0, other = 0;
    std::vector<std::string> ran;
    // The target pointers serve only as keys for cancellation; both performs are due at 5.
    loop->performAfterDelay(&checker, 5, [&] { ran.push_back("checker"); });
    loop->performAfterDelay(&other, 5, [&] { ran.push_back("other"); });
    // Cancels only the checker's pending perform; the other one keeps its place.
    loop->cancelPreviousPerformRequestsWithTarget(&checker);
    // Moving the clock by 5 makes the remaining perform due, and only "other" may run.
    clock.advance(5);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, (std::vector<std::string>{"other"}));
}

TEST(NSRunLoop, MainQueueBlockThatRunsTheLoopLetsLaterBlocksRunInOrder) {
    std::vector<int> order;
    dispatch_async(dispatch_get_main_queue(), [&] {
        order.push_back(1);
        // This block runs the loop again from inside a main-queue block. Blocks 2 and 3 are
        // expected to run inside that nested run, which ends once the third entry appears.
        NSRunLoop::currentRunLoop()->runUntil([&] { return order.size() == 3; }, 5);
    });
    dispatch_async(dispatch_get_main_queue(), [&] { order.push_back(2); });
    dispatch_async(dispatch_get_main_queue(), [&] { order.push_back(3); });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}
