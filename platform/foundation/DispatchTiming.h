#pragma once
// Time for dispatch (internal): converting dispatch times to MonotonicClock
// seconds, timed waits that also follow a virtual clock, and the one timer
// thread behind dispatch_after and timer sources.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/foundation/Dispatch.h"

// MonotonicClock seconds of a dispatch time (infinity for FOREVER).
double DispatchClockTime(dispatch_time_t when);

// Waits until `ready()` holds or `deadline` passes; true when ready. Under a
// virtual clock the deadline is virtual: the wait rechecks it as time moves.
bool DispatchWaitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                       dispatch_time_t deadline, const std::function<bool()>& ready);

// Calls `fire` on the timer thread at MonotonicClock time `deadline`; fire
// must be quick (it normally submits a block to a queue). Returns an id for
// cancel, which returns false when the call already started or happened.
uint64_t DispatchScheduleTimer(double deadline, std::function<void()> fire);
bool DispatchCancelTimer(uint64_t id);
