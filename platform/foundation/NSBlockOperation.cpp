/*
 * Builds an operation from blocks held in a mutex-guarded vector. addExecutionBlock ignores empty
 * functions and raises once the operation is executing or finished. main runs a copy of the list
 * taken under the lock, so blocks run without the mutex held, and each goes through
 * CallCatchingExceptions so that a throwing block does not stop the rest.
 */
#include "platform/foundation/NSBlockOperation.h"

#include "platform/foundation/CallbackExceptions.h"
#include "platform/foundation/NSException.h"

std::shared_ptr<NSBlockOperation> NSBlockOperation::blockOperationWithBlock(std::function<void()> block) {
    auto operation = std::make_shared<NSBlockOperation>();
    operation->addExecutionBlock(std::move(block));
    return operation;
}

void NSBlockOperation::addExecutionBlock(std::function<void()> block) {
    if (!block) return;
    if (isExecuting() || isFinished())
        NSException::raise(NSInvalidArgumentException, "blocks cannot be added to a started operation");
    std::lock_guard lock(blocksMutex_);
    blocks_.push_back(std::move(block));
}

std::vector<std::function<void()>> NSBlockOperation::executionBlocks() const {
    std::lock_guard lock(blocksMutex_);
    return blocks_;
}

void NSBlockOperation::main() {
    for (const auto& block : executionBlocks()) CallCatchingExceptions("a block operation's block", block);
}
