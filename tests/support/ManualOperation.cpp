/*
 * An operation that only marks itself executing when started and finishes when finish() is called,
 * announcing each state change with will/did notifications around the locked flag update.
 */
#include "tests/support/ManualOperation.h"

void ManualOperation::start() {
    ++startCount;
    // A cancelled operation finishes at once instead of executing, so whoever waits on it sees it
    // finished.
    if (isCancelled()) {
        finish();
        return;
    }
    willChangeValueForKey(NSOperationIsExecutingKey);
    {
        std::lock_guard lock(mutex_);
        executing_ = true;
    }
    didChangeValueForKey(NSOperationIsExecutingKey);
}

void ManualOperation::finish() {
    {
        std::lock_guard lock(mutex_);
        // A second finish() returns here without announcing anything.
        if (finished_) return;
    }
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

bool ManualOperation::isExecuting() const {
    std::lock_guard lock(mutex_);
    return executing_;
}

bool ManualOperation::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}
