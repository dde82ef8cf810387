/*
 * Tests key-value observing on a small NSObject subclass. Observers register a callback on a key
 * path with options and get back a token, and they hear of changes bracketed by will-change and
 * did-change calls. Counter stores count and items and declares which keys the derived ones depend
 * on, so observers of derived keys are notified through their sources. The tests cover which old
 * and new values each option adds, initial and prior callbacks, insertion changes with their
 * indexes, removal from inside a callback, and ending observation through the token or the
 * object's lifetime. They also cover nested change pairs and invalidation racing a callback on
 * another thread.
 */
#include "platform/foundation/NSKeyValueObserving.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <future>
#include <thread>

namespace {

// An observable counter: "count" is stored, "isPositive" derives from it and
// "summary" derives from "isPositive", so a change of "count" reaches both.
class Counter : public NSObject {
public:
    // The store sits between the pair, so observers can get the value from before it and after it.
    void setCount(int count) {
        willChangeValueForKey("count");
        count_ = count;
        didChangeValueForKey("count");
    }
    void append(int item) {
        // The insertion index is the current size, which is the position the new item takes. The
        // same index list goes to both calls.
        std::vector<std::size_t> at{items_.size()};
        willChange(NSKeyValueChangeInsertion, at, "items");
        items_.push_back(item);
        didChange(NSKeyValueChangeInsertion, at, "items");
    }

    // Answers from the current state each time; unknown keys fall through to NSObject. items is
    // copied into a new Value array on every call.
    Value valueForKey(const std::string& key) const override {
        if (key == "count") return count_;
        if (key == "isPositive") return count_ > 0;
        if (key == "summary") return count_ > 0 ? "some" : "none";
        if (key == "items") {
            Value::Array all(items_.begin(), items_.end());
            return Value(std::move(all));
        }
        return NSObject::valueForKey(key);
    }
    // Each dependency is declared only one level deep; summary reaches count only through
    // isPositive.
    std::vector<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key) const override {
        if (key == "isPositive") return {"count"};
        if (key == "summary") return {"isPositive"};
        return NSObject::keyPathsForValuesAffectingValueForKey(key);
    }

private:
    int count_ = 0;
    std::vector<int> items_;
};

}  // namespace

TEST(NSKeyValueObserving, ObserverSeesOldAndNewValuesItAskedFor) {
    struct Row {
        const char* name;
        NSKeyValueObservingOptions options;
        Value expectedOld, expectedNew;
    };
    // Count goes from 1 to 5, so an observer that asked for the old value gets 1 and one that
    // asked for the new value gets 5. A side that was not asked for stays a null Value().
    const std::array<Row, 4> rows{{
        {"no values", NSKeyValueObservingOptionNone, Value(), Value()},
        {"new only", NSKeyValueObservingOptionNew, Value(), Value(5)},
        {"old only", NSKeyValueObservingOptionOld, Value(1), Value()},
        {"old and new", NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew, Value(1), Value(5)},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto counter = std::make_shared<Counter>();
        counter->setCount(1);
        std::vector<KVOChange> seen;
        // The token has to stay alive for the observation to last, so it is held to the end of
        // each loop pass.
        auto token = counter->addObserver("count", row.options, [&](const KVOChange& change) { seen.push_back(change); });
        counter->setCount(5);
        ASSERT_EQ(seen.size(), 1u);
        // object is compared against the raw pointer of the observed counter.
        EXPECT_EQ(seen[0].object, counter.get());
        EXPECT_EQ(seen[0].keyPath, "count");
        EXPECT_EQ(seen[0].kind, NSKeyValueChangeSetting);
        EXPECT_FALSE(seen[0].isPrior);
        EXPECT_EQ(seen[0].oldValue, row.expectedOld);
        EXPECT_EQ(seen[0].newValue, row.expectedNew);
    }
}

TEST(NSKeyValueObserving, InitialAndPriorOptionsAddCallbacksAtRegistrationAndBeforeTheChange) {
    auto counter = std::make_shared<Counter>();
    counter->setCount(2);
    std::vector<KVOChange> seen;
    // Initial fires once during addObserver, with the current value 2 as the new value. Prior adds
    // a call before the change that carries only the old value, so setCount(3) brings two more
    // calls and the total reaches three.
    auto token = counter->addObserver(
        "count",
        NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionPrior | NSKeyValueObservingOptionOld |
            NSKeyValueObservingOptionNew,
        [&](const KVOChange& change) { seen.push_back(change); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].newValue, Value(2));

    counter->setCount(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[1].isPrior);
    EXPECT_EQ(seen[1].oldValue, Value(2));
    EXPECT_TRUE(seen[1].newValue.isNull());
    EXPECT_FALSE(seen[2].isPrior);
    EXPECT_EQ(seen[2].oldValue, Value(2));
    EXPECT_EQ(seen[2].newValue, Value(3));
}

TEST(NSKeyValueObserving, ObserversOfDerivedKeysHearChangesOfTheirSourcesTransitively) {
    auto counter = std::make_shared<Counter>();
    std::vector<std::string> heard;
    std::vector<Value> summaries;
    auto positive = counter->addObserver("isPositive", NSKeyValueObservingOptionNew,
                                         [&](const KVOChange& change) { heard.push_back(change.keyPath); });
    auto summary = counter->addObserver("summary", NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew,
                                        [&](const KVOChange& change) {
                                            heard.push_back(change.keyPath);
                                            summaries.push_back(change.oldValue);
                                            summaries.push_back(change.newValue);
                                        });
    // Only count is set, yet summary goes from none to some because count crosses zero. isPositive
    // is heard before summary.
    counter->setCount(4);
    EXPECT_EQ(heard, (std::vector<std::string>{"isPositive", "summary"}));
    EXPECT_EQ(summaries, (std::vector<Value>{Value("none"), Value("some")}));
}

TEST(NSKeyValueObserving, InsertionReportsTheIndexesAndTheInsertedElements) {
    auto counter = std::make_shared<Counter>();
    counter->append(7);
    std::vector<KVOChange> seen;
    auto token = counter->addObserver("items", NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew,
                                      [&](const KVOChange& change) { seen.push_back(change); });
    // The counter already holds 7, so appending 9 reports index 1. The new value is an array of
    // just the inserted elements, and the old value stays null.
    counter->append(9);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, NSKeyValueChangeInsertion);
    EXPECT_EQ(seen[0].indexes, (std::vector<std::size_t>{1}));
    EXPECT_EQ(seen[0].newValue, Value::array({9}));
    EXPECT_TRUE(seen[0].oldValue.isNull());
}

