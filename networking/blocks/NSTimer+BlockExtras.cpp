/*
 * Forwards each block-timer call to NSTimer's own factory, moving the repeat flag ahead of the
 * block; scheduling, timing and ownership stay with NSTimer.
 */
#include "networking/blocks/NSTimer+BlockExtras.h"

std::shared_ptr<NSTimer> NSTimerBlockExtras::scheduledTimerWithTimeInterval(double interval, NSTimer::Block block,
                                                                           bool repeats) {
    return NSTimer::scheduledTimerWithTimeInterval(interval, repeats, std::move(block));
}

std::shared_ptr<NSTimer> NSTimerBlockExtras::timerWithTimeInterval(double interval, NSTimer::Block block,
                                                                  bool repeats) {
    return NSTimer::timerWithTimeInterval(interval, repeats, std::move(block));
}
