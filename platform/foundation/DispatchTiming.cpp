/*
 * Converts dispatch times, which are MonotonicClock nanoseconds with NOW and FOREVER as markers,
 * into clock seconds and back. It also waits on a caller's condition variable until a predicate
 * holds or a dispatch deadline passes, and runs timer callbacks on one detached thread.
 * DispatchScheduleTimer and DispatchCancelTimer both reach a TimerThread made on first use. It
 * keeps each pending callback in a map ordered by (deadline, id) and a second map from id to
 * deadline, so that cancel can find the entry. A generation counter, bumped by schedule and by
 * clock wake listeners, tells the sleeping loop to look again.
 */
#include "platform/foundation/DispatchTiming.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <algorithm>
#include <map>
#include <thread>
#include <utility>

#include "platform/foundation/CallbackExceptions.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/ThreadTable.h"

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();

// Truncates seconds to whole nanoseconds: a clock reading of 12.5 gives 12500000000.
uint64_t clockNanoseconds() { return static_cast<uint64_t>(MonotonicClock::now() * 1e9); }

// The timer thread: deadlines in a map ordered by (time, id).
class TimerThread {
public:
    TimerThread() {
        // Virtual time moving changes no entry, so the bump of generation_ is what makes the
        // loop's wait predicate true and its deadlines get rechecked.
        MonotonicClock::addWakeListener([this] {
            std::lock_guard lock(mutex_);
            ++generation_;
            wake_.notify_all();
        });
        std::thread([this] { loop(); }).detach();
    }

    uint64_t schedule(double deadline, std::function<void()> fire) {
        std::lock_guard lock(mutex_);
        uint64_t id = nextId_++;
        // The id makes equal deadlines distinct keys, and because ids only increase, callbacks
        // with the same deadline fire in the order they were scheduled.
        auto key = std::make_pair(deadline, id);
        entries_.emplace(key, std::move(fire));
        deadlines_.emplace(id, deadline);
        ++generation_;
        wake_.notify_all();
        return id;
    }

    bool cancel(uint64_t id) {
        // Declared before the lock guard so it is destroyed after the mutex is released: whatever
        // the cancelled callback captured is freed outside the lock.
        std::function<void()> released;
        std::lock_guard lock(mutex_);
        auto found = deadlines_.find(id);
        if (found == deadlines_.end()) return false;
        // The two maps are kept in step, so a deadline found here always has its entry; an id that
        // has already fired was erased from deadlines_ before its call, so cancel returns false
        // for it.
        auto entry = entries_.find(std::make_pair(found->second, id));
        released = std::move(entry->second);
        entries_.erase(entry);
        deadlines_.erase(found);
        return true;
    }

private:
    void loop() {
        ThreadTableRegisterCurrent("dispatch-timers");
        std::unique_lock lock(mutex_);
        for (;;) {
            double now = MonotonicClock::now();
            // The entry leaves both maps before the lock is dropped, so a cancel racing with the
            // call returns false rather than finding a half-removed timer.
            while (!entries_.empty() && entries_.begin()->first.first <= now) {
                auto entry = entries_.begin();
                auto fire = std::move(entry->second);
                deadlines_.erase(entry->first.second);
                entries_.erase(entry);
                // Unlocked during the call so that a callback that schedules or cancels a timer
                // does not deadlock on mutex_.
                lock.unlock();
                CallCatchingExceptions("a dispatch timer", fire);
                // Releases the callback's captures before relocking, for the same reason as in
                // cancel.
                fire = nullptr;
                lock.lock();
                now = MonotonicClock::now();
            }
            uint64_t seen = generation_;
            auto changed = [&] { return generation_ != seen; };
            // No timed wait when nothing is pending, when the first deadline is infinite, or under
            // a virtual clock, where real time says nothing about when a deadline is reached; only
            // a schedule or a wake listener ends such a wait.
            if (entries_.empty() || MonotonicClock::isVirtual() || std::isinf(entries_.begin()->first.first)) {
                wake_.wait(lock, changed);
            } else {
                // Capped so the duration never overflows; waking early only rechecks.
                double remaining = std::min(entries_.begin()->first.first - now, 3600.0);
                // A timeout also ends the wait and the loop rechecks: a first deadline of 10.5 at
                // now 10.2 sleeps about 0.3 s.
                wake_.wait_for(lock, std::chrono::duration<double>(remaining), changed);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::pair<double, uint64_t>, std::function<void()>> entries_;
    std::map<uint64_t, double> deadlines_;
    uint64_t nextId_ = 1;
    uint64_t generation_ = 0;
};

TimerThread& timerThread() {
    // Never destroyed: the thread runs until the process ends.
    static TimerThread* thread = new TimerThread();
    return *thread;
}

}  // namespace

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta) {
    if (when == DISPATCH_TIME_FOREVER) return DISPATCH_TIME_FOREVER;
    // Any other value is taken as absolute clock nanoseconds.
    uint64_t base = when == DISPATCH_TIME_NOW ? clockNanoseconds() : when;
    if (delta < 0) {
        uint64_t back = static_cast<uint64_t>(-delta);
        // Clamps at 1 instead of wrapping: base 5000 with delta -7000 gives 1.
        return back >= base ? 1 : base - back;
    }
    uint64_t result = base + static_cast<uint64_t>(delta);
    // An unsigned sum that wraps is smaller than base; both that and an exact hit on FOREVER
    // become FOREVER - 1, so a finite time never turns into FOREVER.
    return result < base || result == DISPATCH_TIME_FOREVER ? DISPATCH_TIME_FOREVER - 1 : result;
}

double DispatchClockTime(dispatch_time_t when) {
    if (when == DISPATCH_TIME_FOREVER) return kForever;
    if (when == DISPATCH_TIME_NOW) return MonotonicClock::now();
    // Nanoseconds back to seconds: 2500000000 gives 2.5.
    return static_cast<double>(when) / 1e9;
}

bool DispatchWaitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                       dispatch_time_t deadline, const std::function<bool()>& ready) {
    // With no deadline this wait never returns false.
    if (deadline == DISPATCH_TIME_FOREVER) {
        condition.wait(lock, ready);
        return true;
    }
    double until = DispatchClockTime(deadline);
    for (;;) {
        // Checked before the deadline, so a predicate that already holds returns true even when
        // the deadline has passed.
        if (ready()) return true;
        double now = MonotonicClock::now();
        if (now >= until) return false;
        // Real time bounds each slice; under a virtual clock the slices keep
        // checking whether the clock has been moved past the deadline.
        double slice = MonotonicClock::isVirtual() ? 0.002 : std::min(until - now, 3600.0);
        // No predicate here, so notifications and spurious wakes just return to the loop and test
        // ready() again.
        condition.wait_for(lock, std::chrono::duration<double>(slice));
    }
}

uint64_t DispatchScheduleTimer(double deadline, std::function<void()> fire) {
    return timerThread().schedule(deadline, std::move(fire));
}

bool DispatchCancelTimer(uint64_t id) { return timerThread().cancel(id); }
