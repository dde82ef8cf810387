/*
 * Tests serial, concurrent, main and global dispatch queues. They cover ordering, mutual
 * exclusion, target queues, suspension, dispatch_after on a virtual clock, queue labels,
 * dispatch_apply, dispatch_once and how an exception is reported. Tests coordinate with
 * semaphores, groups and empty sync blocks rather than sleeps. spinMainRunLoopUntil both lets
 * main-queue blocks run and bounds the wait for background results. OverlapDetector is shared by
 * the tests that check a serial queue, or a serial target, never runs two blocks at once.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/ThreadTable.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/VirtualClock.h"

namespace {

// Counts blocks that overlap: a serial queue must never run two at once.
struct OverlapDetector {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    void enter() {
        // fetch_add returns the count from before this block entered, so any nonzero value means
        // another block was already inside; for example, a second entrant sees 1 and records an
        // overlap.
        if (inside.fetch_add(1) != 0) ++overlaps;
    }
    void leave() { inside.fetch_sub(1); }
};

}  // namespace

TEST(DispatchQueue, MainQueueRunsBlocksInOrderOnlyWhenTheMainRunLoopTurns) {
    std::vector<int> order;
    std::atomic<bool> posted{false};
    auto worker = dispatch_queue_create("test.poster");
    // The posts come from a worker thread, which shows that main-queue blocks wait for the main
    // run loop and not for the thread that posted them.
    dispatch_async(worker, [&] {
        for (int i = 1; i <= 3; ++i)
            dispatch_async(dispatch_get_main_queue(), [&order, i] {
                EXPECT_TRUE(NSThread::isMainThread());
                order.push_back(i);
            });
        posted = true;
    });
    // Wait for the posts without turning the main run loop.
    auto done = dispatch_semaphore_create(0);
    // worker is serial, so this signal runs only after the posting block has finished. Waiting on
    // done therefore proves all three posts happened while the main run loop never turned.
    dispatch_async(worker, [&] { dispatch_semaphore_signal(done); });
    ASSERT_EQ(dispatch_semaphore_wait(done, dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)), 0);
    ASSERT_TRUE(posted);
    EXPECT_TRUE(order.empty()) << "main-queue blocks ran before the main run loop turned";

    ASSERT_TRUE(spinMainRunLoopUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(DispatchQueue, BlockAddedToTheMainQueueFromAMainQueueBlockRunsOnALaterTurn) {
    std::vector<std::string> seen;
    // The block added while "first" runs is queued behind "second", which was already waiting, so
    // the expected order ends with "added".
    dispatch_async(dispatch_get_main_queue(), [&] {
        seen.push_back("first");
        dispatch_async(dispatch_get_main_queue(), [&] { seen.push_back("added"); });
    });
    dispatch_async(dispatch_get_main_queue(), [&] { seen.push_back("second"); });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "added"}));
}

TEST(DispatchQueue, SyncOntoASerialQueueFromAnotherQueueReturnsItsValue) {
    struct Row {
        const char* name;
        bool targetBusy;
    };
    const std::array<Row, 2> rows{{{"idle target runs the block on the caller", false},
                                   {"busy target runs it after its earlier blocks", true}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto caller = dispatch_queue_create("test.caller");
        auto target = dispatch_queue_create("test.target");
        std::vector<std::string> targetLog;
        auto release = dispatch_semaphore_create(0);
        // In the busy row, the target's earlier block waits on release, so the sync block must
        // queue behind it. release is signalled only after the caller's block has been submitted.
        if (row.targetBusy) {
            dispatch_async(target, [&] {
                dispatch_semaphore_wait(release, DISPATCH_TIME_FOREVER);
                targetLog.push_back("earlier");
            });
        }
        std::atomic<int> result{0};
        std::atomic<bool> returned{false};
        dispatch_async(caller, [&] {
            int value = 0;
            // value is a local of the caller's block. It is read safely after dispatch_sync
            // returns because the call waits for the block to finish.
            dispatch_sync(target, [&] {
                targetLog.push_back("sync");
                value = 42;
            });
            result = value;
            returned = true;
        });
        if (row.targetBusy) dispatch_semaphore_signal(release);
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return returned.load(); }));
        EXPECT_EQ(result, 42);
        if (row.targetBusy) {
            EXPECT_EQ(targetLog, (std::vector<std::string>{"earlier", "sync"}));
        } else {
            EXPECT_EQ(targetLog, (std::vector<std::string>{"sync"}));
        }
    }
}

TEST(DispatchQueue, SyncOntoTheQueueTheThreadIsRunningRaisesInsteadOfDeadlocking) {
    auto queue = dispatch_queue_create("test.self-sync");
    std::atomic<bool> raised{false};
    // The outer sync makes the test thread the one running queue. The nested sync onto that same
    // queue is expected to raise NSInternalInconsistencyException rather than block forever.
    dispatch_sync(queue, [&] {
        try {
            dispatch_sync(queue, [] {});
        } catch (const NSException& exception) {
            raised = exception.name() == NSInternalInconsistencyException;
        }
    });
    EXPECT_TRUE(raised);
    // The test thread is the main thread, so a sync onto the main queue from it raises as well.
    EXPECT_THROW(dispatch_sync(dispatch_get_main_queue(), [] {}), NSException);
}

TEST(DispatchQueue, SerialQueueRunsBlocksOneAtATimeInSubmissionOrder) {
    auto queue = dispatch_queue_create("test.serial");
    OverlapDetector detector;
    std::vector<int> order;
    constexpr int kBlocks = 5000;
    // Submitting from a separate thread and then joining it puts all 5000 submissions before the
    // sync below. The empty sync block runs after every earlier block on this serial queue, so
    // order is complete when it is checked.
    std::thread producer([&] {
        for (int i = 0; i < kBlocks; ++i) {
            dispatch_async(queue, [&, i] {
                detector.enter();
                order.push_back(i);
                detector.leave();
            });
        }
    });
    producer.join();
    dispatch_sync(queue, [] {});
    EXPECT_EQ(detector.overlaps, 0);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kBlocks));
    for (int i = 0; i < kBlocks; ++i) ASSERT_EQ(order[i], i);
}

TEST(DispatchQueue, ConcurrentQueueRunsBlocksSideBySide) {
    // Each block waits for the other: only a queue that runs both at once finishes.
    auto queue = dispatch_queue_create("test.concurrent", DISPATCH_QUEUE_CONCURRENT);
    auto first = dispatch_semaphore_create(0);
    auto second = dispatch_semaphore_create(0);
    auto group = dispatch_group_create();
    std::atomic<int> finished{0};
    dispatch_group_async(group, queue, [&] {
        dispatch_semaphore_signal(first);
        // The 5-second bound keeps a queue that runs blocks one at a time from hanging the test:
        // each wait would then time out, and finished would stay below 2.
        if (dispatch_semaphore_wait(second, dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)) == 0) ++finished;
    });
    dispatch_group_async(group, queue, [&] {
        dispatch_semaphore_signal(second);
        if (dispatch_semaphore_wait(first, dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)) == 0) ++finished;
    });
    EXPECT_EQ(dispatch_group_wait(group, DISPATCH_TIME_FOREVER), 0);
    EXPECT_EQ(finished, 2);
}

TEST(DispatchQueue, QueuesTargetingOneSerialQueueNeverRunAtOnce) {
    auto shared = dispatch_queue_create("test.shared-target");
    auto left = dispatch_queue_create("test.left", DISPATCH_QUEUE_CONCURRENT);
    auto right = dispatch_queue_create("test.right");
    // A concurrent queue and a serial one both funnel into shared. The loop alternates blocks
    // between them, and yield widens the window in which an overlap would show.
    dispatch_set_target_queue(left, shared);
    dispatch_set_target_queue(right, shared);
    OverlapDetector detector;
    auto group = dispatch_group_create();
    for (int i = 0; i < 200; ++i) {
        dispatch_group_async(group, i % 2 ? left : right, [&] {
            detector.enter();
            std::this_thread::yield();
            detector.leave();
        });
    }
    EXPECT_EQ(dispatch_group_wait(group, dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_SEC)), 0);
    EXPECT_EQ(detector.overlaps, 0);
}

TEST(DispatchQueue, SuspendedQueueStartsNothingUntilResumed) {
    struct Row {
        const char* name;
        dispatch_queue_attr_t attr;
    };
    const std::array<Row, 2> rows{{{"serial", DISPATCH_QUEUE_SERIAL}, {"concurrent", DISPATCH_QUEUE_CONCURRENT}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto queue = dispatch_queue_create("test.suspended", row.attr);
        dispatch_suspend(queue);
        std::atomic<int> ran{0};
        for (int i = 0; i < 3; ++i) dispatch_async(queue, [&] { ++ran; });
        // A block on another queue that has certainly run proves time passed.
        dispatch_sync(dispatch_queue_create("test.other"), [] {});
        // The three blocks were queued before the sync on another queue finished, yet none may
        // have started.
        EXPECT_EQ(ran, 0);
        dispatch_resume(queue);
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return ran == 3; }));
    }
    // Resuming a queue that was never suspended is unbalanced and raises.
    EXPECT_THROW(dispatch_resume(dispatch_queue_create("test.unbalanced")), NSException);
}

TEST(DispatchQueue, AfterSubmitsTheBlockOnlyOnceItsTimeHasCome) {
    VirtualClock clock;
    std::vector<std::string> ran;
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_SEC), dispatch_get_main_queue(),
                   [&] { ran.push_back("ten seconds"); });
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 9 * NSEC_PER_SEC), dispatch_get_main_queue(),
                   [&] { ran.push_back("nine seconds"); });
    // At 9.5 seconds only the nine-second deadline has passed, so exactly one block runs, even
    // though it was scheduled second.
    clock.advance(9.5);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, (std::vector<std::string>{"nine seconds"}));
    clock.advance(1);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran.back(), "ten seconds");
}

TEST(DispatchQueue, CurrentQueueLabelNamesTheQueueRunningOnTheThread) {
    auto queue = dispatch_queue_create("com.example.labelled");
    std::string inside;
    dispatch_sync(queue, [&] { inside = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL); });
    EXPECT_EQ(inside, "com.example.labelled");
    EXPECT_STREQ(dispatch_queue_get_label(queue), "com.example.labelled");
    // On the test thread, outside any queue block, the current label matches the main queue's
    // label.
    EXPECT_STREQ(dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL),
                 dispatch_queue_get_label(dispatch_get_main_queue()));
    auto background = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0);
    std::string onGlobal;
    dispatch_sync(background, [&] { onGlobal = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL); });
    EXPECT_EQ(onGlobal, dispatch_queue_get_label(background));
}

TEST(DispatchQueue, ThreadTableShowsTheLabelOfTheQueueAWorkerIsRunning) {
    auto queue = dispatch_queue_create("com.example.seen-from-outside");
    auto entered = dispatch_semaphore_create(0);
    auto release = dispatch_semaphore_create(0);
    dispatch_async(queue, [&] {
        dispatch_semaphore_signal(entered);
        dispatch_semaphore_wait(release, DISPATCH_TIME_FOREVER);
    });
    // After entered is signalled, the worker is held inside the block, so the thread table must
    // show the label at this point.
    ASSERT_EQ(dispatch_semaphore_wait(entered, dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)), 0);
    int found = 0;
    ThreadTableVisit(
        [](const ThreadTableRecord& record, void* context) {
            if (std::string(record.queueLabel) == "com.example.seen-from-outside") ++*static_cast<int*>(context);
        },
        &found);
    // The block is released before the assert, and the empty sync waits for it to return, so the
    // stack semaphores outlive their last use.
    dispatch_semaphore_signal(release);
    dispatch_sync(queue, [] {});
    EXPECT_EQ(found, 1);
}

TEST(DispatchQueue, ApplyCallsEveryIndexOnceAndReturnsAfterAll) {
    struct Row {
        const char* name;
        dispatch_queue_t queue;
    };
    const std::array<Row, 2> rows{{{"global", dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0)},
                                   {"serial", dispatch_queue_create("test.apply")}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // There is one counter per index, so any index called twice or skipped leaves a count
        // other than 1. The counters are atomic because the global queue may call indices
        // concurrently.
        std::vector<std::atomic<int>> calls(1000);
        dispatch_apply(calls.size(), row.queue, [&](std::size_t index) { ++calls[index]; });
        for (const auto& count : calls) ASSERT_EQ(count.load(), 1);
    }
}

TEST(DispatchQueue, OnceRunsItsBlockOnceAcrossThreads) {
    dispatch_once_t token;
    std::atomic<int> runs{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { dispatch_once(&token, [&] { ++runs; }); });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(runs, 1);
}

TEST(DispatchQueue, ExceptionInABlockIsReportedAndTheQueueGoesOn) {
    auto queue = dispatch_queue_create("test.throwing");
    std::atomic<bool> after{false};
    // stderr is captured around both blocks and the trailing sync, so the report the queue writes
    // for the throw lands in report.
    testing::internal::CaptureStderr();
    dispatch_async(queue, [] { throw NSException(NSGenericException, "block failed"); });
    dispatch_async(queue, [&] { after = true; });
    // Serial order means this sync runs after both earlier blocks, so by then the report is
    // written and after is set, which shows the queue went on.
    dispatch_sync(queue, [] {});
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(after);
    EXPECT_NE(report.find("block failed"), std::string::npos);
    EXPECT_NE(report.find("test.throwing"), std::string::npos);
}
