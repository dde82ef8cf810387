/*
 * Checks how NSThread handles names, cross-thread perform, the main-thread rule, and starting
 * twice or a body that throws. A name set before start must stay whole on the object and in the
 * process-wide thread table, while the kernel copy is shortened. Worker threads report back
 * through a dispatch semaphore with a five-second limit, or the main run loop is spun until a
 * condition holds, so a broken case fails instead of hanging. tableNameOf reads a thread's name
 * back from the thread table by kernel thread id.
 */
#include "platform/foundation/NSThread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <string>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/ThreadTable.h"
#include "tests/support/LoopingThread.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Visits every record in the thread table and keeps the name of the record whose id matches. It
// returns an empty string when no record matches; if several matched, the last one visited would
// win.
std::string tableNameOf(pid_t threadId) {
    // Passed to the visitor through its void* context, because the callback is a captureless
    // lambda and cannot capture the id or the result.
    struct Search {
        pid_t id;
        std::string name;
    } search{threadId, ""};
    ThreadTableVisit(
        [](const ThreadTableRecord& record, void* context) {
            auto* wanted = static_cast<Search*>(context);
            if (record.threadId == wanted->id) wanted->name = record.name;
        },
        &search);
    return search.name;
}

}  // namespace

TEST(NSThread, NameIsKeptWholeWhileTheKernelCopyIsCutTo15Bytes) {
    struct Row {
        const char* name;
        std::string full;
        std::string kernel;
    };
    // The kernel column is what pthread_getname_np reports into a 16-byte buffer, so it holds at
    // most 15 bytes plus the terminator. The long name keeps its first 15 bytes (3+1+7+1+3). In
    // the third row the 17-byte full name is expected back as 14 bytes, so the cut must back off
    // to the end of a whole two-byte sequence rather than split one at byte 15.
    const std::array<Row, 3> rows{{
        {"short name", "Netkit", "Netkit"},
        {"long name", "com.example.networking.thread", "com.example.net"},
        {"cut on a character boundary", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9x",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string kernel, fromObject, fromTable;
        // A new semaphore for each row, so a signal left over from one row cannot release the wait
        // of the next.
        auto done = dispatch_semaphore_create(0);
        auto thread = NSThread::create([&] {
            // Zero-filled so the buffer is terminated even if nothing is written into it; 16 bytes
            // matches the kernel's limit.
            char buffer[16] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            kernel = buffer;
            fromObject = NSThread::currentThread()->name();
            // Looked up from inside the thread by its own kernel id, so the table entry compared
            // is this thread's.
            fromTable = tableNameOf(CurrentKernelThreadId());
            dispatch_semaphore_signal(done);
        });
        // Set before start, so the new thread must apply the name to the kernel copy itself when
        // it begins running.
        thread->setName(row.full);
        thread->start();
        // The captured strings are written on the worker and read here only after its signal,
        // which orders the writes before these checks.
        ASSERT_EQ(dispatch_semaphore_wait(done, dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)), 0);
        EXPECT_EQ(kernel, row.kernel);
        EXPECT_EQ(fromObject, row.full);
        EXPECT_EQ(fromTable, row.full);
    }
}

TEST(NSThread, PerformRunsOnTheTargetThreadWithAndWithoutWaiting) {
    LoopingThread target("perform-target");
    pid_t ranOn = 0;
    bool ranBeforeReturn = false;
    // Waiting form: the block must have run on the target thread before perform returns, which is
    // why plain non-atomic locals suffice here.
    target.thread()->perform([&] { ranOn = CurrentKernelThreadId(); ranBeforeReturn = true; }, true);
    EXPECT_TRUE(ranBeforeReturn);
    EXPECT_EQ(ranOn, target.thread()->threadId());

    std::atomic<int> order{0};
    std::atomic<int> first{0}, second{0};
    // Non-waiting calls only queue their blocks; the counter checks that they run in the order
    // they were posted.
    target.thread()->perform([&] { first = ++order; }, false);
    target.thread()->perform([&] { second = ++order; }, false);
    // first and second are checked right after this call, which holds only if both earlier blocks
    // have run by the time it returns.
    target.perform([] {});  // queued after both
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

TEST(NSThread, PerformWithWaitOnItsOwnThreadRunsAtOnce) {
    bool ran = false;
    // On its own thread a waiting perform must run the block directly; queuing it and then waiting
    // would block the very thread that has to run it.
    NSThread::currentThread()->perform([&] { ran = true; }, true);
    EXPECT_TRUE(ran);
}

TEST(NSThread, PerformOnAThreadThatHasEndedReleasesTheWaitingCaller) {
    auto thread = NSThread::detachNewThreadWithBlock([] {});
    // Waits until the detached thread has ended, so the perform below targets a thread that no
    // longer runs a loop.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return thread->isFinished(); }));
    bool ran = false;
    // Must return instead of blocking forever, and the block is expected to be dropped rather than
    // run.
    thread->perform([&] { ran = true; }, true);
    EXPECT_FALSE(ran);
}

TEST(NSThread, MainThreadIsTheInitialThreadAndCannotBeMovedLater) {
    EXPECT_TRUE(NSThread::isMainThread());
    // On Linux the initial thread's kernel id equals the process id, which is what identifies the
    // main thread here.
    EXPECT_EQ(NSThread::mainThread()->threadId(), getpid());
    EXPECT_EQ(NSThread::currentThread(), NSThread::mainThread());
    NSThread::markCurrentAsMain();  // the main thread itself: nothing changes
    std::atomic<bool> raised{false};
    // Starts true, so the check below passes only if the worker actually stored false.
    std::atomic<bool> sawMain{true};
    auto done = dispatch_semaphore_create(0);
    NSThread::detachNewThreadWithBlock([&] {
        sawMain = NSThread::isMainThread();
        try {
            // Main is already fixed, so marking another thread as main is expected to throw
            // NSException.
            NSThread::markCurrentAsMain();
        } catch (const NSException&) {
            raised = true;
        }
        dispatch_semaphore_signal(done);
    });
    ASSERT_EQ(dispatch_semaphore_wait(done, dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)), 0);
    EXPECT_FALSE(sawMain);
    EXPECT_TRUE(raised);
}

TEST(NSThread, StartingTwiceRaisesAndAnEscapingExceptionEndsOnlyTheThread) {
    // Stderr is captured because the body's exception is expected to be reported there rather than
    // to propagate into the test.
    testing::internal::CaptureStderr();
    auto thread = NSThread::create([] { throw NSException(NSGenericException, "thread body failed"); });
    thread->start();
    // A second start on the same object must throw, even while the first run may still be going.
    EXPECT_THROW(thread->start(), NSException);
    // The exception ends only that thread: the test process keeps running, and the message is
    // expected in the captured output.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return thread->isFinished(); }));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("thread body failed"), std::string::npos);
}
