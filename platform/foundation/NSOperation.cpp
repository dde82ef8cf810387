/*
 * Runs one unit of work through the ready, executing and finished states, with cancellation,
 * dependencies and a completion block. The flags live under mutex_, and each change is announced
 * by key-value observation outside the lock, so observers may call back into the operation. Each
 * dependency is watched through an observation of its isFinished, which refreshes a cached flag
 * and recomputes readiness. The operation's own isFinished observation, set up in the constructor,
 * wakes waitUntilFinished and runs the completion block.
 */
#include "platform/foundation/NSOperation.h"

#include <algorithm>

#include "platform/foundation/CallbackExceptions.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSException.h"

NSOperation::NSOperation() {
    // The base reacts to every announcement of "isFinished", including a
    // concurrent subclass's own.
    selfFinished_ = addObserver(NSOperationIsFinishedKey, NSKeyValueObservingOptionNone,
                                [this](const KVOChange&) { finishedChanged(); });
}

NSOperation::~NSOperation() {
    // The tokens end their observations (and wait for running callbacks)
    // before the members those callbacks use go away.
    selfFinished_.invalidate();
    // Clearing the dependencies destroys their tokens, ending observations whose callbacks use
    // this object.
    dependencies_.clear();
}

void NSOperation::start() {
    // Starting twice raises, even for a cancelled operation that start already finished.
    if (isExecuting() || isFinished())
        NSException::raise(NSInvalidArgumentException, "operation is already executing or finished");
    if (isCancelled()) {
        // Cancelled before it began: straight to finished, without main().
        willChangeValueForKey(NSOperationIsFinishedKey);
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        didChangeValueForKey(NSOperationIsFinishedKey);
        return;
    }
    // Reached only when not cancelled, so a pending dependency raises here.
    if (!isReady()) NSException::raise(NSInvalidArgumentException, "operation is not ready to start");

    willChangeValueForKey(NSOperationIsExecutingKey);
    {
        std::lock_guard lock(mutex_);
        executing_ = true;
    }
    didChangeValueForKey(NSOperationIsExecutingKey);

    // A failing main() still finishes, so that queues and waiters move on.
    CallCatchingExceptions("an operation's main()", [this] { main(); });

    // executing_ and finished_ change in one locked step. isFinished is announced last, and its
    // observer then runs the completion and wakes waiters.
    willChangeValueForKey(NSOperationIsExecutingKey);
    willChangeValueForKey(NSOperationIsFinishedKey);
    {
        std::lock_guard lock(mutex_);
        executing_ = false;
        finished_ = true;
    }
    didChangeValueForKey(NSOperationIsExecutingKey);
    didChangeValueForKey(NSOperationIsFinishedKey);
}

void NSOperation::cancel() {
    {
        std::lock_guard lock(mutex_);
        // A second cancel announces nothing.
        if (cancelled_) return;
    }
    willChangeValueForKey(NSOperationIsCancelledKey);
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    didChangeValueForKey(NSOperationIsCancelledKey);
    // A cancelled operation no longer waits for its dependencies.
    announceReadinessChange();
}

bool NSOperation::baseReadyLocked() const {
    if (cancelled_) return true;
    // With no dependencies the operation is ready, since all_of on an empty list is true; with A
    // finished and B not, it is not ready.
    return std::all_of(dependencies_.begin(), dependencies_.end(), [](const auto& d) { return d.finished; });
}

bool NSOperation::isReady() const {
    std::lock_guard lock(mutex_);
    return baseReadyLocked();
}

bool NSOperation::isExecuting() const {
    std::lock_guard lock(mutex_);
    return executing_;
}

bool NSOperation::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool NSOperation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void NSOperation::announceReadinessChange() {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        bool ready = baseReadyLocked();
        // Compared with the last announced value, so isReady is announced only when it flips, not
        // on every dependency event.
        changed = ready != announcedReady_;
        announcedReady_ = ready;
    }
    if (!changed) return;
    willChangeValueForKey(NSOperationIsReadyKey);
    didChangeValueForKey(NSOperationIsReadyKey);
}

