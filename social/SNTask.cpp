/*
 * Implements SNTask's single completion and continuation chaining. Every completion goes through
 * tryComplete: under the task's recursive lock it stores the outcome, wakes waiters through a
 * separate mutex and condition variable, and submits the queued callbacks. dependentTaskWithBlock
 * wraps a continuation in a callback that dispatches it and completes a fresh completion-source
 * task with its outcome; a returned task is followed by attaching one more continuation to it. The
 * factories and taskDependentOnTasks are built from these same steps.
 */
#include "social/SNTask.h"

#include <atomic>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSThread.h"

namespace {

void logOperationOnMainThread() {
    NSLog("Warning: A long-running SNTask operation is being executed on the main thread. \n Break on "
          "logOperationOnMainThread() to debug.");
}

dispatch_queue_t defaultQueue() { return dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0); }

}  // namespace

// The Passkey makes create the only way to build a task, so every task is owned by a shared_ptr,
// which dependentTaskWithBlock takes a reference from.
SNTaskPtr SNTask::create() { return std::make_shared<SNTask>(Passkey{}); }

SNTaskPtr SNTask::taskWithResult(Value result) {
    auto task = create();
    task->setResult(std::move(result));
    return task;
}

SNTaskPtr SNTask::taskWithError(std::shared_ptr<NSError> error) {
    auto task = create();
    task->setError(std::move(error));
    return task;
}

SNTaskPtr SNTask::taskWithException(std::exception_ptr exception) {
    auto task = create();
    task->setException(std::move(exception));
    return task;
}

SNTaskPtr SNTask::cancelledTask() {
    auto task = create();
    task->cancel();
    return task;
}

SNTaskPtr SNTask::taskWithDelay(dispatch_time_t when) {
    auto task = create();
    // The block holds the task until it fires. trySetResult lets a task cancelled earlier stay
    // cancelled.
    dispatch_after(when, defaultQueue(), [task] { task->trySetResult(Value()); });
    return task;
}

SNTaskPtr SNTask::taskDependentOnTasks(const std::vector<SNTaskPtr>& tasks) {
    auto combined = create();
    // An empty list completes at once with a null result.
    if (tasks.empty()) {
        combined->setResult(Value());
        return combined;
    }
    // fetch_sub returns the value before the decrement, so only the last completion sees 1. With
    // three tasks the calls see 3, 2 and 1, and the third one completes the combined task. Failed
    // and cancelled tasks count too.
    auto remaining = std::make_shared<std::atomic<std::size_t>>(tasks.size());
    for (const auto& task : tasks) {
        task->dependentTaskWithBlock([remaining, combined](const SNTaskPtr&) -> SNTaskContinuationResult {
            if (remaining->fetch_sub(1) == 1) combined->trySetResult(Value());
            return {};
        });
    }
    return combined;
}

Value SNTask::result() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return result_;
}

std::shared_ptr<NSError> SNTask::error() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return error_;
}

std::exception_ptr SNTask::exception() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return exception_;
}

bool SNTask::isCancelled() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return cancelled_;
}

bool SNTask::isCompleted() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return completed_;
}

template <typename Store>
bool SNTask::tryComplete(Store store) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A completed task keeps its first outcome; later attempts only answer false.
    if (completed_) return false;
    completed_ = true;
    store();
    {
        // The waiters' flag is set under the condition's mutex, which pairs with waitUntilFinished
        // taking that mutex before it releases the task lock.
        std::lock_guard<std::mutex> conditionGuard(conditionMutex_);
        completedForWaiters_ = true;
        condition_.notify_all();
    }
    // The callbacks only submit work to queues: no caller code runs under the lock.
    for (auto& callback : callbacks_) callback();
    // Each callback runs once. Continuations attached later see completed_ set and are submitted
    // directly.
    callbacks_.clear();
    return true;
}

bool SNTask::trySetResult(Value result) {
    return tryComplete([&] { result_ = std::move(result); });
}

bool SNTask::trySetError(std::shared_ptr<NSError> error) {
    return tryComplete([&] { error_ = std::move(error); });
}

bool SNTask::trySetException(std::exception_ptr exception) {
    return tryComplete([&] { exception_ = std::move(exception); });
}

