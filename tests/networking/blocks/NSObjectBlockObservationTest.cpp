/*
 * Checks block-based key-value observation on Counter. Blocks can be registered in four shapes
 * (object only, object and change, object and key path, object, key path and change), with or
 * without an identifier, and are removed per key path, per identifier or all at once. A change
 * runs the blocks registered for its key in registration order. The last test uses BXObserver
 * directly to show how it behaves when the observed object dies first.
 */
#include "networking/blocks/NSObject+BlockObservation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace {

// An object with two observable integer keys.
class Counter final : public NSObject {
public:
    // Both setters go through set(), which brackets the write with will/did change notifications.
    void setCount(int count) { set("count", count_, count); }
    void setLimit(int limit) { set("limit", limit_, limit); }
    // Exposes the fields as Values so observers can read old and new values; other keys go to
    // NSObject.
    Value valueForKey(const std::string& key) const override {
        if (key == "count") return Value(count_);
        if (key == "limit") return Value(limit_);
        return NSObject::valueForKey(key);
    }

private:
    void set(const std::string& key, int& field, int value) {
        // Announcing the change before the write lets the old value still be read; this is where
        // "old 0" comes from.
        willChangeValueForKey(key);
        field = value;
        didChangeValueForKey(key);
    }
    // Both start at 0, the old value the tests expect.
    int count_ = 0;
    int limit_ = 0;
};

}  // namespace

TEST(NSObjectBlockObservation, FourShapesEachCalledAsDeclared) {
    auto counter = std::make_shared<Counter>();
    std::vector<std::string> log;
    NSObjectBlockObservation::addObserverForKeyPath(*counter, "count", [&](NSObject& object) {
        EXPECT_EQ(&object, counter.get());
        log.push_back("object");
    });
    NSObjectBlockObservation::addObserverForKeyPath(*counter, "count", NSKeyValueObservingOptionNew,
                                                    [&](NSObject&, const KVOChange& change) {
                                                        log.push_back("change " + change.newValue.stringValue());
                                                    });
    // A key-path block receives the path that changed, so one registration covers both keys.
    NSObjectBlockObservation::addObserverForKeyPaths(
        *counter, {"count", "limit"}, [&](NSObject&, const std::string& keyPath) { log.push_back("path " + keyPath); });
    NSObjectBlockObservation::addObserverForKeyPaths(
        *counter, {"count", "limit"}, NSKeyValueObservingOptionOld,
        [&](NSObject&, const std::string& keyPath, const KVOChange& change) {
            log.push_back("path+change " + keyPath + " old " + change.oldValue.stringValue());
        });
    // Without options a change-taking block still gets a change (empty values).
    NSObjectBlockObservation::addObserverForKeyPath(*counter, "limit", NSKeyValueObservingOptionNone,
                                                    [&](NSObject&, const KVOChange& change) {
                                                        log.push_back(change.newValue.isNull() ? "bare change" : "?");
                                                    });

    // Blocks for "count" run in the order they were registered; the "limit"-only block stays
    // silent.
    counter->setCount(5);
    EXPECT_EQ(log, (std::vector<std::string>{"object", "change 5", "path count", "path+change count old 0"}));
    log.clear();
    // Only the three registrations that include "limit" fire.
    counter->setLimit(9);
    EXPECT_EQ(log, (std::vector<std::string>{"path limit", "path+change limit old 0", "bare change"}));
}

TEST(NSObjectBlockObservation, RemovingKeyPathsIdentifiersAndEverything) {
    auto counter = std::make_shared<Counter>();
    int calls = 0;
    // One identifier, "both", covers two key paths.
    NSObjectBlockObservation::addObserverForKeyPaths(*counter, {"count", "limit"}, "both",
                                                     NSKeyValueObservingOptionNone,
                                                     [&](NSObject&, const std::string&, const KVOChange&) { ++calls; });
    // Removing one path of an identifier keeps the other path active.
    NSObjectBlockObservation::removeObserverForKeyPath(*counter, "count", "both");
    counter->setCount(1);
    EXPECT_EQ(calls, 0);
    counter->setLimit(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(NSObjectBlockObservation::observerIdentifiers(*counter), std::vector<std::string>{"both"});
    NSObjectBlockObservation::removeObserverForKeyPath(*counter, "limit", "both");  // the last one ends it
    EXPECT_TRUE(NSObjectBlockObservation::observerIdentifiers(*counter).empty());

    // The same identifier again replaces the earlier registration.
    int first = 0, second = 0;
    NSObjectBlockObservation::addObserverForKeyPath(*counter, "count", "id", NSKeyValueObservingOptionNone,
                                                    [&](NSObject&, const KVOChange&) { ++first; });
    NSObjectBlockObservation::addObserverForKeyPath(*counter, "count", "id", NSKeyValueObservingOptionNone,
                                                    [&](NSObject&, const KVOChange&) { ++second; });
    // Only the replacing block is called.
    counter->setCount(2);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    // Without an identifier, each registration returns a different generated one.
    auto generated = NSObjectBlockObservation::addObserverForKeyPath(*counter, "count", [&](NSObject&) { ++calls; });
    EXPECT_NE(generated, NSObjectBlockObservation::addObserverForKeyPath(*counter, "limit", [](NSObject&) {}));
    NSObjectBlockObservation::removeAllBlockObservers(*counter);
    NSObjectBlockObservation::removeAllBlockObservers(*counter);  // twice is harmless
    const int before = calls;
    // After removeAllBlockObservers, neither the "id" registration nor the generated ones fire.
    counter->setCount(3);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(calls, before);
}

TEST(NSObjectBlockObservation, ABlockMayRemoveItsOwnRegistration) {
    auto counter = std::make_shared<Counter>();
    int calls = 0;
    std::string identifier;
    // identifier is captured by reference and is assigned before any change fires. The block then
    // removes its own registration during the callback, so the second setCount no longer reaches
    // it.
    identifier = NSObjectBlockObservation::addObserverForKeyPath(*counter, "count", [&](NSObject& object) {
        ++calls;
        NSObjectBlockObservation::removeObserversWithIdentifier(object, identifier);
    });
    counter->setCount(1);
    counter->setCount(2);
    EXPECT_EQ(calls, 1);
}

TEST(NSObjectBlockObservation, RegistrationsEndWhenTheObservedObjectDiesFirst) {
    std::weak_ptr<BXObserver> observer;
    int calls = 0;
    {
        auto counter = std::make_shared<Counter>();
        NSObjectBlockObservation::addObserverForKeyPath(*counter, "count", [&](NSObject&) { ++calls; });
        counter->setCount(1);
    }
    // The observed object is gone; nothing of the registration is left to call.
    EXPECT_EQ(calls, 1);

    // An observer held past its object's end stops cleanly, and twice.
    std::shared_ptr<BXObserver> kept;
    {
        auto counter = std::make_shared<Counter>();
        // BXObserver::create builds an observer for the given key paths with an ObjectTask; here
        // its context is 0.
        kept = BXObserver::create(*counter, {"count"}, NSKeyValueObservingOptionNone,
                                  BXObserver::ObjectTask([&](NSObject&) { ++calls; }));
        EXPECT_EQ(kept->context(), 0);
        counter->setCount(1);
        EXPECT_EQ(calls, 2);
    }
    kept->stopObserving();  // after the object's end: touches only the tokens
    EXPECT_FALSE(kept->isObserving());
    // A second stop is accepted as well.
    kept->stopObserving();
    kept.reset();
}
