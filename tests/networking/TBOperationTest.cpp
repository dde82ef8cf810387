/*
 * Checks how an operation delivers its start, will-finish, finish and failure reports, both to a
 * weakly held delegate and to its set blocks, and on which thread. Journal stamps each report with
 * the thread it ran on. operationReportingTo wires all four blocks to one journal.
 * ScriptedOperation exposes the protected report calls, so tests can drive them directly or from
 * its main(). Reports made off the main thread are expected to be queued to it, except
 * will-finish, which runs on the calling thread.
 */
#include "networking/foundation/TBOperation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSThread.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Writes down every report with the thread it arrived on.
class Journal {
public:
    // Locked because reports arrive from workers while the main thread reads.
    void add(const std::string& entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry + (NSThread::isMainThread() ? " (main)" : " (worker)"));
    }
    // Returns a copy taken under the lock, so callers can inspect it while more reports arrive.
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::size_t size() const { return entries().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

class RecordingDelegate : public TBOperationDelegate {
public:
    explicit RecordingDelegate(Journal& journal) : journal(journal) {}
    void toolbeltOperationDidStart(const std::shared_ptr<TBOperation>&) override { journal.add("delegate start"); }
    void toolbeltOperationDidFinish(const std::shared_ptr<TBOperation>&) override { journal.add("delegate finish"); }
    void toolbeltOperationDidFail(const std::shared_ptr<TBOperation>& operation,
                                  const std::shared_ptr<NSError>& error) override {
        // Records whether lastError already equals the reported error at the moment the delegate
        // hears of the failure.
        journal.add(std::string("delegate fail, last error ") + (operation->lastError() == error ? "set" : "unset"));
    }
    void toolbeltOperationWillFinish(const std::shared_ptr<TBOperation>&) override {
        journal.add("delegate will finish");
    }
    Journal& journal;
};

// Overrides only the finish callback, to show that the other callbacks reach this delegate only if
// it answers them.
class FinishOnlyDelegate : public TBOperationDelegate {
public:
    explicit FinishOnlyDelegate(Journal& journal) : journal(journal) {}
    void toolbeltOperationDidFinish(const std::shared_ptr<TBOperation>&) override { journal.add("delegate finish"); }
    Journal& journal;
};

// An operation whose work is to run a script of reports.
class ScriptedOperation final : public TBOperation {
public:
    std::function<void(ScriptedOperation&)> script;

    // Runs the script, if one is set, on whatever thread the operation runs on.
    void main() override {
        if (script) script(*this);
    }
    using TBOperation::didFailWithError;
    using TBOperation::didFinish;
    using TBOperation::didStart;
    using TBOperation::willFinish;
};

std::shared_ptr<ScriptedOperation> operationReportingTo(Journal& journal) {
    auto operation = std::make_shared<ScriptedOperation>();
    // The blocks capture the journal by reference, so it must outlive every report, including
    // those still queued to the main thread.
    operation->setDidStartBlock([&journal](auto&) { journal.add("block start"); });
    operation->setDidFinishBlock([&journal](auto&) { journal.add("block finish"); });
    operation->setDidFailWithErrorBlock([&journal](auto& op, auto& error) {
        journal.add(std::string("block fail, last error ") + (op->lastError() == error ? "set" : "unset"));
    });
    operation->setWillFinishBlock([&journal](auto&) { journal.add("block will finish"); });
    return operation;
}

}  // namespace

TEST(TBOperation, ReportsOnTheMainThreadRunBeforeReturning) {
    Journal journal;
    auto delegate = std::make_shared<RecordingDelegate>(journal);
    auto operation = operationReportingTo(journal);
    operation->setDelegate(delegate);
    operation->didStart();
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"delegate start (main)", "block start (main)"}));
}

