/*
 * Checks SNTask and SNTaskCompletionSource. Continuations run on the queue they are given and
 * never inside the attaching call. A task returned by a continuation is followed, including its
 * error or cancellation. A thrown exception is kept on the task. Completion tasks skip their block
 * on failure. A task that depends on several others completes once all of them do. Only the first
 * completion counts, and one completion wakes every waiter. Each wait happens on a separate thread
 * through waitOffMain.
 */
#include "social/SNTask.h"

#include <atomic>
#include <thread>

#include "platform/foundation/NSException.h"
#include "tests/social/SocialTestSupport.h"

namespace {

// Blocks a test thread (never the main thread) until the task is done.
Value waitOffMain(const SNTaskPtr& task, std::shared_ptr<NSError>* error = nullptr) {
    Value result;
    // result and error are captured by reference, and join returns only after waitForResult does,
    // so both are set by the time this returns.
    std::thread waiter([&] { result = task->waitForResult(error); });
    waiter.join();
    return result;
}

}  // namespace

TEST(SNTask, ContinuationsRunOnTheirQueueNeverInsideTheAttachingCall) {
    auto source = SNTaskCompletionSource::taskCompletionSource();
    // The source is already complete, so the continuation could run at once; the test checks that
    // it still runs on the queue rather than on the attaching thread.
    source->setResult(Value(1));
    const auto attachingThread = std::this_thread::get_id();
    std::atomic<bool> ranOnAttachingThread{false};
    auto queue = dispatch_queue_create("continuations");
    auto next = source->task()->dependentTaskWithBlock(
        [&](const SNTaskPtr& task) -> SNTaskContinuationResult {
            ranOnAttachingThread = std::this_thread::get_id() == attachingThread;
            // The label shows the block runs on the queue passed as the second argument.
            EXPECT_STREQ(dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL), "continuations");
            // The result 1 plus one gives the expected 2.
            return Value(task->result().integerValue() + 1);
        },
        queue);
    EXPECT_EQ(waitOffMain(next), Value(2));
    EXPECT_FALSE(ranOnAttachingThread);
}

TEST(SNTask, FollowsATaskReturnedByAContinuationIncludingItsFailure) {
    auto inner = SNTaskCompletionSource::taskCompletionSource();
    auto outer = SNTask::taskWithResult(Value())->dependentTaskWithBlock(
        [inner](const SNTaskPtr&) { return SNTaskContinuationResult(inner->task()); });
    // Inner fails from another thread while the waiter is blocked. Outer then yields an empty
    // Value and inner's error code, 7.
    std::thread completer([inner] { inner->setError(NSError::errorWithDomain("d", 7)); });
    std::shared_ptr<NSError> error;
    EXPECT_EQ(waitOffMain(outer, &error), Value());
    completer.join();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 7);

    auto cancelledInner = SNTask::cancelledTask();
    // A cancelled inner task makes the following task cancelled too.
    auto followsCancel = SNTask::taskWithResult(Value())->dependentTaskWithBlock(
        [cancelledInner](const SNTaskPtr&) { return SNTaskContinuationResult(cancelledInner); });
    waitOffMain(followsCancel);
    EXPECT_TRUE(followsCancel->isCancelled());
}

TEST(SNTask, AnExceptionInAContinuationBecomesTheTasksException) {
    auto failing = SNTask::taskWithResult(Value())->dependentTaskWithBlock(
        [](const SNTaskPtr&) -> SNTaskContinuationResult { NSException::raise("Boom", "no"); });
    std::thread waiter([&] { EXPECT_THROW(failing->waitForResult(), NSException); });
    waiter.join();
    EXPECT_TRUE(failing->exception());
}

