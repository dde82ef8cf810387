#pragma once
// ReplaceableShared<T>: a shared object that any thread may read while a
// test (or a reset) puts another in its place.
//
// Readers get their own std::shared_ptr, so an object that is replaced goes
// when its last reader lets it go, never under one. A process-wide slot is
// itself never destroyed:
//
//     static ProcessLifetime<ReplaceableShared<NSURLCache>> shared;

#include <memory>
#include <mutex>
#include <utility>

template <typename T>
class ReplaceableShared final {
public:
    // The object in place, or null.
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        return object_;
    }

    // The object in place; when there is none, `make()` makes it, under the
    // lock, so that racing first readers share one.
    template <typename Make>
    std::shared_ptr<T> getOrMake(Make&& make) {
        std::lock_guard lock(mutex_);
        if (!object_) object_ = std::forward<Make>(make)();
        return object_;
    }

    // Puts `next` (or nothing) in place. `retire` runs on the previous object
    // while the lock is held, so no reader gets a new object before it has
    // finished (say, written itself to disk); the previous object itself is
    // released after the lock.
    template <typename Retire>
    void replace(std::shared_ptr<T> next, Retire&& retire) {
        std::shared_ptr<T> previous;
        std::lock_guard lock(mutex_);
        previous = std::exchange(object_, std::move(next));
        if (previous) std::forward<Retire>(retire)(*previous);
    }

    void replace(std::shared_ptr<T> next) {
        replace(std::move(next), [](T&) {});
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> object_;
};
