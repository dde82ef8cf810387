/*
 * Checks that a transaction keeps its items keyed by product code. Adding an item whose code
 * already exists replaces the earlier one, and an item with an empty name or code is refused with
 * a log line and never added.
 */
#include "analytics/MTTransaction.h"

#include <gtest/gtest.h>

#include "tests/analytics/LogCapture.h"

TEST(MTTransaction, ItemsAreKeptByCodeAndInvalidOnesNeverMade) {
    LogCapture log;
    MTTransaction transaction("T1", "shop");
    EXPECT_EQ(transaction.revenueMicros(), 0);
    transaction.addItemWithCode("A", "first", std::nullopt, 1, 1);
    transaction.addItemWithCode("B", "other", std::string("fruit"), 2, 1);
    transaction.addItemWithCode("A", "second", std::nullopt, 3, 1);
    transaction.addItemWithCode("C", "", std::nullopt, 4, 1);
    EXPECT_TRUE(log.contains("ERROR: Cannot create a transaction item with nil or empty productName."));
    EXPECT_FALSE(MTTransactionItem::itemWithCode("", "x", std::nullopt, 0, 0));
    EXPECT_TRUE(log.contains("ERROR: Cannot create a transaction item with nil or empty productCode."));
    // Only A and B remain: the A item now has the later name, B keeps its category, and the
    // refused C is absent.
    ASSERT_EQ(transaction.items().size(), 2u);
    EXPECT_EQ(transaction.items()[0]->productName(), "second");
    EXPECT_EQ(transaction.items()[1]->productCategory(), "fruit");
}
