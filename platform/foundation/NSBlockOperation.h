#pragma once
// NSBlockOperation: an operation whose work is one or more blocks.
//
// main() runs the execution blocks one after another, in the order they were
// added, on the thread that started the operation; the operation finishes
// when the last has returned. Blocks can be added until the operation starts
// (afterwards addExecutionBlock raises NSInvalidArgumentException). Safe
// from any thread; an exception escaping a block is reported and the next
// block still runs.

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/NSOperation.h"

class NSBlockOperation : public NSOperation {
public:
    static std::shared_ptr<NSBlockOperation> blockOperationWithBlock(std::function<void()> block);

    void addExecutionBlock(std::function<void()> block);
    std::vector<std::function<void()>> executionBlocks() const;

    void main() override;

private:
    mutable std::mutex blocksMutex_;
    std::vector<std::function<void()>> blocks_;
};
