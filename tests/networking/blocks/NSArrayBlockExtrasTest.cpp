/*
 * Checks the array helpers in NSArrayBlockExtras on small integer arrays built by numbers(),
 * looking at results, element order and how often each block is called. Counting lambdas capture a
 * local counter by reference: a count below the array length shows that a helper stopped early.
 * apply is checked apart from the rest because its block may be called from several threads, so
 * the test collects visits under a mutex. The perform variants are checked for changing the array
 * passed to them in place rather than returning a new one.
 */
#include "networking/blocks/NSArray+BlockExtras.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/foundation/Value.h"

namespace {

// Builds a Value::Array from int literals in the given order, so expected arrays can be written
// inline; an empty list gives an empty array.
Value::Array numbers(std::initializer_list<int> items) {
    Value::Array array;
    for (int item : items) array.push_back(item);
    return array;
}

}  // namespace

// map keeps the receiver's length. The block returns a null Value for 2, and that slot stays as a
// null element instead of being dropped, so {1,2,3} becomes {10, null, 30}.
TEST(NSArrayBlockExtras, MapKeepsAPlaceForEveryNullResult) {
    const Value::Array array = numbers({1, 2, 3});
    const auto mapped = NSArrayBlockExtras::map(
        array, [](const Value& v) { return v.intValue() == 2 ? Value() : Value(v.intValue() * 10); });
    // ASSERT ends the test on a size mismatch, which keeps the indexing below in range.
    ASSERT_EQ(mapped.size(), 3u);
    EXPECT_EQ(mapped[0], Value(10));
    EXPECT_TRUE(mapped[1].isNull());
    EXPECT_EQ(mapped[2], Value(30));
}

TEST(NSArrayBlockExtras, MatchReturnsTheLowestPassingIndexAndStopsThere) {
    const Value::Array array = numbers({1, 4, 6, 8});
    int calls = 0;
    // match walks from index 0. 1 fails and 4 passes, so the result is 4 and calls is 2; 6 and 8
    // are never passed to the block.
    const auto found = NSArrayBlockExtras::match(array, [&](const Value& v) {
        ++calls;
        return v.intValue() % 2 == 0;
    });
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, Value(4));
    EXPECT_EQ(calls, 2);
    // With no passing element, match returns an empty optional rather than a null Value.
    EXPECT_FALSE(NSArrayBlockExtras::match(array, [](const Value& v) { return v.intValue() > 100; }).has_value());
}

TEST(NSArrayBlockExtras, SelectAndRejectSplitInTheReceiversOrder) {
    const Value::Array array = numbers({5, 2, 7, 4});
    auto isEven = [](const Value& v) { return v.intValue() % 2 == 0; };
    // select keeps passing elements and reject keeps failing ones, both in the receiver's order:
    // {5,2,7,4} splits into {2,4} and {5,7}.
    EXPECT_EQ(NSArrayBlockExtras::select(array, isEven), numbers({2, 4}));
    EXPECT_EQ(NSArrayBlockExtras::reject(array, isEven), numbers({5, 7}));
    EXPECT_TRUE(NSArrayBlockExtras::select(array, [](const Value&) { return false; }).empty());
}

TEST(NSArrayBlockExtras, TestsOnEmptyAndShortArrays) {
    struct Row {
        const char* name;
        bool actual;
        bool expected;
    };
    const Value::Array empty;
    const Value::Array three = numbers({1, 2, 3});
    auto yes = [](const Value&) { return true; };
    auto sameNumber = [](const Value& a, const Value& b) { return a == b; };
    // Every call is evaluated while the table is built; each row pairs the result with its
    // expected value. On empty input any is false and none and all are true. corresponds follows
    // the receiver's length: a shorter other fails, extra elements in a longer other are ignored,
    // and an empty receiver gives false.
    const std::array<Row, 8> rows{{
        {"any on empty", NSArrayBlockExtras::any(empty, yes), false},
        {"none on empty", NSArrayBlockExtras::none(empty, yes), true},
        {"all on empty", NSArrayBlockExtras::all(empty, yes), true},
        {"corresponds with empty receiver", NSArrayBlockExtras::corresponds(empty, three, sameNumber), false},
        {"corresponds with equal arrays", NSArrayBlockExtras::corresponds(three, three, sameNumber), true},
        {"corresponds with shorter other", NSArrayBlockExtras::corresponds(three, numbers({1, 2}), sameNumber), false},
        {"corresponds ignores extra elements of other",
         NSArrayBlockExtras::corresponds(numbers({1, 2}), three, sameNumber), true},
        {"all with one failing", NSArrayBlockExtras::all(three, [](const Value& v) { return v.intValue() != 2; }),
         false},
    }};
    for (const auto& row : rows) {
        // SCOPED_TRACE attaches the row name to any failure inside the loop body.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual, row.expected);
    }
}

