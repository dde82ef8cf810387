/*
 * Keeps block observers of an object in a table that is stored as the object's associated value
 * and keyed by identifier. Every add call goes through add(), which builds the observer, swaps it
 * into the table under the table's mutex and stops any observer it displaced. The removal calls
 * take entries out under the same mutex. Observers are stopped only after the mutex is released,
 * so stopping never runs while the lock is held.
 */
#include "networking/blocks/NSObject+BlockObservation.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

#include "platform/runtime/AssociatedObjects.h"

namespace {

// The registrations of one observed object, kept as its associated value, so
// that they end with it. An emptied table stays: removing it could race with
// a registration made at that moment on another thread.
class BXObserverTable final : public NSObject {
public:
    // Guards observers; it is held only for reads and writes of the map.
    std::mutex mutex;
    // Maps each identifier to its one live observer. Because it is a std::map, identifiers come
    // out in sorted order, not in registration order.
    std::map<std::string, std::shared_ptr<BXObserver>> observers;
};

// Only its address is used, as the association key.
char kObserverTableKey;

std::shared_ptr<BXObserverTable> tableOf(const NSObject& object, bool create) {
    // Lookups that must not create the table return null when none was ever made.
    if (!create)
        return std::static_pointer_cast<BXObserverTable>(objc_getAssociatedObject(object, &kObserverTableKey));
    return std::static_pointer_cast<BXObserverTable>(objc_getOrMakeAssociatedObject(
        object, &kObserverTableKey, [] { return std::make_shared<BXObserverTable>(); }));
}

// Unique within the process and across runs of it.
std::string uniqueIdentifier() {
    static std::atomic<unsigned long long> counter{0};
    static const auto start = std::chrono::system_clock::now().time_since_epoch().count();
    // The identifier joins the process id, the time of first use in hex and a counter that grows
    // with each call, so two calls in one run get different counter parts.
    return fmt::format("{}-{:x}-{}", getpid(), start, counter.fetch_add(1));
}

void add(NSObject& object, std::vector<std::string> keyPaths, const std::string& identifier,
         NSKeyValueObservingOptions options, BXObserver::Task task) {
    // The observer is created before the lock is taken, so its setup never runs under the table's
    // mutex.
    auto observer = BXObserver::create(object, std::move(keyPaths), options, std::move(task));
    auto table = tableOf(object, true);
    std::shared_ptr<BXObserver> replaced;
    {
        std::lock_guard lock(table->mutex);
        auto& slot = table->observers[identifier];
        replaced = std::move(slot);
        slot = std::move(observer);
    }
    // A registration that already held this identifier is stopped after the lock is released.
    if (replaced) replaced->stopObserving();
}

}  // namespace

std::string NSObjectBlockObservation::addObserverForKeyPath(NSObject& object, const std::string& keyPath,
                                                            BXObserver::ObjectTask task) {
    auto identifier = uniqueIdentifier();
    add(object, {keyPath}, identifier, NSKeyValueObservingOptionNone, std::move(task));
    return identifier;
}

std::string NSObjectBlockObservation::addObserverForKeyPaths(NSObject& object,
                                                             const std::vector<std::string>& keyPaths,
                                                             BXObserver::KeyPathTask task) {
    auto identifier = uniqueIdentifier();
    add(object, keyPaths, identifier, NSKeyValueObservingOptionNone, std::move(task));
    return identifier;
}

std::string NSObjectBlockObservation::addObserverForKeyPath(NSObject& object, const std::string& keyPath,
                                                            NSKeyValueObservingOptions options,
                                                            BXObserver::ChangeTask task) {
    auto identifier = uniqueIdentifier();
    add(object, {keyPath}, identifier, options, std::move(task));
    return identifier;
}

std::string NSObjectBlockObservation::addObserverForKeyPaths(NSObject& object,
                                                             const std::vector<std::string>& keyPaths,
                                                             NSKeyValueObservingOptions options,
                                                             BXObserver::KeyPathChangeTask task) {
    auto identifier = uniqueIdentifier();
    add(object, keyPaths, identifier, options, std::move(task));
    return identifier;
}

void NSObjectBlockObservation::addObserverForKeyPath(NSObject& object, const std::string& keyPath,
                                                     const std::string& identifier, NSKeyValueObservingOptions options,
                                                     BXObserver::ChangeTask task) {
    add(object, {keyPath}, identifier, options, std::move(task));
}

void NSObjectBlockObservation::addObserverForKeyPaths(NSObject& object, const std::vector<std::string>& keyPaths,
                                                      const std::string& identifier,
                                                      NSKeyValueObservingOptions options,
                                                      BXObserver::KeyPathChangeTask task) {
    add(object, keyPaths, identifier, options, std::move(task));
}

void NSObjectBlockObservation::removeObserverForKeyPath(NSObject& object, const std::string& keyPath,
                                                        const std::string& identifier) {
    auto table = tableOf(object, false);
    if (!table) return;
    std::shared_ptr<BXObserver> observer;
    {
        std::lock_guard lock(table->mutex);
        auto found = table->observers.find(identifier);
        if (found == table->observers.end()) return;
        observer = found->second;
    }
    // Stopping a key path runs outside the lock. The registration is dropped only once it watches
    // no key path.
    observer->stopObservingKeyPath(keyPath);
    if (observer->isObserving()) return;
    std::shared_ptr<BXObserver> removed;
    std::lock_guard lock(table->mutex);
    auto found = table->observers.find(identifier);
    // The entry is checked again because another thread may have replaced or removed it while the
    // lock was released. Only the same observer is erased.
    if (found != table->observers.end() && found->second == observer) {
        removed = std::move(found->second);  // released after the lock, declared before it
        table->observers.erase(found);
    }
}

void NSObjectBlockObservation::removeObserversWithIdentifier(NSObject& object, const std::string& identifier) {
    auto table = tableOf(object, false);
    if (!table) return;
    std::shared_ptr<BXObserver> removed;
    {
        std::lock_guard lock(table->mutex);
        auto found = table->observers.find(identifier);
        if (found == table->observers.end()) return;
        removed = std::move(found->second);
        table->observers.erase(found);
    }
    // Stopped after its entry is gone, outside the lock.
    removed->stopObserving();
}

void NSObjectBlockObservation::removeAllBlockObservers(NSObject& object) {
    auto table = tableOf(object, false);
    if (!table) return;
    std::map<std::string, std::shared_ptr<BXObserver>> removed;
    {
        std::lock_guard lock(table->mutex);
        // Swapping empties the table in one step; the observers are stopped afterwards, outside
        // the lock.
        removed.swap(table->observers);
    }
    for (auto& [identifier, observer] : removed) observer->stopObserving();
}

std::vector<std::string> NSObjectBlockObservation::observerIdentifiers(const NSObject& object) {
    std::vector<std::string> identifiers;
    auto table = tableOf(object, false);
    if (!table) return identifiers;
    std::lock_guard lock(table->mutex);
    // A snapshot taken under the lock; it may be out of date once returned.
    for (const auto& [identifier, observer] : table->observers) identifiers.push_back(identifier);
    return identifiers;
}