TEST(SNTask, CompletionTasksSkipTheBlockOnFailure) {
    std::atomic<int> calls{0};
    auto failed = SNTask::taskWithError(NSError::errorWithDomain("d", 3));
    // A failed task skips the block and passes its error, code 3, on; for a successful task the
    // block runs, and 5 doubled gives 10.
    auto next = failed->completionTaskWithBlock([&](const SNTaskPtr&) -> SNTaskContinuationResult {
        ++calls;
        return Value(1);
    });
    std::shared_ptr<NSError> error;
    waitOffMain(next, &error);
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 3);

    auto ok = SNTask::taskWithResult(Value(5))->completionTaskWithBlock(
        [&](const SNTaskPtr& task) -> SNTaskContinuationResult { return Value(task->result().integerValue() * 2); });
    EXPECT_EQ(waitOffMain(ok), Value(10));
}

TEST(SNTask, DependentOnTasksCountsDownAcrossThreadsWhateverTheOutcomes) {
    std::vector<std::shared_ptr<SNTaskCompletionSource>> sources;
    std::vector<SNTaskPtr> tasks;
    for (int i = 0; i < 16; ++i) {
        sources.push_back(SNTaskCompletionSource::taskCompletionSource());
        tasks.push_back(sources.back()->task());
    }
    // The combined task is made before any source completes. Odd sources fail and even ones
    // succeed across 16 threads, yet it ends with an empty Value and no error.
    auto all = SNTask::taskDependentOnTasks(tasks);
    std::vector<std::thread> completers;
    for (int i = 0; i < 16; ++i)
        completers.emplace_back([&, i] {
            if (i % 2)
                sources[i]->setError(NSError::errorWithDomain("d", i));
            else
                sources[i]->setResult(Value(i));
        });
    std::shared_ptr<NSError> error;
    EXPECT_EQ(waitOffMain(all, &error), Value());
    for (auto& thread : completers) thread.join();
    EXPECT_FALSE(error);
    EXPECT_TRUE(all->isCompleted());
    // An empty list gives a task that is already completed.
    EXPECT_TRUE(SNTask::taskDependentOnTasks({})->isCompleted());
}

TEST(SNTask, TheFirstCompletionWins) {
    auto source = SNTaskCompletionSource::taskCompletionSource();
    // Only the first try succeeds. Later tries return false and keep the result 1, while the plain
    // setters throw NSInternalInconsistencyException.
    EXPECT_TRUE(source->trySetResult(Value(1)));
    EXPECT_FALSE(source->trySetResult(Value(2)));
    EXPECT_FALSE(source->trySetCancelled());
    EXPECT_EQ(source->task()->result(), Value(1));
    try {
        source->setResult(Value(3));
        FAIL() << "no exception";
    } catch (const NSException& exception) {
        EXPECT_EQ(exception.name(), NSInternalInconsistencyException);
        EXPECT_EQ(exception.reason(), "Cannot set the result on a completed task.");
    }
    EXPECT_THROW(source->cancel(), NSException);
}

TEST(SNTask, WaitingReleasesEveryWaiterAndCancelledTasksGiveNothing) {
    auto source = SNTaskCompletionSource::taskCompletionSource();
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            source->task()->waitUntilFinished();
            ++woken;
        });
    // A single cancel wakes all four blocked waiters.
    source->cancel();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(woken, 4);
    // A cancelled task yields an empty Value and leaves the caller's error as it was, so this
    // preset error survives the wait.
    std::shared_ptr<NSError> untouched = NSError::errorWithDomain("keep", 1);
    EXPECT_EQ(waitOffMain(source->task(), &untouched), Value());
    EXPECT_EQ(untouched->domain(), "keep");
}

TEST(SNTask, DelayedTaskCompletesWithNothing) {
    // dispatch_time counts in nanoseconds, so the delay is one millisecond; the task then
    // completes with an empty Value.
    auto task = SNTask::taskWithDelay(dispatch_time(DISPATCH_TIME_NOW, 1000000));
    EXPECT_EQ(waitOffMain(task), Value());
    EXPECT_TRUE(task->isCompleted());
}
