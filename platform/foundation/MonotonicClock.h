#pragma once
// The clock that run-loop timers, dispatch_after, timer sources and timed
// waits count on: monotonic seconds, unaffected by changes of the wall clock.
//
// Tests may switch the process to virtual time (startVirtualTimeForTesting):
// time then stands still until advanceVirtualTimeForTesting moves it, and
// every sleeper registered with addWakeListener (each run loop, the dispatch
// timer thread) is woken so that due timers fire on their own threads.
// All functions are safe from any thread.

#include <cstdint>
#include <functional>

class MonotonicClock {
public:
    // Seconds since an arbitrary fixed start.
    static double now();
    static bool isVirtual();

    // Sleepers are told whenever virtual time moves; the callback must be
    // quick and must not call back into the clock's listener functions.
    static uint64_t addWakeListener(std::function<void()> wake);
    static void removeWakeListener(uint64_t id);

    // Virtual time starts where real time is now and moves only by advance.
    static void startVirtualTimeForTesting();
    static void advanceVirtualTimeForTesting(double seconds);
    // Back to real time; what was due in virtual time fires when next checked.
    static void stopVirtualTimeForTesting();
};