void NSOperation::addDependency(const std::shared_ptr<NSOperation>& operation) {
    // A null dependency or the operation itself raises; adding one already present does nothing.
    if (!operation || operation.get() == this)
        NSException::raise(NSInvalidArgumentException, "an operation cannot depend on itself or on nothing");
    {
        std::lock_guard lock(mutex_);
        for (const auto& dependency : dependencies_)
            if (dependency.operation == operation) return;
    }
    // Observe first, then read: a finish in between is seen either way.
    const NSOperation* raw = operation.get();
    auto token = operation->addObserver(NSOperationIsFinishedKey, NSKeyValueObservingOptionNone,
                                        [this, raw](const KVOChange&) { dependencyChanged(raw); });
    bool finished = operation->isFinished();
    {
        std::lock_guard lock(mutex_);
        dependencies_.push_back({operation, finished, std::move(token)});
    }
    announceReadinessChange();
}

void NSOperation::removeDependency(const std::shared_ptr<NSOperation>& operation) {
    KVOToken released;  // destroyed after the lock: its callback takes the lock
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(dependencies_.begin(), dependencies_.end(),
                                  [&](const auto& dependency) { return dependency.operation == operation; });
        // Removing an operation that is not a dependency changes nothing and announces nothing.
        if (found == dependencies_.end()) return;
        released = std::move(found->token);
        dependencies_.erase(found);
    }
    released.invalidate();
    announceReadinessChange();
}

std::vector<std::shared_ptr<NSOperation>> NSOperation::dependencies() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<NSOperation>> result;
    for (const auto& dependency : dependencies_) result.push_back(dependency.operation);
    return result;
}

void NSOperation::dependencyChanged(const NSOperation* dependency) {
    // Only the announcing operation's own getter, on its own thread.
    bool finished = dependency->isFinished();
    {
        std::lock_guard lock(mutex_);
        for (auto& entry : dependencies_)
            if (entry.operation.get() == dependency) entry.finished = finished;
    }
    announceReadinessChange();
}

void NSOperation::finishedChanged() {
    // Announcements that leave finished false are ignored.
    if (!isFinished()) return;
    std::function<void()> completion;
    {
        std::lock_guard lock(mutex_);
        // waitUntilFinished waits on this flag, not on finished_, so it returns only after the
        // finish has been announced.
        finishedAnnounced_ = true;
        finishedCondition_.notify_all();
        // completionDone_ makes the block run at most once even if isFinished is announced again.
        // The block is copied here and dispatched to the global queue after the lock is released.
        if (completionDone_) return;
        completionDone_ = true;
        completion = completionBlock_;
    }
    if (completion) dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), std::move(completion));
}

std::function<void()> NSOperation::completionBlock() const {
    std::lock_guard lock(mutex_);
    return completionBlock_;
}

void NSOperation::setCompletionBlock(std::function<void()> block) {
    std::function<void()> released;
    std::lock_guard lock(mutex_);
    // released is declared before the lock, so the old block is destroyed after the mutex is
    // unlocked.
    released = std::move(completionBlock_);
    completionBlock_ = std::move(block);
}

std::string NSOperation::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void NSOperation::setName(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

void NSOperation::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    // The predicate makes this return at once for an operation already announced finished, and it
    // ignores spurious wakeups.
    finishedCondition_.wait(lock, [&] { return finishedAnnounced_; });
}

void NSOperation::enterQueue() {
    std::lock_guard lock(mutex_);
    // An operation can be queued only once, and only before it runs.
    if (queued_) NSException::raise(NSInvalidArgumentException, "operation is already in a queue");
    if (executing_ || finished_)
        NSException::raise(NSInvalidArgumentException, "operation is executing or finished and cannot be queued");
    queued_ = true;
}

Value NSOperation::valueForKey(const std::string& key) const {
    if (key == NSOperationIsReadyKey) return isReady();
    if (key == NSOperationIsExecutingKey) return isExecuting();
    if (key == NSOperationIsFinishedKey) return isFinished();
    if (key == NSOperationIsCancelledKey) return isCancelled();
    if (key == "isConcurrent" || key == "isAsynchronous") return isConcurrent();
    if (key == "name") return name();
    return NSObject::valueForKey(key);
}
