#pragma once
// SNTask: a promise that completes once, with a result, an error, an
// exception or as cancelled, and runs the continuations attached to it on
// dispatch queues. SNTaskCompletionSource is the producer's handle.
//
// Guarantees:
// 1. The first completion wins; later try* calls answer false and the set*
//    calls raise NSInternalInconsistencyException.
// 2. Continuations always run asynchronously on their queue (the global
//    default-priority queue when none is given), never inside the call that
//    completed the task or attached them; they are submitted in the order
//    they were attached. A continuation attached to a completed task is
//    submitted at once.
// 3. A continuation's outcome completes the task that attaching returned: an
//    exception it throws becomes that task's exception, a task it returns is
//    followed, anything else is the result.
// 4. waitUntilFinished blocks the calling thread until completion; it warns
//    when called on the main thread.
// Every member is safe from any thread; each task guards itself with its own lock.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class SNTask;
using SNTaskPtr = std::shared_ptr<SNTask>;

// What a continuation produces: a value, or a task to follow.
struct SNTaskContinuationResult {
    SNTaskContinuationResult() = default;
    SNTaskContinuationResult(Value value) : value(std::move(value)) {}
    SNTaskContinuationResult(SNTaskPtr task) : task(std::move(task)) {}
    Value value;
    SNTaskPtr task;
};

class SNTask final : public NSObject {
    struct Passkey {};

public:
    using Continuation = std::function<SNTaskContinuationResult(const SNTaskPtr& task)>;

    explicit SNTask(Passkey) {}
    static SNTaskPtr create();

    static SNTaskPtr taskWithResult(Value result);
    static SNTaskPtr taskWithError(std::shared_ptr<NSError> error);
    static SNTaskPtr taskWithException(std::exception_ptr exception);
    static SNTaskPtr cancelledTask();
    // Completes with a null result when the default global queue runs a block
    // scheduled for `when` (a dispatch time, not a count of seconds).
    static SNTaskPtr taskWithDelay(dispatch_time_t when);
    // Completes with a null result once every task has completed, whatever their outcomes.
    static SNTaskPtr taskDependentOnTasks(const std::vector<SNTaskPtr>& tasks);

    Value result() const;
    std::shared_ptr<NSError> error() const;
    std::exception_ptr exception() const;
    bool isCancelled() const;
    bool isCompleted() const;

    bool trySetResult(Value result);
    bool trySetError(std::shared_ptr<NSError> error);
    bool trySetException(std::exception_ptr exception);
    bool trySetCancelled();
    void setResult(Value result);
    void setError(std::shared_ptr<NSError> error);
    void setException(std::exception_ptr exception);
    void cancel();

    SNTaskPtr dependentTaskWithBlock(Continuation block, dispatch_queue_t queue = nullptr);
    // The block runs only when this task succeeded; a failure or cancellation passes on unchanged.
    SNTaskPtr completionTaskWithBlock(Continuation block) { return completionTaskWithQueue(nullptr, std::move(block)); }
    SNTaskPtr completionTaskWithQueue(dispatch_queue_t queue, Continuation block);

    void waitUntilFinished();
    // Waits; rethrows a stored exception; stores an error through `error`; the
    // result only when the task succeeded.
    Value waitForResult(std::shared_ptr<NSError>* error = nullptr);

private:
    template <typename Store>
    bool tryComplete(Store store);

    mutable std::recursive_mutex lock_;
    std::mutex conditionMutex_;
    std::condition_variable condition_;
    Value result_;
    std::shared_ptr<NSError> error_;
    std::exception_ptr exception_;
    bool cancelled_ = false;
    bool completed_ = false;
    // Read by waiters under the condition's lock, where taking the task's lock would invert the order.
    std::atomic<bool> completedForWaiters_{false};
    std::vector<std::function<void()>> callbacks_;
};

class SNTaskCompletionSource final : public NSObject {
public:
    SNTaskCompletionSource() : task_(SNTask::create()) {}
    static std::shared_ptr<SNTaskCompletionSource> taskCompletionSource() {
        return std::make_shared<SNTaskCompletionSource>();
    }

    const SNTaskPtr& task() const { return task_; }
    void setResult(Value result) { task_->setResult(std::move(result)); }
    void setError(std::shared_ptr<NSError> error) { task_->setError(std::move(error)); }
    void setException(std::exception_ptr exception) { task_->setException(std::move(exception)); }
    void cancel() { task_->cancel(); }
    bool trySetResult(Value result) { return task_->trySetResult(std::move(result)); }
    bool trySetError(std::shared_ptr<NSError> error) { return task_->trySetError(std::move(error)); }
    bool trySetException(std::exception_ptr exception) { return task_->trySetException(std::move(exception)); }
    bool trySetCancelled() { return task_->trySetCancelled(); }

private:
    SNTaskPtr task_;
};
