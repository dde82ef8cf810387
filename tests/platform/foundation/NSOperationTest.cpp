/*
 * Checks a single operation outside any queue: the executing and finished announcements around
 * main, cancellation before start, the cases where start raises, how a dependency holds readiness
 * and announces its release, a concurrent operation finished from another thread, and state read
 * through valueForKey. RecordingOperation counts runs of main and records whether the operation
 * reported executing during main. ManualOperation serves as a dependency or as a concurrent
 * operation that the test finishes itself.
 */
#include "platform/foundation/NSOperation.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSException.h"
#include "tests/support/ManualOperation.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

class RecordingOperation : public NSOperation {
public:
    void main() override {
        ++mainRuns;
        // Reading isExecuting inside main shows that start announced executing before calling it.
        executingDuringMain = isExecuting();
    }
    // Atomic so the test can read them whichever thread ran main.
    std::atomic<int> mainRuns{0};
    std::atomic<bool> executingDuringMain{false};
};

}  // namespace

TEST(NSOperation, StartRunsMainBetweenTheExecutingAndFinishedAnnouncements) {
    auto operation = std::make_shared<RecordingOperation>();
    std::vector<std::string> heard;
    auto options = NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew;
    auto record = [&](const KVOChange& change) {
        // Each entry is the key path followed by old and new values as description renders them,
        // for example "isExecuting 0->1".
        heard.push_back(change.keyPath + " " + change.oldValue.description() + "->" + change.newValue.description());
    };
    auto executing = operation->addObserver(NSOperationIsExecutingKey, options, record);
    auto finished = operation->addObserver(NSOperationIsFinishedKey, options, record);
    operation->start();
    EXPECT_EQ(operation->mainRuns, 1);
    EXPECT_TRUE(operation->executingDuringMain);
    EXPECT_TRUE(operation->isFinished());
    // Executing returns to 0 before finished turns to 1, and nothing else is announced.
    EXPECT_EQ(heard, (std::vector<std::string>{"isExecuting 0->1", "isExecuting 1->0", "isFinished 0->1"}));
}

TEST(NSOperation, CancelledOperationFinishesWithoutRunningMain) {
    auto operation = std::make_shared<RecordingOperation>();
    std::atomic<int> completions{0};
    operation->setCompletionBlock([&] { ++completions; });
    // The second cancel changes nothing; the operation simply stays cancelled.
    operation->cancel();
    operation->cancel();
    EXPECT_TRUE(operation->isCancelled());
    operation->start();
    EXPECT_TRUE(operation->isFinished());
    EXPECT_EQ(operation->mainRuns, 0);
    // The completion block is waited for by spinning the main run loop rather than expected as
    // soon as start returns.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return completions == 1; }));
}

TEST(NSOperation, StartRaisesWhenTheOperationCannotStart) {
    struct Row {
        const char* name;
        std::function<std::shared_ptr<NSOperation>()> make;
    };
    const std::array<Row, 2> rows{{
        {"finished", [] {
             auto operation = std::make_shared<NSOperation>();
             operation->start();
             return operation;
         }},
        {"waiting for a dependency", [] {
             auto operation = std::make_shared<NSOperation>();
             // The dependency is never started, so the operation is not ready and start must
             // raise.
             operation->addDependency(std::make_shared<NSOperation>());
             return operation;
         }},
    }};
    for (const auto& row : rows) {
        // Tags any failure inside the loop with the row's name.
        SCOPED_TRACE(row.name);
        auto operation = row.make();
        EXPECT_THROW(operation->start(), NSException);
    }
    auto operation = std::make_shared<NSOperation>();
    // An operation that depends on itself is refused as soon as the dependency is added.
    EXPECT_THROW(operation->addDependency(operation), NSException);
}

TEST(NSOperation, DependencyHoldsReadinessUntilItFinishesAndTheChangeIsAnnounced) {
    auto dependency = std::make_shared<ManualOperation>();
    auto operation = std::make_shared<NSOperation>();
    operation->addDependency(dependency);
    EXPECT_FALSE(operation->isReady());
    std::vector<Value> readiness;
    auto token = operation->addObserver(NSOperationIsReadyKey, NSKeyValueObservingOptionNew,
                                        [&](const KVOChange& change) { readiness.push_back(change.newValue); });
    // Starting the dependency is not enough; only its finish releases readiness.
    dependency->start();
    EXPECT_FALSE(operation->isReady());
    dependency->finish();
    EXPECT_TRUE(operation->isReady());
    // Exactly one announcement, carrying true, and none when the dependency started.
    EXPECT_EQ(readiness, (std::vector<Value>{Value(true)}));
}

TEST(NSOperation, CancellingAnOperationWaitingForADependencyMakesItReady) {
    auto operation = std::make_shared<NSOperation>();
    operation->addDependency(std::make_shared<ManualOperation>());
    int readyChanges = 0;
    auto token = operation->addObserver(NSOperationIsReadyKey, NSKeyValueObservingOptionNone,
                                        [&](const KVOChange&) { ++readyChanges; });
    // The dependency never finishes; cancellation alone makes the operation ready, with a single
    // announcement.
    operation->cancel();
    EXPECT_TRUE(operation->isReady());
    EXPECT_EQ(readyChanges, 1);
}

TEST(NSOperation, ConcurrentOperationFinishedFromAnotherThreadReleasesWaitersAndCompletesOnce) {
    auto operation = std::make_shared<ManualOperation>();
    std::atomic<int> completions{0};
    operation->setCompletionBlock([&] { ++completions; });
    operation->start();
    // finish is called twice on this thread; the second call must not complete the operation
    // again.
    std::thread finisher([&] {
        operation->finish();
        operation->finish();
    });
    // Blocks until the other thread's finish; the join then ensures the thread is done with
    // operation before the test goes on.
    operation->waitUntilFinished();
    finisher.join();
    EXPECT_TRUE(operation->isFinished());
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return completions > 0; }));
    // A second announcement of the same state does not run it again.
    operation->willChangeValueForKey(NSOperationIsFinishedKey);
    operation->didChangeValueForKey(NSOperationIsFinishedKey);
    bool marked = false;
    // A hop to a global queue and back to the main queue gives any completion block scheduled by
    // the repeated announcement time to reach the main thread before completions is read again.
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
        dispatch_async(dispatch_get_main_queue(), [&] { marked = true; });
    });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return marked; }));
    EXPECT_EQ(completions, 1);
}

TEST(NSOperation, StateIsReadableThroughValueForKey) {
    auto operation = std::make_shared<NSOperation>();
    // A fresh operation with no dependencies reads as ready and not finished.
    EXPECT_EQ(operation->valueForKey(NSOperationIsReadyKey), Value(true));
    EXPECT_EQ(operation->valueForKey(NSOperationIsFinishedKey), Value(false));
    operation->start();
    EXPECT_EQ(operation->valueForKey(NSOperationIsFinishedKey), Value(true));
    EXPECT_EQ(operation->valueForKey(NSOperationIsCancelledKey), Value(false));
}