TEST(NSArrayBlockExtras, AllAndCorrespondsStopAtTheFirstFailure) {
    const Value::Array array = numbers({1, 2, 3, 4});
    int calls = 0;
    // all stops at the first false: 1 passes and 2 fails, so only 2 of the 4 elements are tested.
    EXPECT_FALSE(NSArrayBlockExtras::all(array, [&](const Value& v) {
        ++calls;
        return v.intValue() < 2;
    }));
    EXPECT_EQ(calls, 2);

    // Reset so the corresponds count is independent of the all count.
    calls = 0;
    // corresponds compares pairs index by index and stops at index 1, where 2 differs from 9,
    // giving 2 calls.
    EXPECT_FALSE(NSArrayBlockExtras::corresponds(array, numbers({1, 9, 3, 4}), [&](const Value& a, const Value& b) {
        ++calls;
        return a == b;
    }));
    EXPECT_EQ(calls, 2);
}

TEST(NSArrayBlockExtras, ReduceFoldsInIndexOrderAndKeepsTheInitialValueWhenEmpty) {
    const std::vector<std::string> words{"a", "b", "c"};
    // reduce folds left from the initial value: ">" then "a", "b", "c" gives ">abc". It also
    // accepts a std::vector<std::string>, not only Value::Array.
    EXPECT_EQ(NSArrayBlockExtras::reduce(words, std::string(">"),
                                         [](std::string running, const std::string& w) { return running + w; }),
              ">abc");
    // With no elements the block never runs and the initial value is returned as is.
    EXPECT_EQ(NSArrayBlockExtras::reduce(std::vector<std::string>{}, std::string("start"),
                                         [](std::string running, const std::string& w) { return running + w; }),
              "start");
}

TEST(NSArrayBlockExtras, EachVisitsInIndexOrder) {
    std::string seen;
    // Concatenation shows the visiting order: "xyz" only if index 0 comes first and 2 last.
    NSArrayBlockExtras::each(std::vector<std::string>{"x", "y", "z"}, [&](const std::string& s) { seen += s; });
    EXPECT_EQ(seen, "xyz");
}

TEST(NSArrayBlockExtras, ApplyVisitsEveryElementExactlyOnce) {
    std::vector<int> array(1000);
    for (int i = 0; i < 1000; ++i) array[i] = i;
    std::mutex lock;
    std::multiset<int> seen;
    // The lock keeps concurrent inserts from racing. A multiset keeps duplicates, so a count of
    // exactly 1 for every value shows no element was skipped or visited twice.
    NSArrayBlockExtras::apply(array, [&](int v) {
        std::lock_guard guard(lock);
        seen.insert(v);
    });
    ASSERT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(seen.count(i), 1u) << i;
}

TEST(NSArrayBlockExtras, ApplyHandsABlocksExceptionToTheCaller) {
    std::vector<int> array(200, 1);
    // A single bad element at index 137 of 200 makes its block throw; apply must pass that
    // exception on to its caller.
    array[137] = -1;
    EXPECT_THROW(NSArrayBlockExtras::apply(array,
                                           [](int v) {
                                               if (v < 0) throw std::runtime_error("bad element");
                                           }),
                 std::runtime_error);
    // On an empty array the block is never called, so its throw never happens.
    EXPECT_NO_THROW(
        NSArrayBlockExtras::apply(std::vector<int>{}, [](int) { throw std::runtime_error("never called"); }));
}

TEST(NSArrayBlockExtras, PerformSelectAndRejectChangeTheArrayInPlace) {
    Value::Array array = numbers({1, 2, 3, 4, 5});
    // performSelect keeps the odd values, leaving {1,3,5}; performReject then works on that result
    // and drops 3, leaving {1,5}.
    NSArrayBlockExtras::performSelect(array, [](const Value& v) { return v.intValue() % 2 == 1; });
    EXPECT_EQ(array, numbers({1, 3, 5}));
    NSArrayBlockExtras::performReject(array, [](const Value& v) { return v.intValue() == 3; });
    EXPECT_EQ(array, numbers({1, 5}));
}

TEST(NSArrayBlockExtras, PerformMapKeepsEqualElementsAndReplacesTheRest) {
    auto first = std::make_shared<std::string>("same");
    auto second = std::make_shared<std::string>("old");
    std::vector<std::shared_ptr<std::string>> array{first, second};
    auto replacement = std::make_shared<std::string>("new");
    // performMap writes results back into the same vector. Comparing shared_ptr values checks
    // identity: the element returned unchanged is still first, and only "old" is replaced by the
    // replacement pointer.
    NSArrayBlockExtras::performMap(
        array, [&](const std::shared_ptr<std::string>& s) { return *s == "old" ? replacement : s; });
    EXPECT_EQ(array[0], first);
    EXPECT_EQ(array[1], replacement);

    Value::Array values = numbers({1, 2});
    // An identity block leaves a Value array equal to what it was.
    NSArrayBlockExtras::performMap(values, [](const Value& v) { return v; });
    EXPECT_EQ(values, numbers({1, 2}));
}
