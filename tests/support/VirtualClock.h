#pragma once
// While a VirtualClock exists, timers, dispatch_after, timer sources and timed
// waits count on virtual time, and so does NSDate::now(): time stands still
// until advance() moves it, and whatever became due then fires on its own
// thread or queue. Tests still wait for those fires with a run-loop spin.
// One at a time; destroying it returns to real time.

class VirtualClock {
public:
    VirtualClock();
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    void advance(double seconds);
};