TEST(NSKeyValueObserving, ObserverThatUnregistersInsideItsCallbackCausesNoCrash) {
    auto counter = std::make_shared<Counter>();
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> capturedWatch = captured;
    int calls = 0;
    int laterCalls = 0;
    // The token is declared before registration so the callback can reach it through its
    // by-reference capture.
    KVOToken self;
    self = counter->addObserver("count", NSKeyValueObservingOptionNew,
                                [&, captured](const KVOChange&) {
                                    ++calls;
                                    self.invalidate();
                                    // The block runs on after its own removal with its captures intact.
                                    EXPECT_EQ(*captured, 0);
                                });
    auto later = counter->addObserver("count", NSKeyValueObservingOptionNone, [&](const KVOChange&) { ++laterCalls; });
    // Dropping the outer reference leaves the block as the only owner, so the later expiry check
    // shows that the block itself was freed.
    captured.reset();
    // The first change makes the first observer invalidate itself inside its own callback. The
    // second observer still hears both changes, while the first hears only one.
    counter->setCount(1);
    counter->setCount(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(laterCalls, 2);
    EXPECT_TRUE(capturedWatch.expired()) << "the removed block is released once it has returned";
}

TEST(NSKeyValueObserving, DestroyingTheTokenOrTheObjectEndsTheObservation) {
    auto counter = std::make_shared<Counter>();
    int calls = 0;
    {
        // Leaving this scope destroys the token, so the change to 2 is not heard.
        auto token = counter->addObserver("count", NSKeyValueObservingOptionNone, [&](const KVOChange&) { ++calls; });
        counter->setCount(1);
    }
    counter->setCount(2);
    EXPECT_EQ(calls, 1);

    auto token = counter->addObserver("count", NSKeyValueObservingOptionNone, [&](const KVOChange&) { ++calls; });
    EXPECT_TRUE(token.isValid());
    // Releasing the last owner of the object ends the observation and makes the token invalid
    // without any call to invalidate.
    counter.reset();
    EXPECT_FALSE(token.isValid());
    token.invalidate();  // harmless once the object is gone
}

TEST(NSKeyValueObserving, NestedChangesOfOneKeyPairUpInnermostFirst) {
    auto counter = std::make_shared<Counter>();
    std::vector<std::pair<Value, Value>> seen;
    auto token = counter->addObserver("count", NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew,
                                      [&](const KVOChange& change) {
                                          seen.emplace_back(change.oldValue, change.newValue);
                                      });
    // The outer will-change and the setter's own pair nest on the same key. Both notifications see
    // old 0 and new 1, because both old values were read before the store.
    counter->willChangeValueForKey("count");
    counter->setCount(1);
    counter->didChangeValueForKey("count");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(Value(0), Value(1)));
    EXPECT_EQ(seen[1], std::make_pair(Value(0), Value(1)));
}

TEST(NSKeyValueObserving, InvalidatingFromAnotherThreadWaitsForTheRunningCallback) {
    auto counter = std::make_shared<Counter>();
    std::promise<void> entered;
    std::promise<void> release;
    auto releaseFuture = release.get_future().share();
    std::atomic<bool> callbackDone{false};
    // The callback signals that it has been entered and then blocks until release, which holds the
    // announcer thread inside it.
    auto token = counter->addObserver("count", NSKeyValueObservingOptionNone, [&](const KVOChange&) {
        entered.set_value();
        releaseFuture.wait();
        callbackDone = true;
    });
    std::thread announcer([&] { counter->setCount(1); });
    entered.get_future().wait();
    // This invalidate runs while the callback is blocked, and callbackDone must be true by the
    // time it returns.
    std::thread remover([&] {
        token.invalidate();
        EXPECT_TRUE(callbackDone) << "invalidate returned while the callback was still running";
    });
    release.set_value();
    remover.join();
    announcer.join();
}
