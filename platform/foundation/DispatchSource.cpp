// Dispatch timer sources (Dispatch.h).

#include <cmath>
#include <mutex>

#include "platform/foundation/CallbackExceptions.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchTiming.h"
#include "platform/foundation/NSException.h"

// Timer state, guarded by mutex. The timer thread calls fired, which counts fires and keeps at
// most one runHandler submitted to the queue at a time.
class DispatchSource : public std::enable_shared_from_this<DispatchSource> {
public:
    explicit DispatchSource(dispatch_queue_t queue) : queue(std::move(queue)) {}

    // Arms the timer thread for the next fire; mutex held.
    void armLocked(double at) {
        // The timer holds only a weak pointer, so a pending timer does not keep the source alive;
        // fires after it is destroyed are dropped.
        std::weak_ptr<DispatchSource> weak = shared_from_this();
        // Every arm takes a new generation, so a fire from an earlier arm, for example one before
        // set_timer ran again, fails the match in fired.
        uint64_t generation = ++armGeneration;
        timerId = DispatchScheduleTimer(at, [weak, generation, at] {
            if (auto self = weak.lock()) self->fired(generation, at);
        });
    }

    void fired(uint64_t generation, double at) {
        bool submit = false;
        {
            std::lock_guard lock(mutex);
            if (cancelled || generation != armGeneration) return;
            ++pendingFires;
            if (interval > 0) {
                // Fires missed while the clock jumped are merged into this one.
                double next = at + interval;
                double now = DispatchClockTime(DISPATCH_TIME_NOW);
                if (next <= now) {
                    // For example, at=10 s, interval 1 s and now 13.5 give next=11,
                    // missed=floor(2.5)+1=3, so 4 fires in all and the next arm at 14.
                    double missed = std::floor((now - next) / interval) + 1;
                    pendingFires += static_cast<unsigned long>(missed);
                    next += missed * interval;
                }
                armLocked(next);
            }
            // Only one handler submission is outstanding at a time; further fires just add to
            // pendingFires.
            if (suspendCount == 0 && !handlerPending) submit = handlerPending = true;
        }
        if (submit) submitHandler();
    }

    void submitHandler() {
        auto self = shared_from_this();
        dispatch_async(queue, [self] { self->runHandler(); });
    }

    void runHandler() {
        dispatch_block_t handler;
        {
            std::lock_guard lock(mutex);
            // Cleared first, so any fire after this point submits a new call.
            handlerPending = false;
            // Cancelled or suspended since submission: nothing runs, and resume resubmits if fires
            // remain.
            if (cancelled || suspendCount > 0 || pendingFires == 0) return;
            data = pendingFires;
            pendingFires = 0;
            handler = eventHandler;
        }
        // Copied and run outside the lock, so the handler can call get_data, set_timer or cancel
        // on this source without blocking on mutex.
        if (handler) CallCatchingExceptions("a timer source's handler", handler);
    }

    const dispatch_queue_t queue;
    std::mutex mutex;
    dispatch_block_t eventHandler;
    dispatch_block_t cancelHandler;
    double interval = 0;  // seconds; 0 for a one-shot timer
    uint64_t timerId = 0;
    uint64_t armGeneration = 0;
    unsigned long pendingFires = 0;
    unsigned long data = 0;  // fires the running handler call stands for
    int suspendCount = 1;    // sources start suspended
    bool handlerPending = false;
    bool cancelled = false;
};

dispatch_source_t dispatch_source_create(dispatch_source_type_t, uintptr_t, unsigned long,
                                         const dispatch_queue_t& queue) {
    // A null queue means the default global queue.
    return std::make_shared<DispatchSource>(queue ? queue : dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0));
}

void dispatch_source_set_timer(const dispatch_source_t& source, dispatch_time_t start, uint64_t interval,
                               uint64_t) {
    if (!source) return;
    std::lock_guard lock(source->mutex);
    if (source->cancelled) return;
    if (source->timerId) DispatchCancelTimer(source->timerId);
    // FOREVER makes a one-shot timer. Other intervals become seconds with a floor of 1e-6, so an
    // interval of 0 repeats every microsecond.
    source->interval = interval == DISPATCH_TIME_FOREVER ? 0 : std::max(static_cast<double>(interval) / 1e9, 1e-6);
    // Fires counted under the old timer are dropped.
    source->pendingFires = 0;
    if (start == DISPATCH_TIME_FOREVER) {
        // Bumping the generation drops any fire of the earlier arm that is already in flight.
        ++source->armGeneration;  // never fires
        source->timerId = 0;
        return;
    }
    source->armLocked(DispatchClockTime(start));
}

void dispatch_source_set_event_handler(const dispatch_source_t& source, dispatch_block_t handler) {
    if (!source) return;
    std::lock_guard lock(source->mutex);
    source->eventHandler = std::move(handler);
}

void dispatch_source_set_cancel_handler(const dispatch_source_t& source, dispatch_block_t handler) {
    if (!source) return;
    std::lock_guard lock(source->mutex);
    source->cancelHandler = std::move(handler);
}

unsigned long dispatch_source_get_data(const dispatch_source_t& source) {
    if (!source) return 0;
    std::lock_guard lock(source->mutex);
    return source->data;
}

void dispatch_source_cancel(const dispatch_source_t& source) {
    if (!source) return;
    dispatch_block_t cancelHandler;
    dispatch_block_t released;
    {
        std::lock_guard lock(source->mutex);
        if (source->cancelled) return;
        // Set before the timer is cancelled; fired checks it, which covers a fire already under
        // way.
        source->cancelled = true;
        if (source->timerId) DispatchCancelTimer(source->timerId);
        cancelHandler = std::move(source->cancelHandler);
        // Moving the event handler out lets its captures be destroyed when this function returns,
        // outside the lock.
        released = std::move(source->eventHandler);
    }
    // A second cancel returns early above, so the cancel handler is submitted once.
    if (cancelHandler) dispatch_async(source->queue, std::move(cancelHandler));
}

long dispatch_source_testcancel(const dispatch_source_t& source) {
    if (!source) return 0;
    std::lock_guard lock(source->mutex);
    return source->cancelled ? 1 : 0;
}

void dispatch_suspend(const dispatch_source_t& source) {
    if (!source) return;
    std::lock_guard lock(source->mutex);
    ++source->suspendCount;
}

void dispatch_resume(const dispatch_source_t& source) {
    if (!source) return;
    bool submit = false;
    {
        std::lock_guard lock(source->mutex);
        if (source->suspendCount == 0)
            NSException::raise(NSInternalInconsistencyException, "timer source resumed more often than suspended");
        // Only the resume that brings the count to zero submits a handler, for fires that came
        // while the source was suspended.
        if (--source->suspendCount == 0 && source->pendingFires > 0 && !source->handlerPending && !source->cancelled)
            submit = source->handlerPending = true;
    }
    if (submit) source->submitHandler();
}
