#pragma once
// ProcessLifetime<T>: a process-wide object that is made once and never
// destroyed.
//
// A process ends by running exit-time destructors on the thread that called
// exit() while detached threads (the network thread, dispatch workers, run
// loops of other threads) still work; anything such a thread can reach must
// outlive them. Declare it as a function-local static,
//
//     static ProcessLifetime<Table> table(arguments...);
//
// which the language makes once, thread-safely, on its first use. The object
// lives in the holder's own storage and its destructor never runs: the
// holder itself has none, so nothing is registered to run at exit, and what
// the object owns stays reachable (not a leak) to the very end.
//
// An object that may be replaced while the program runs (a test installs
// its own) is held as a ProcessLifetime<ReplaceableShared<T>>: the slot
// outlives every thread, and a replaced object goes when the last thread
// holding it lets it go.

#include <new>
#include <utility>

template <typename T>
class ProcessLifetime final {
public:
    template <typename... Args>
    explicit ProcessLifetime(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    ProcessLifetime(const ProcessLifetime&) = delete;
    ProcessLifetime& operator=(const ProcessLifetime&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    const T& get() const { return *std::launder(reinterpret_cast<const T*>(storage_)); }
    T& operator*() { return get(); }
    const T& operator*() const { return get(); }
    T* operator->() { return &get(); }
    const T* operator->() const { return &get(); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};
