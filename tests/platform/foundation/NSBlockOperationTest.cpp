/*
 * Checks that an NSBlockOperation runs its first block and then each added execution block in
 * order on start(), and raises NSException when a block is added after it has started.
 */
#include "platform/foundation/NSBlockOperation.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/NSException.h"

TEST(NSBlockOperation, RunsItsBlocksInOrderAndRefusesBlocksOnceStarted) {
    std::vector<int> order;
    auto operation = NSBlockOperation::blockOperationWithBlock([&] { order.push_back(1); });
    operation->addExecutionBlock([&] { order.push_back(2); });
    EXPECT_EQ(operation->executionBlocks().size(), 2u);
    operation->start();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_THROW(operation->addExecutionBlock([] {}), NSException);
}
