// The slot of a shared object that tests and resets replace while other
// threads read it.
#include "platform/foundation/ReplaceableShared.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// Eight threads race on an empty slot; the test expects the maker to run once and every thread to
// get the same pointer, so getOrMake cannot let each racer build and publish its own object.
TEST(ReplaceableShared, RacingFirstReadersShareOneObject) {
    ReplaceableShared<int> slot;
    std::atomic<int> made{0};
    std::vector<std::shared_ptr<int>> seen(8);
    std::vector<std::thread> readers;
    for (auto& result : seen) {
        readers.emplace_back([&] {
            result = slot.getOrMake([&] {
                made.fetch_add(1);
                return std::make_shared<int>(1);
            });
        });
    }
    for (auto& reader : readers) reader.join();
    // made counts maker calls, so 2 would show that a second object was built even if only one
    // ended up stored.
    EXPECT_EQ(made.load(), 1);
    for (const auto& result : seen) EXPECT_EQ(result, seen.front());
}

TEST(ReplaceableShared, AReplacedObjectLivesOnWithItsReadersOnly) {
    ReplaceableShared<int> slot;
    EXPECT_EQ(slot.get(), nullptr);
    slot.replace(std::make_shared<int>(1));
    std::shared_ptr<int> reader = slot.get();
    std::weak_ptr<int> first = reader;

    // The slot drops its own reference here, but the reader's shared_ptr keeps the first object
    // alive; the weak_ptr only observes that lifetime and does not extend it.
    slot.replace(std::make_shared<int>(2));
    EXPECT_EQ(*slot.get(), 2);
    ASSERT_FALSE(first.expired());
    EXPECT_EQ(*reader, 1);
    reader.reset();
    EXPECT_TRUE(first.expired());

    std::weak_ptr<int> second = slot.get();
    // Clearing the slot destroys the object at once, because the weak_ptr taken above holds no
    // ownership.
    slot.replace(nullptr);
    EXPECT_TRUE(second.expired());
    EXPECT_EQ(slot.get(), nullptr);
}

// The retire callback receives the previous object. A reader calling getOrMake while that callback
// is still running must wait until it ends. The slot was set to nullptr, so at the end it holds
// the 2 that the reader made.
TEST(ReplaceableShared, NoReaderGetsTheNextObjectBeforeThePreviousIsRetired) {
    ReplaceableShared<int> slot;
    slot.replace(std::make_shared<int>(1));
    std::atomic<bool> retired{false};
    std::atomic<bool> retiredWhenRead{false};
    std::thread reader;
    int retiredValue = 0;
    slot.replace(nullptr, [&](int& previous) {
        retiredValue = previous;
        // The reader starts inside the callback, so it can only reach the slot while the
        // retirement is still running.
        reader = std::thread([&] {
            slot.getOrMake([] { return std::make_shared<int>(2); });
            retiredWhenRead = retired.load();
        });
        // Gives the reader time to reach the slot while this still retires.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        retired = true;
    });
    // The thread handle is assigned inside the callback, so it can only be joined after replace
    // returns.
    reader.join();
    EXPECT_EQ(retiredValue, 1);
    EXPECT_TRUE(retiredWhenRead.load());
    EXPECT_EQ(*slot.get(), 2);
}

// The callback only runs when a previous object was there to retire.
TEST(ReplaceableShared, NothingIsRetiredWhenTheSlotWasEmpty) {
    ReplaceableShared<int> slot;
    int retirements = 0;
    slot.replace(std::make_shared<int>(3), [&](int&) { ++retirements; });
    EXPECT_EQ(retirements, 0);
    EXPECT_EQ(*slot.get(), 3);
}
