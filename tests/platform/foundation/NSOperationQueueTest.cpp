/*
 * Exercises the operation queue: dependencies that hold an operation back, cancellation of waiting
 * operations, the concurrency limit, suspension, the main queue and currentQueue, misuse that
 * raises, and operations that announce state changes while holding their own lock. Tests make
 * progress by spinning the main run loop until a condition holds. They use ManualOperation objects
 * that the test finishes itself, and read each one's startCount to see what the queue has started.
 * settle lets a test assert that something has not happened yet by waiting for a later operation
 * rather than for a fixed time.
 */
#include "platform/foundation/NSOperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSBlockOperation.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSThread.h"
#include "tests/support/ManualOperation.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Adds an operation with no dependencies and waits until it has run: the
// queue has then looked at every operation added before it.
void settle(NSOperationQueue& queue) {
    // Atomic because the block may run on a queue thread while this thread polls it.
    std::atomic<bool> ran{false};
    queue.addOperationWithBlock([&] { ran = true; });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return ran.load(); }));
}

// Announces its state changes while holding its own recursive lock, which
// its getters also take, as network operations do.
class LockingOperation : public NSOperation {
public:
    // Being concurrent, the operation is not over when start returns; it ends only when finish
    // announces it from another thread.
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override {
        std::lock_guard lock(mutex_);
        return executing_;
    }
    bool isFinished() const override {
        std::lock_guard lock(mutex_);
        return finished_;
    }
    // Takes the same lock around the base readiness check, so the queue's readiness queries
    // contend with announcements made under that lock.
    bool isReady() const override {
        std::lock_guard lock(mutex_);
        return NSOperation::isReady();
    }
    // The announcements are made while mutex_ is held, so an observer that calls a getter on this
    // thread re-enters the lock; the recursive mutex lets that succeed instead of blocking on
    // itself.
    void start() override {
        std::lock_guard lock(mutex_);
        willChangeValueForKey(NSOperationIsExecutingKey);
        executing_ = true;
        didChangeValueForKey(NSOperationIsExecutingKey);
        // Finishes on another thread, as a transfer ends on the network thread.
        auto self = sharedFromThis<LockingOperation>();
        // Capturing the shared pointer keeps the operation alive until the global queue has run
        // finish.
        dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [self] { self->finish(); });
    }
    // Both will-announcements come before the two fields change and both did-announcements after,
    // so observers in the did-announcements already see executing false and finished true
    // together.
    void finish() {
        std::lock_guard lock(mutex_);
        willChangeValueForKey(NSOperationIsExecutingKey);
        willChangeValueForKey(NSOperationIsFinishedKey);
        executing_ = false;
        finished_ = true;
        didChangeValueForKey(NSOperationIsExecutingKey);
        didChangeValueForKey(NSOperationIsFinishedKey);
    }

private:
    // Recursive because the getters run from inside the announcements that start and finish make
    // while already holding it.
    mutable std::recursive_mutex mutex_;
    bool executing_ = false;
    bool finished_ = false;
};

}  // namespace

// dependent is added before its two dependencies, so the queue must hold it back even though it
// was first in line.
TEST(NSOperationQueue, OperationWithTwoDependenciesStartsAfterBothFinishAndCompletesOnce) {
    auto queue = std::make_shared<NSOperationQueue>();
    auto first = std::make_shared<ManualOperation>();
    auto second = std::make_shared<ManualOperation>();
    std::atomic<int> runs{0}, completions{0};
    auto dependent = NSBlockOperation::blockOperationWithBlock([&] { ++runs; });
    dependent->setCompletionBlock([&] { ++completions; });
    dependent->addDependency(first);
    dependent->addDependency(second);
    queue->addOperation(dependent);
    queue->addOperation(first);
    queue->addOperation(second);
    // Waits until the queue has started both dependencies; only the test's finish calls end them.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return first->startCount == 1 && second->startCount == 1; }));

    first->finish();
    // settle shows the queue has already handled first's finish, so a zero here is not just a
    // race.
    settle(*queue);
    EXPECT_EQ(runs, 0) << "started with one dependency still running";

    second->finish();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return completions == 1; }));
    EXPECT_EQ(runs, 1);
    // After waiting, the queue holds none of the three, and the completion count is still one
    // rather than one per finished dependency.
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue->operationCount(), 0u);
    EXPECT_EQ(completions, 1);
}