TEST(TBOperation, ReportsFromAWorkerAreQueuedToTheMainThread) {
    Journal journal;
    auto delegate = std::make_shared<RecordingDelegate>(journal);
    auto operation = operationReportingTo(journal);
    operation->setDelegate(delegate);
    // Starts at a value no run here produces, so the check fails if the worker never records its
    // count.
    std::size_t seenByWorker = 99;
    // The main thread is blocked in join, so nothing can have run before the
    // worker's calls return: they must not wait for it.
    std::thread worker([&] {
        operation->didStart();
        operation->willFinish();
        operation->didFinish();
        seenByWorker = journal.size();
    });
    worker.join();
    // When the worker looks, only the two will-finish entries exist, because they ran on the
    // worker; start and finish are still queued.
    EXPECT_EQ(seenByWorker, 2u);
    // Spins the main run loop until the four queued reports have run.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return journal.size() == 6; }));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{
                                     "delegate will finish (worker)",
                                     "block will finish (worker)",
                                     "delegate start (main)",
                                     "block start (main)",
                                     "delegate finish (main)",
                                     "block finish (main)",
                                 }));
}

TEST(TBOperation, FailureIsRecordedBeforeAnyoneHearsOfIt) {
    Journal journal;
    auto delegate = std::make_shared<RecordingDelegate>(journal);
    auto operation = operationReportingTo(journal);
    operation->setDelegate(delegate);
    auto error = NSError::errorWithDomain("test", 7);
    // Failing from a worker must set lastError before the call returns, and before either listener
    // hears of it on the main thread.
    std::thread([&] { operation->didFailWithError(error); }).join();
    EXPECT_EQ(operation->lastError(), error);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return journal.size() == 2; }));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"delegate fail, last error set (main)",
                                                           "block fail, last error set (main)"}));
}

TEST(TBOperation, DelegateHearsOnlyWhatItAnswersWhileBlocksStillRun) {
    Journal journal;
    auto delegate = std::make_shared<FinishOnlyDelegate>(journal);
    auto operation = operationReportingTo(journal);
    operation->setDelegate(delegate);
    operation->didStart();
    operation->willFinish();
    operation->didFinish();
    // Blocks report all three events. The delegate, which answers only finish, appears once, ahead
    // of the finish block.
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"block start (main)", "block will finish (main)",
                                                           "delegate finish (main)", "block finish (main)"}));
}

TEST(TBOperation, DelegateIsHeldWeakly) {
    Journal journal;
    auto operation = operationReportingTo(journal);
    auto delegate = std::make_shared<RecordingDelegate>(journal);
    operation->setDelegate(delegate);
    // Dropping the test's only strong reference must leave the operation's delegate null, so later
    // reports reach the block alone.
    delegate.reset();
    EXPECT_EQ(operation->delegate(), nullptr);
    operation->didStart();
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"block start (main)"}));
}

TEST(TBOperation, ReportsOfAQueuedOperationReachTheMainThreadAfterItIsGone) {
    Journal journal;
    auto queue = std::make_shared<NSOperationQueue>();
    {
        // Once this scope ends, only the queue holds the operation, yet its queued reports are
        // still expected to arrive.
        auto operation = operationReportingTo(journal);
        operation->script = [](ScriptedOperation& self) {
            self.didStart();
            self.willFinish();
            self.didFinish();
        };
        queue->addOperation(operation);
    }
    // Three entries, not six: no delegate is set, so only the blocks report.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return journal.size() == 3; }));
    // The main thread runs alongside the worker, so only each thread's own order is fixed.
    auto entries = journal.entries();
    std::erase(entries, "block will finish (worker)");
    EXPECT_EQ(entries, (std::vector<std::string>{"block start (main)", "block finish (main)"}));
}

TEST(TBOperation, ReportingWithoutSharedOwnershipRaises) {
    // Built on the stack rather than owned by a shared_ptr; reporting is expected to raise
    // NSException in that case.
    ScriptedOperation operation;
    EXPECT_THROW(operation.didStart(), NSException);
}