bool SNTask::trySetCancelled() {
    return tryComplete([&] { cancelled_ = true; });
}

// The set* methods are strict forms of try* and raise when the task has already completed.
void SNTask::setResult(Value result) {
    if (!trySetResult(std::move(result)))
        NSException::raise(NSInternalInconsistencyException, "Cannot set the result on a completed task.");
}

void SNTask::setError(std::shared_ptr<NSError> error) {
    if (!trySetError(std::move(error)))
        NSException::raise(NSInternalInconsistencyException, "Cannot set the error on a completed task.");
}

void SNTask::setException(std::exception_ptr exception) {
    if (!trySetException(std::move(exception)))
        NSException::raise(NSInternalInconsistencyException, "Cannot set the exception on a completed task.");
}

void SNTask::cancel() {
    if (!trySetCancelled()) NSException::raise(NSInternalInconsistencyException, "Cannot cancel a completed task.");
}

SNTaskPtr SNTask::dependentTaskWithBlock(Continuation block, dispatch_queue_t queue) {
    // A null queue means the global default-priority queue.
    if (!queue) queue = defaultQueue();
    auto source = SNTaskCompletionSource::taskCompletionSource();
    auto self = sharedFromThis<SNTask>();
    // The callback captures self, so this task lives at least until the continuation has run.
    auto callback = [self, source, block = std::move(block), queue] {
        dispatch_async(queue, [self, source, block, queue] {
            SNTaskContinuationResult outcome;
            try {
                outcome = block(self);
            } catch (...) {
                source->trySetException(std::current_exception());
                return;
            }
            // When no task is returned, the value, which is null by default, is the result.
            if (!outcome.task) {
                source->trySetResult(std::move(outcome.value));
                return;
            }
            outcome.task->dependentTaskWithBlock(
                [source](const SNTaskPtr& followed) -> SNTaskContinuationResult {
                    // The followed task's outcome is copied in this order: cancelled, exception,
                    // error, result.
                    if (followed->isCancelled())
                        source->trySetCancelled();
                    else if (auto exception = followed->exception())
                        source->trySetException(exception);
                    else if (auto error = followed->error())
                        source->trySetError(error);
                    else
                        source->trySetResult(followed->result());
                    return {};
                },
                queue);
        });
    };
    // Checking and attaching under the lock keeps a completion from slipping between the two. For
    // a completed task the lock is released first; the callback only dispatches anyway.
    std::unique_lock<std::recursive_mutex> guard(lock_);
    if (completed_) {
        guard.unlock();
        callback();
    } else {
        callbacks_.push_back(std::move(callback));
    }
    return source->task();
}

SNTaskPtr SNTask::completionTaskWithQueue(dispatch_queue_t queue, Continuation block) {
    return dependentTaskWithBlock([queue, block](const SNTaskPtr& task) -> SNTaskContinuationResult {
        // A failed or cancelled task is returned as a task to follow, so its outcome passes
        // unchanged. On success the block is attached on the given queue and its task is followed.
        if (task->error() || task->exception() || task->isCancelled()) return SNTaskContinuationResult(task);
        return SNTaskContinuationResult(task->dependentTaskWithBlock(block, queue));
    });
}

void SNTask::waitUntilFinished() {
    // Only a warning is logged; the call still blocks.
    if (NSThread::isMainThread()) logOperationOnMainThread();
    std::unique_lock<std::recursive_mutex> guard(lock_);
    if (completed_) return;
    // Take the condition's lock before letting go of the task's, so that a
    // completion cannot broadcast between the test and the wait.
    std::unique_lock<std::mutex> conditionGuard(conditionMutex_);
    guard.unlock();
    condition_.wait(conditionGuard, [this] { return completedForWaiters_.load(); });
}

Value SNTask::waitForResult(std::shared_ptr<NSError>* error) {
    waitUntilFinished();
    // Outcomes are checked in order: cancelled gives null, an exception is rethrown, an error is
    // stored and gives null, and otherwise the result is returned.
    if (isCancelled()) return Value();
    if (auto stored = exception()) std::rethrow_exception(stored);
    if (auto stored = this->error()) {
        if (error) *error = stored;
        return Value();
    }
    return result();
}