// blocker is never added to any queue and never finished, so operation can only become ready
// through its cancellation.
TEST(NSOperationQueue, CancellingAQueuedOperationFinishesItWithoutRunningItsWork) {
    auto queue = std::make_shared<NSOperationQueue>();
    auto blocker = std::make_shared<ManualOperation>();
    std::atomic<int> runs{0}, completions{0};
    auto operation = NSBlockOperation::blockOperationWithBlock([&] { ++runs; });
    operation->setCompletionBlock([&] { ++completions; });
    operation->addDependency(blocker);
    queue->addOperation(operation);
    operation->cancel();
    // Cancellation alone has to bring the operation to finished with its completion block run,
    // although its dependency never finishes.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return operation->isFinished() && completions == 1; }));
    EXPECT_EQ(runs, 0);
    // The queue must also let go of the finished operation, bringing its count to zero.
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return queue->operationCount() == 0; }));
}

TEST(NSOperationQueue, CancelAllOperationsReachesEveryWaitingOperation) {
    auto queue = std::make_shared<NSOperationQueue>();
    // Suspending first keeps all five waiting, so cancelAllOperations reaches them before any can
    // start.
    queue->setSuspended(true);
    std::atomic<int> runs{0};
    for (int i = 0; i < 5; ++i) queue->addOperationWithBlock([&] { ++runs; });
    queue->cancelAllOperations();
    // On resuming, the cancelled operations finish without running their blocks, so the wait
    // returns with runs still zero.
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(runs, 0);
}

TEST(NSOperationQueue, MaxConcurrentOperationCountLimitsHowManyRunAtOnce) {
    auto queue = std::make_shared<NSOperationQueue>();
    // A new queue starts at the default limit; the test then lowers it to 2 for five manual
    // operations.
    EXPECT_EQ(queue->maxConcurrentOperationCount(), NSOperationQueueDefaultMaxConcurrentOperationCount);
    queue->setMaxConcurrentOperationCount(2);
    std::vector<std::shared_ptr<ManualOperation>> operations;
    for (int i = 0; i < 5; ++i) {
        operations.push_back(std::make_shared<ManualOperation>());
        queue->addOperation(operations.back());
    }
    auto started = [&] {
        int count = 0;
        for (const auto& operation : operations) count += operation->startCount;
        return count;
    };
    // With a limit of 2, exactly two start, and they are the first two added.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return started() == 2; }));
    EXPECT_EQ(operations[0]->startCount, 1);
    EXPECT_EQ(operations[1]->startCount, 1);
    // Finishing one frees one slot: started rises from 2 to 3, and the third operation added takes
    // it.
    operations[0]->finish();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return started() == 3; }));
    EXPECT_EQ(operations[2]->startCount, 1) << "operations start in the order they were added";
    // Walks the operations in order and waits for each to start before finishing it, so every
    // freed slot lets the next one in.
    for (auto& operation : operations) {
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return operation->startCount == 1; }));
        operation->finish();
    }
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_THROW(queue->setMaxConcurrentOperationCount(-2), NSException);
}

TEST(NSOperationQueue, SuspendedQueueStartsNothingUntilResumed) {
    auto queue = std::make_shared<NSOperationQueue>();
    queue->setSuspended(true);
    auto operation = std::make_shared<ManualOperation>();
    queue->addOperation(operation);
    auto other = std::make_shared<NSOperationQueue>();
    settle(*other);  // time has passed, measured by another queue's work
    // Still not started, even after other's operation has run on its own queue.
    EXPECT_EQ(operation->startCount, 0);
    // Resuming alone must start it, since nothing else is added.
    queue->setSuspended(false);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return operation->startCount == 1; }));
    operation->finish();
    queue->waitUntilAllOperationsAreFinished();
}

