/*
 * Switches MonotonicClock to virtual time and makes NSDate follow it, undoing both on destruction.
 */
#include "tests/support/VirtualClock.h"

#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NSDate.h"

VirtualClock::VirtualClock() {
    // Reading the wall time before virtual time starts anchors NSDate to the real date: after
    // advance(10), now() is that date plus 10 seconds.
    double wallStart = NSDate::now().timeIntervalSinceReferenceDate();
    MonotonicClock::startVirtualTimeForTesting();
    double clockStart = MonotonicClock::now();
    // The wall clock moves with the virtual one, so dates and timers agree.
    NSDate::setClockForTesting([wallStart, clockStart] { return wallStart + (MonotonicClock::now() - clockStart); });
}

VirtualClock::~VirtualClock() {
    // NSDate drops the virtual clock before MonotonicClock leaves virtual time, so no date is
    // computed from it afterwards.
    NSDate::setClockForTesting(nullptr);
    MonotonicClock::stopVirtualTimeForTesting();
}

void VirtualClock::advance(double seconds) { MonotonicClock::advanceVirtualTimeForTesting(seconds); }
