#pragma once
// Block timers: a timer that calls a block with itself, once or every
// interval until invalidated. The timer stand-in already carries a block,
// so these only give the familiar argument order; the timing guarantees are
// NSTimer's (NSTimer.h).

#include <memory>

#include "platform/foundation/NSTimer.h"

struct NSTimerBlockExtras {
    // Scheduled on the current thread's run loop in the default mode.
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double interval, NSTimer::Block block,
                                                                   bool repeats);
    // Not scheduled; add it to a run loop.
    static std::shared_ptr<NSTimer> timerWithTimeInterval(double interval, NSTimer::Block block, bool repeats);
};