TEST(NSOperationQueue, MainQueueRunsOperationsOnTheMainThreadAsTheLoopTurns) {
    auto queue = NSOperationQueue::mainQueue();
    // order is a plain vector because the blocks run on the main thread, the same thread that
    // reads it while spinning.
    std::vector<int> order;
    std::atomic<bool> offMain{false};
    for (int i = 1; i <= 3; ++i) {
        queue->addOperationWithBlock([&, i] {
            // Either failed check sets offMain, which is tested once all three blocks have run.
            if (!NSThread::isMainThread()) offMain = true;
            if (NSOperationQueue::currentQueue() != NSOperationQueue::mainQueue()) offMain = true;
            order.push_back(i);
        });
    }
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return order.size() == 3; }));
    // Blocks on the main queue run one at a time, in the order they were added.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(offMain);
}

TEST(NSOperationQueue, CurrentQueueIsTheQueueRunningTheOperation) {
    auto queue = std::make_shared<NSOperationQueue>();
    std::shared_ptr<NSOperationQueue> seen;
    // seen is written inside the operation and read only after waitUntilAllOperationsAreFinished
    // returns.
    queue->addOperationWithBlock([&] { seen = NSOperationQueue::currentQueue(); });
    queue->waitUntilAllOperationsAreFinished();
    // Compares shared pointers, so currentQueue must return the very object the test holds.
    EXPECT_EQ(seen, queue);
}

TEST(NSOperationQueue, AnOperationJoinsOneQueueOnce) {
    auto queue = std::make_shared<NSOperationQueue>();
    // Suspended so the duplicate add meets an operation that is still waiting, not one that has
    // already finished.
    queue->setSuspended(true);
    auto operation = std::make_shared<NSOperation>();
    queue->addOperation(operation);
    EXPECT_THROW(queue->addOperation(operation), NSException);
    // A second queue refuses it too while the first still holds it.
    EXPECT_THROW(std::make_shared<NSOperationQueue>()->addOperation(operation), NSException);
    auto finished = std::make_shared<NSOperation>();
    // Started directly, outside any queue, so it is already finished when offered.
    finished->start();
    EXPECT_THROW(queue->addOperation(finished), NSException);
    // Resuming lets operation run, so the wait can return.
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
}

// Sixty LockingOperations finish on global-queue threads under their own locks, while the queue
// may be asking other operations for their readiness.
TEST(NSOperationQueue, OperationsAnnouncingUnderTheirOwnLocksDoNotDeadlockTheQueue) {
    auto queue = std::make_shared<NSOperationQueue>();
    std::vector<std::shared_ptr<LockingOperation>> operations;
    for (int i = 0; i < 60; ++i) {
        auto operation = std::make_shared<LockingOperation>();
        // Each waits for two earlier ones, so finishes cross between threads.
        if (i >= 2) {
            operation->addDependency(operations[i - 1]);
            operation->addDependency(operations[i - 2]);
        }
        operations.push_back(operation);
    }
    // Added in reverse, so the queue meets each operation before the ones it depends on.
    for (auto it = operations.rbegin(); it != operations.rend(); ++it) queue->addOperation(*it);
    // 20 is passed to spinMainRunLoopUntil as its limit; a deadlock would keep operationCount
    // above zero until that runs out.
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return queue->operationCount() == 0; }, 20));
    for (const auto& operation : operations) EXPECT_TRUE(operation->isFinished());
}

TEST(NSOperationQueue, AddOperationsCanWaitForThem) {
    auto queue = std::make_shared<NSOperationQueue>();
    std::atomic<int> runs{0};
    std::vector<std::shared_ptr<NSOperation>> operations;
    for (int i = 0; i < 4; ++i) operations.push_back(NSBlockOperation::blockOperationWithBlock([&] { ++runs; }));
    // With true as the second argument, addOperations returns only after all four have run, so
    // runs is read without spinning.
    queue->addOperations(operations, true);
    EXPECT_EQ(runs, 4);
}
