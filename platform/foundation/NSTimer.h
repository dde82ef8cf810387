#pragma once
// NSTimer: a block that a run loop calls at a date, once or repeatedly.
//
// A timer fires on the thread of the run loop it was added to, only while
// that loop runs in one of the timer's modes, never earlier than its fire
// date and at most `tolerance` seconds later when the loop is idle (a busy
// loop fires it at its next turn). A repeating timer keeps its schedule: the
// next fire date is the previous one plus the interval, skipping the dates
// missed while the loop was busy, so it never fires twice to catch up.
// Dates count on MonotonicClock, so tests can move them with a virtual clock.
//
// Ownership: the run loop holds the timer until it is invalidated; a one-shot
// timer invalidates itself after firing. All members are safe from any
// thread; an invalidated timer never fires again, and invalidate() called on
// the loop's thread takes effect at once.

#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSObject.h"

class NSRunLoop;
class RunLoopState;

class NSTimer final : public NSObject {
    struct Passkey {};

public:
    using Block = std::function<void(const std::shared_ptr<NSTimer>& timer)>;

    // A timer due `interval` seconds from now, not yet on any run loop.
    static std::shared_ptr<NSTimer> timerWithTimeInterval(double interval, bool repeats, Block block);
    // The same, added to the current thread's run loop in the default mode.
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double interval, bool repeats, Block block);
    // A timer first due at `fireDate`, repeating every `interval` when asked.
    static std::shared_ptr<NSTimer> timerWithFireDate(const NSDate& fireDate, double interval, bool repeats,
                                                      Block block);

    // Runs the block now on the calling thread; a one-shot timer is then
    // invalidated, a repeating one keeps its schedule.
    void fire();
    void invalidate();
    bool isValid() const;

    NSDate fireDate() const;
    void setFireDate(const NSDate& date);
    // The repeat interval; 0 for a one-shot timer.
    double timeInterval() const;
    double tolerance() const;
    void setTolerance(double seconds);

    NSTimer(Passkey, double firstFire, double interval, bool repeats, Block block);

private:
    friend class NSRunLoop;
    friend class RunLoopState;

    // Called by the run loop on its thread when the timer is due.
    void fireFromRunLoop(double now);

    mutable std::mutex mutex_;
    double fireTime_ = 0;  // MonotonicClock seconds
    double interval_ = 0;
    double tolerance_ = 0;
    bool repeats_ = false;
    bool valid_ = true;
    bool firing_ = false;
    Block block_;
    std::weak_ptr<NSRunLoop> runLoop_;
};
