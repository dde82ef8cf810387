/*
 * Gives a queue operation a weak delegate and four optional blocks, all behind one mutex, and
 * turns the protected report calls into deliveries. Start, finish and failure are sent to the main
 * thread through onMainThread, while willFinish is delivered directly on the calling thread. Each
 * delivery reads the delegate and the block under the lock and calls them after the lock is
 * released, delegate first.
 */
#include "networking/foundation/TBOperation.h"

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSThread.h"

std::shared_ptr<TBOperationDelegate> TBOperation::delegate() const {
    std::lock_guard lock(mutex_);
    // Locking the weak reference yields a strong one that lasts through a report, or null once the
    // delegate is gone.
    return delegate_.lock();
}

void TBOperation::setDelegate(const std::shared_ptr<TBOperationDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

std::shared_ptr<NSError> TBOperation::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

TBOperation::Block TBOperation::didStartBlock() const {
    std::lock_guard lock(mutex_);
    // Returning a copy lets the block run outside the lock, so a block may call the setters
    // without deadlocking on the mutex.
    return didStartBlock_;
}

void TBOperation::setDidStartBlock(Block block) {
    std::lock_guard lock(mutex_);
    didStartBlock_ = std::move(block);
}

TBOperation::Block TBOperation::didFinishBlock() const {
    std::lock_guard lock(mutex_);
    return didFinishBlock_;
}

void TBOperation::setDidFinishBlock(Block block) {
    std::lock_guard lock(mutex_);
    didFinishBlock_ = std::move(block);
}

TBOperation::ErrorBlock TBOperation::didFailWithErrorBlock() const {
    std::lock_guard lock(mutex_);
    return didFailWithErrorBlock_;
}

void TBOperation::setDidFailWithErrorBlock(ErrorBlock block) {
    std::lock_guard lock(mutex_);
    didFailWithErrorBlock_ = std::move(block);
}

TBOperation::Block TBOperation::willFinishBlock() const {
    std::lock_guard lock(mutex_);
    return willFinishBlock_;
}

void TBOperation::setWillFinishBlock(Block block) {
    std::lock_guard lock(mutex_);
    willFinishBlock_ = std::move(block);
}

void TBOperation::onMainThread(std::function<void(TBOperation&)> report) {
    auto self = sharedFromThis<TBOperation>();
    // Capturing self in the queued lambda keeps the operation alive until the report has run,
    // which is why an operation without a shared owner is refused here.
    if (!self)
        NSException::raise(NSInternalInconsistencyException,
                           "TBOperation reports need an operation owned by a shared_ptr");
    // Waiting only on the main thread itself means running at once there;
    // from a worker the report is queued and the worker carries on.
    NSThread::performOnMainThread([self, report = std::move(report)] { report(*self); },
                                  NSThread::isMainThread());
}

void TBOperation::didStart() {
    onMainThread([](TBOperation& operation) { operation.onMainThreadOperationDidStart(); });
}

void TBOperation::didFinish() {
    onMainThread([](TBOperation& operation) { operation.onMainThreadOperationDidFinish(); });
}

void TBOperation::didFailWithError(const std::shared_ptr<NSError>& error) {
    {
        std::lock_guard lock(mutex_);
        // The error is stored before the report is dispatched, so a delegate or block that reads
        // lastError sees this failure.
        lastError_ = error;
    }
    onMainThread([error](TBOperation& operation) { operation.onMainThreadOperationDidFailWithError(error); });
}

void TBOperation::willFinish() {
    auto self = sharedFromThis<TBOperation>();
    // Runs synchronously on the calling thread, in the same delegate-then-block order as the
    // main-thread reports.
    if (auto delegate = this->delegate()) delegate->toolbeltOperationWillFinish(self);
    if (auto block = willFinishBlock()) block(self);
}

void TBOperation::onMainThreadOperationDidStart() {
    auto self = sharedFromThis<TBOperation>();
    if (auto delegate = this->delegate()) delegate->toolbeltOperationDidStart(self);
    if (auto block = didStartBlock()) block(self);
}

void TBOperation::onMainThreadOperationDidFinish() {
    auto self = sharedFromThis<TBOperation>();
    if (auto delegate = this->delegate()) delegate->toolbeltOperationDidFinish(self);
    if (auto block = didFinishBlock()) block(self);
}

void TBOperation::onMainThreadOperationDidFailWithError(const std::shared_ptr<NSError>& error) {
    auto self = sharedFromThis<TBOperation>();
    if (auto delegate = this->delegate()) delegate->toolbeltOperationDidFail(self, error);
    if (auto block = didFailWithErrorBlock()) block(self, error);
}
