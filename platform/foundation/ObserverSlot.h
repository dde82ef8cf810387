#pragma once
// One registered callback that can be removed safely at any time (internal to
// key-value observation and notifications).
//
// invoke() runs the callback unless the slot was invalidated. invalidate()
// stops new calls and waits for calls running on other threads to return; a
// call on the invalidating thread itself (a callback removing itself) is not
// waited for, and the callback is then released when it returns. The
// callback is always destroyed outside the slot's lock.

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

template <typename Arg>
class ObserverSlot {
public:
    using Callback = std::function<void(const Arg&)>;

    explicit ObserverSlot(Callback callback) : callback_(std::move(callback)) {}
    ObserverSlot(const ObserverSlot&) = delete;
    ObserverSlot& operator=(const ObserverSlot&) = delete;

    // False when the slot was already invalidated (nothing ran). An exception
    // from the callback propagates after the slot's bookkeeping is done.
    bool invoke(const Arg& argument) {
        {
            std::lock_guard lock(mutex_);
            if (!active_) return false;
            callingThreads_.push_back(std::this_thread::get_id());
        }
        struct Exit {
            ObserverSlot& slot;
            ~Exit() { slot.leave(); }
        } exit{*this};
        callback_(argument);
        return true;
    }

    void invalidate() {
        Callback released;
        std::unique_lock lock(mutex_);
        active_ = false;
        const auto me = std::this_thread::get_id();
        idle_.wait(lock, [&] {
            return std::all_of(callingThreads_.begin(), callingThreads_.end(),
                               [&](std::thread::id id) { return id == me; });
        });
        if (callingThreads_.empty()) released = std::move(callback_);
        lock.unlock();
    }

    bool isActive() {
        std::lock_guard lock(mutex_);
        return active_;
    }

private:
    void leave() {
        Callback released;
        std::lock_guard lock(mutex_);
        auto self = std::find(callingThreads_.begin(), callingThreads_.end(), std::this_thread::get_id());
        callingThreads_.erase(self);
        if (!active_ && callingThreads_.empty()) released = std::move(callback_);
        idle_.notify_all();
        // `released` is declared before the lock, so it dies after the unlock.
    }

    std::mutex mutex_;
    std::condition_variable idle_;
    bool active_ = true;
    Callback callback_;
    // Threads inside the callback now; one thread appears once per nested call.
    std::vector<std::thread::id> callingThreads_;
};
