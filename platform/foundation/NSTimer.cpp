/*
 * Implements NSTimer with its fire time kept on MonotonicClock, converting NSDate values to and
 * from that clock on the way in and out. The run loop calls fireFromRunLoop(), which runs the
 * block outside the lock. It then invalidates a one-shot timer or moves a repeating one to its
 * next date, and wakes the loop. fire() runs the block on demand without moving the schedule.
 * Blocks a timer gives up are moved into a local, so they are destroyed after the lock is
 * released.
 */
#include "platform/foundation/NSTimer.h"

#include <cmath>

#include "platform/foundation/CallbackExceptions.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NSRunLoop.h"

namespace {

// A repeating timer with no interval would spin its loop; it repeats every
// tenth of a millisecond instead.
constexpr double kShortestRepeat = 0.0001;

}  // namespace

// Non-repeating timers store interval 0, and a repeating interval below kShortestRepeat is raised
// to it.
NSTimer::NSTimer(Passkey, double firstFire, double interval, bool repeats, Block block)
    : fireTime_(firstFire),
      interval_(repeats ? std::max(interval, kShortestRepeat) : 0),
      repeats_(repeats),
      block_(std::move(block)) {}

std::shared_ptr<NSTimer> NSTimer::timerWithTimeInterval(double interval, bool repeats, Block block) {
    // A negative interval makes the timer due at once; the raw interval still goes to the
    // constructor for repeats.
    return std::make_shared<NSTimer>(Passkey{}, MonotonicClock::now() + std::max(interval, 0.0), interval, repeats,
                                     std::move(block));
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double interval, bool repeats, Block block) {
    auto timer = timerWithTimeInterval(interval, repeats, std::move(block));
    NSRunLoop::currentRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    return timer;
}

std::shared_ptr<NSTimer> NSTimer::timerWithFireDate(const NSDate& fireDate, double interval, bool repeats,
                                                    Block block) {
    // There is no lower bound here: a fire date in the past gives a time already due.
    double first = MonotonicClock::now() + fireDate.timeIntervalSinceNow();
    return std::make_shared<NSTimer>(Passkey{}, first, interval, repeats, std::move(block));
}

void NSTimer::fire() {
    Block block;
    {
        std::lock_guard lock(mutex_);
        if (!valid_) return;
        block = block_;
    }
    auto self = sharedFromThis<NSTimer>();
    CallCatchingExceptions("a timer's block", [&] { block(self); });
    std::lock_guard lock(mutex_);
    if (!repeats_) valid_ = false;
}

void NSTimer::fireFromRunLoop(double now) {
    Block block;
    double firedFor = 0;
    {
        std::lock_guard lock(mutex_);
        // firing_ keeps a second call from running the block again while it is still running.
        if (!valid_ || firing_ || fireTime_ > now) return;
        firing_ = true;
        firedFor = fireTime_;
        block = block_;
    }
    auto self = sharedFromThis<NSTimer>();
    CallCatchingExceptions("a timer's block", [&] { block(self); });
    std::shared_ptr<NSRunLoop> loop;
    Block released;
    {
        std::lock_guard lock(mutex_);
        firing_ = false;
        if (!repeats_) {
            valid_ = false;
        } else if (valid_ && fireTime_ == firedFor) {
            // Keep the schedule, skipping the dates the loop was too busy to meet.
            double current = MonotonicClock::now();
            // This runs only when the block left fireTime_ alone, so a setFireDate() from inside
            // the block wins. Example: fireTime_ 10, interval 1, now 13.5 gives next 11, then
            // ceil(2.5) = 3 intervals, so 14. The 1e-9 pushes an exact hit such as now 13 to 14 as
            // well.
            double next = fireTime_ + interval_;
            if (next <= current) next += std::ceil((current - next) / interval_ + 1e-9) * interval_;
            // Catches rounding that leaves next equal to current.
            if (next <= current) next += interval_;
            fireTime_ = next;
        }
        if (!valid_) released = std::move(block_);
        loop = runLoop_.lock();
    }
    // The loop recomputes its wait from the new date.
    if (loop) loop->wakeUp();
}

void NSTimer::invalidate() {
    std::shared_ptr<NSRunLoop> loop;
    Block released;
    {
        std::lock_guard lock(mutex_);
        if (!valid_) return;
        valid_ = false;
        // The block (and what it holds) goes now, unless it is running.
        if (!firing_) released = std::move(block_);
        loop = runLoop_.lock();
    }
    if (loop) loop->wakeUp();
}

bool NSTimer::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

NSDate NSTimer::fireDate() const {
    std::lock_guard lock(mutex_);
    // Converts through the gap between the fire time and now on the monotonic clock.
    return NSDate::dateWithTimeIntervalSinceNow(fireTime_ - MonotonicClock::now());
}

void NSTimer::setFireDate(const NSDate& date) {
    std::shared_ptr<NSRunLoop> loop;
    {
        std::lock_guard lock(mutex_);
        fireTime_ = MonotonicClock::now() + date.timeIntervalSinceNow();
        loop = runLoop_.lock();
    }
    if (loop) loop->wakeUp();
}

double NSTimer::timeInterval() const {
    std::lock_guard lock(mutex_);
    // A one-shot timer reports 0.
    return repeats_ ? interval_ : 0;
}

double NSTimer::tolerance() const {
    std::lock_guard lock(mutex_);
    return tolerance_;
}

void NSTimer::setTolerance(double seconds) {
    std::lock_guard lock(mutex_);
    tolerance_ = std::max(seconds, 0.0);
}
