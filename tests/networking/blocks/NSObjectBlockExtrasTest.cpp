/*
 * Checks delayed blocks, block timers and associated objects. Time passes only through
 * VirtualClock::advance, and spinMainRunLoopUntil turns the main run loop until its condition
 * holds; the tests assert on its result. A zero-delay marker block works as a barrier: once it has
 * run, earlier due work has had its turn, so a count that did not change shows that something did
 * not fire.
 */
#include "networking/blocks/NSObject+BlockExtras.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "networking/blocks/NSObject+BXAssociatedObjects.h"
#include "networking/blocks/NSTimer+BlockExtras.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/VirtualClock.h"

namespace {

// Minimal NSObject subclass, used as a receiver and as an associated value.
class Item final : public NSObject {};

// Only the address is used, as a distinct association key.
char kKey;

}  // namespace

TEST(NSObjectBlockExtras, DelayedBlocksRunLaterOnTheMainQueueAndCancel) {
    VirtualClock clock;
    int now = 0, later = 0, cancelled = 0;
    NSObjectBlockExtras::performBlock([&] { ++now; }, 0);
    EXPECT_EQ(now, 0);  // never inside the call that scheduled it
    // Both blocks wait 0.5 of virtual time; cancelling one by its token before that point keeps it
    // from ever running.
    auto laterToken = NSObjectBlockExtras::performBlock([&] { ++later; }, 0.5);
    auto cancelledToken = NSObjectBlockExtras::performBlock([&] { ++cancelled; }, 0.5);
    NSObjectBlockExtras::cancelBlock(cancelledToken);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return now == 1; }));
    EXPECT_EQ(later, 0);

    // Only after the clock passes the delay do the 0.5 blocks become due.
    clock.advance(0.5);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return later == 1; }));
    // Give the cancelled one the same turns to show that it stays silent.
    bool marker = false;
    NSObjectBlockExtras::performBlock([&] { marker = true; }, 0);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return marker; }));
    EXPECT_EQ(cancelled, 0);

    NSObjectBlockExtras::cancelBlock(laterToken);  // after it ran: no effect
    EXPECT_EQ(later, 1);
}

TEST(NSObjectBlockExtras, TheReceiverLivesUntilItsCallAndOddDelaysCountAsNone) {
    VirtualClock clock;
    auto item = std::make_shared<Item>();
    std::weak_ptr<Item> weak = item;
    NSObject* seen = nullptr;
    // performBlock with a receiver holds it. After the caller's pointer is reset, weak has not
    // expired until the block has run, and afterwards it is released.
    NSObjectBlockExtras::performBlock(item, [&](NSObject& receiver) { seen = &receiver; }, 2);
    item.reset();
    EXPECT_FALSE(weak.expired());
    clock.advance(2);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return seen != nullptr; }));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return weak.expired(); }));

    int odd = 0;
    // Negative and NaN delays are treated like 0: both blocks run without the clock moving.
    NSObjectBlockExtras::performBlock([&] { ++odd; }, -3);
    NSObjectBlockExtras::performBlock([&] { ++odd; }, std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return odd == 2; }));
}

TEST(NSTimerBlockExtras, ARepeatingBlockTimerFiresEachIntervalUntilInvalidated) {
    VirtualClock clock;
    int fires = 0;
    std::shared_ptr<NSTimer> seen;
    auto timer = NSTimerBlockExtras::scheduledTimerWithTimeInterval(
        1.0,
        [&](const std::shared_ptr<NSTimer>& firing) {
            ++fires;
            seen = firing;
        },
        true);
    // Each advance of 1.0 covers one interval, so the fire count rises 1, 2, 3.
    for (int expected = 1; expected <= 3; ++expected) {
        clock.advance(1.0);
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return fires == expected; }));
    }
    // The block receives the timer object itself.
    EXPECT_EQ(seen, timer);
    timer->invalidate();
    // After invalidate, five more intervals add no fires.
    clock.advance(5.0);
    bool marker = false;
    NSObjectBlockExtras::performBlock([&] { marker = true; }, 0);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return marker; }));
    EXPECT_EQ(fires, 3);

    // timerWithTimeInterval makes a timer without scheduling it, so it never fires and stays
    // valid.
    auto unscheduled = NSTimerBlockExtras::timerWithTimeInterval(1.0, [&](const auto&) { ++fires; }, false);
    clock.advance(2.0);
    marker = false;
    NSObjectBlockExtras::performBlock([&] { marker = true; }, 0);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return marker; }));
    EXPECT_EQ(fires, 3);  // never added to a run loop
    EXPECT_TRUE(unscheduled->isValid());
}

TEST(NSObjectAssociatedObjects, WeakAssociationDoesNotKeepTheValueAlive) {
    auto owner = std::make_shared<Item>();
    auto value = std::make_shared<Item>();
    std::weak_ptr<Item> weak = value;
    // A weak association returns the value while something else holds it, and nullptr once the
    // last strong reference is gone.
    NSObjectAssociatedObjects::weaklyAssociateValue(*owner, value, &kKey);
    EXPECT_EQ(NSObjectAssociatedObjects::associatedValueForKey(*owner, &kKey), value);
    value.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(NSObjectAssociatedObjects::associatedValueForKey(*owner, &kKey), nullptr);

    auto kept = std::make_shared<Item>();
    NSObjectAssociatedObjects::atomicallyAssociateValue(*owner, kept, &kKey);
    // removeAllAssociatedObjects clears the atomic association too.
    NSObjectAssociatedObjects::removeAllAssociatedObjects(*owner);
    EXPECT_EQ(NSObjectAssociatedObjects::associatedValueForKey(*owner, &kKey), nullptr);
}
