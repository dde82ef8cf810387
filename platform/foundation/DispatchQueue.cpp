// Dispatch queues: serial, concurrent, global and main (Dispatch.h).

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/CallbackExceptions.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchMainQueueDrain.h"
#include "platform/foundation/DispatchTiming.h"
#include "platform/foundation/DispatchWorkerPool.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/ThreadTable.h"

namespace {

// How many blocks a serial queue runs in one turn on a worker before it
// gives the worker back, so one busy queue cannot hold a thread for ever.
constexpr std::size_t kDrainBudget = 4096;

// Returned for the main queue, and by dispatch_queue_get_label(nullptr) on the main thread outside
// any queue.
const char* kMainQueueLabel = "main-thread";

}  // namespace

// kind picks which members are used. Serial queues use pending and scheduled, concurrent queues
// use held, the main queue uses mainPending and mainLoop, and global queues use only priority.
// suspendCount applies to every kind except global.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class Kind { serial, concurrent, global, main };

    // A priority of 1 is the index of the default global queue in globalQueue's order: high,
    // default, low, background.
    DispatchQueue(const std::string& label, Kind kind, int priority = 1)
        : label(InternedString(label)), kind(kind), priority(priority) {}

    void async(std::function<void()> block);
    void sync(const std::function<void()>& block);
    void suspend();
    void resume();
    bool drainMain();
    bool mainHasWork();

    const char* const label;
    const Kind kind;
    const int priority;  // worker pool priority index, for global queues

    std::mutex mutex;
    // Serial queues. A deque: it grows in small chunks that the allocator
    // reuses, never by moving every waiting block.
    std::deque<std::function<void()>> pending;
    // Main queue blocks wait here; the run loop runs them through drainMain, not worker threads.
    std::deque<std::function<void()>> mainPending;
    std::vector<std::function<void()>> held;  // concurrent queues while suspended
    // sync also sets this while it runs a block inline on an idle serial queue, so that asyncs
    // meanwhile queue behind it instead of starting a drain.
    bool scheduled = false;                    // a drain is submitted or running
    // Atomic because drain reads it between blocks without the mutex; every write happens under
    // the mutex.
    std::atomic<int> suspendCount{0};
    // Read only through currentTarget, under the mutex, because dispatch_set_target_queue may
    // write it from another thread.
    dispatch_queue_t target;                   // null: the default global queue
    std::shared_ptr<NSRunLoop> mainLoop;

    void submitToTarget(std::function<void()> work);
    void scheduleDrain() {
        // The drain closure holds a shared_ptr, so the queue stays alive until its drain returns
        // even if every caller has dropped it.
        auto self = shared_from_this();
        submitToTarget([self] { self->drain(); });
    }
    void drain();
    dispatch_queue_t currentTarget() {
        std::lock_guard lock(mutex);
        return target;
    }
    // True when blocks go straight to the worker pool. sync runs inline only in that case, since a
    // queue with a queue as its target must pass its blocks through that target.
    bool targetsWorkers() {
        auto current = currentTarget();
        return !current || current->kind == Kind::global;
    }
};

namespace {

// The queues a thread is running right now, innermost first.
struct QueueFrame {
    DispatchQueue* queue;
    QueueFrame* previous;
};
// A thread-local stack of frames that live on the call stack. Each QueueScope pushes one and pops
// it on exit, so a sync inside a block leaves the innermost queue first.
thread_local QueueFrame* tFrames = nullptr;

class QueueScope {
public:
    explicit QueueScope(DispatchQueue* queue) : frame_{queue, tFrames} {
        tFrames = &frame_;
        // Keeps the thread table's current-queue label in step with the innermost frame.
        ThreadTableSetCurrentQueueLabel(queue->label);
    }
    ~QueueScope() {
        tFrames = frame_.previous;
        // Restores the outer queue's label, or "" once no frame remains.
        ThreadTableSetCurrentQueueLabel(tFrames ? tFrames->queue->label : "");
    }
    QueueScope(const QueueScope&) = delete;
    QueueScope& operator=(const QueueScope&) = delete;

private:
    QueueFrame frame_;
};

// Walks every frame, not just the innermost one, so a deadlock is caught through nesting. For
// example, a block on A syncs onto B, which then syncs onto A: that call raises.
bool isRunning(const DispatchQueue* queue) {
    for (auto* frame = tFrames; frame; frame = frame->previous)
        if (frame->queue == queue) return true;
    return false;
}

// Catches every exception, so a throwing block neither ends a drain loop nor escapes to the
// worker; the report names the queue's label.
void runBlock(const std::function<void()>& block, const DispatchQueue* queue) {
    try {
        block();
    } catch (...) {
        std::string where = std::string("a block on queue \"") + queue->label + "\"";
        ReportCallbackException(where.c_str());
    }
}

// A one-shot signal for a caller waiting on another thread's work.
class Completion {
public:
    // Sets the flag, so a signal that comes before wait is not lost.
    void signal() {
        // Under the lock: the waiter destroys this object as soon as it wakes.
        std::lock_guard lock(mutex_);
        done_ = true;
        condition_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups as well as a signal that came earlier.
        condition_.wait(lock, [&] { return done_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool done_ = false;
};

// index is a worker-pool priority index from 0 to kPriorityCount - 1. The array is allocated once
// and never deleted, so the references returned stay valid for the whole run.
const dispatch_queue_t& globalQueue(int index) {
    static const dispatch_queue_t* queues = [] {
        static const char* labels[DispatchWorkerPool::kPriorityCount] = {
            "global-queue.high", "global-queue.default", "global-queue.low", "global-queue.background"};
        auto* made = new dispatch_queue_t[DispatchWorkerPool::kPriorityCount];
        for (int i = 0; i < DispatchWorkerPool::kPriorityCount; ++i)
            made[i] = std::make_shared<DispatchQueue>(labels[i], DispatchQueue::Kind::global, i);
        return made;
    }();
    return queues[index];
}

// Built once on first call and never deleted, like the global queues.
const dispatch_queue_t& mainQueue() {
    static const dispatch_queue_t* queue = [] {
        auto* made = new dispatch_queue_t(std::make_shared<DispatchQueue>(kMainQueueLabel, DispatchQueue::Kind::main));
        (*made)->mainLoop = NSRunLoop::mainRunLoop();  // also fixes which thread is main
        return made;
    }();
    return *queue;
}

}  // namespace

// ---- DispatchQueue ----

void DispatchQueue::submitToTarget(std::function<void()> work) {
    // With a null or global target, work goes to the pool at that target's priority (null means
    // index 1, the default). Otherwise it becomes an async block of the target, so a serial target
    // interleaves it with its own blocks. For example, with A targeting serial B, each of A's
    // drains is one block on B.
    auto current = currentTarget();
    if (!current || current->kind == Kind::global) {
        DispatchWorkerPool::submit(current ? current->priority : 1, std::move(work));
    } else {
        current->async(std::move(work));
    }
}

void DispatchQueue::async(std::function<void()> block) {
    switch (kind) {
    // Global queues keep no queue state: each block goes to the pool on its own, and suspension
    // does not apply.
    case Kind::global: {
        auto self = shared_from_this();
        DispatchWorkerPool::submit(priority, [self, block = std::move(block)] {
            QueueScope scope(self.get());
            runBlock(block, self.get());
        });
        return;
    }
    case Kind::concurrent: {
        {
            std::lock_guard lock(mutex);
            // While suspended, blocks collect in held; resume later passes them back through async
            // in order.
            if (suspendCount > 0) {
                held.push_back(std::move(block));
                return;
            }
        }
        auto self = shared_from_this();
        // Each block is submitted separately, so with a worker-pool target they can run side by
        // side.
        submitToTarget([self, block = std::move(block)] {
            QueueScope scope(self.get());
            runBlock(block, self.get());
        });
        return;
    }
    case Kind::main: {
        bool wasEmpty = false;
        {
            std::lock_guard lock(mutex);
            wasEmpty = mainPending.empty();
            mainPending.push_back(std::move(block));
        }
        // The loop checks for more work after each drain; only the first
        // block after an empty spell needs to wake it.
        if (wasEmpty) mainLoop->wakeUp();
        return;
    }
    // Only a push that finds no drain scheduled and the queue not suspended starts a drain. For
    // example, three asyncs in a row start one drain, which runs all three.
    case Kind::serial: {
        bool schedule = false;
        {
            std::lock_guard lock(mutex);
            pending.push_back(std::move(block));
            if (!scheduled && suspendCount == 0) {
                scheduled = true;
                schedule = true;
            }
        }
        if (schedule) scheduleDrain();
        return;
    }
    }
}

void DispatchQueue::drain() {
    QueueScope scope(this);
    // Runs each round's blocks without the lock, so blocks may async onto this queue; those land
    // in pending for the next round.
    std::deque<std::function<void()>> batch;
    std::size_t ran = 0;
    for (;;) {
        {
            std::lock_guard lock(mutex);
            // Checked under the same lock as async's test of scheduled, so a block pushed right
            // after this exit sees scheduled false and starts a new drain.
            if (pending.empty() || suspendCount > 0) {
                scheduled = false;
                return;
            }
            // Checked only between batches, so one batch can exceed the budget. For example, with
            // 5000 pending, all 5000 run in one batch, and the next round then yields if more has
            // arrived. scheduled stays true across the reschedule.
            if (ran >= kDrainBudget) break;
            batch.swap(pending);
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
            // A block earlier in this batch may have called suspend, so this is checked before
            // each block.
            if (suspendCount.load(std::memory_order_acquire) > 0) {
                // Suspended by one of this batch's blocks: the rest waits, in order.
                std::lock_guard lock(mutex);
                // The unrun blocks go in front of any added since, which keeps submission order.
                pending.insert(pending.begin(), std::make_move_iterator(batch.begin() + i),
                               std::make_move_iterator(batch.end()));
                scheduled = false;
                return;
            }
            runBlock(batch[i], this);
            // Releases the block's captures as soon as it has run, not when the whole batch ends.
            batch[i] = nullptr;
        }
        ran += batch.size();
        batch.clear();
    }
    // Budget spent with work left: go to the back of the workers' line.
    scheduleDrain();
}

void DispatchQueue::sync(const std::function<void()>& block) {
    // On the main thread the main queue raises even outside a drain, because its blocks run only
    // on that thread and could never run while the caller waits.
    if (isRunning(this) || (kind == Kind::main && NSThread::isMainThread()))
        NSException::raise(NSInternalInconsistencyException,
                           std::string("dispatch_sync onto queue \"") + label +
                               "\", which the calling thread is running, would deadlock");
    bool runHere = false;
    switch (kind) {
    // A global queue keeps no order, so the block runs inline, as it would on some worker anyway.
    case Kind::global:
        runHere = true;
        break;
    case Kind::concurrent:
        runHere = targetsWorkers() && suspendCount == 0;
        break;
    case Kind::serial:
        if (targetsWorkers()) {
            std::lock_guard lock(mutex);
            // Inline only when the queue is idle. Setting scheduled makes concurrent asyncs queue
            // behind this block.
            if (!scheduled && pending.empty() && suspendCount == 0) {
                // The queue is idle: own it for the duration of the block.
                scheduled = true;
                runHere = true;
            }
        }
        break;
    case Kind::main:
        break;
    }
    if (runHere) {
        {
            QueueScope scope(this);
            runBlock(block, this);
        }
        // Blocks queued during the inline run are pending with scheduled still true. Either hand
        // them to a drain, which keeps scheduled set, or give the queue up.
        if (kind == Kind::serial) {
            bool schedule = false;
            {
                std::lock_guard lock(mutex);
                if (!pending.empty() && suspendCount == 0) {
                    schedule = true;
                } else {
                    scheduled = false;
                }
            }
            if (schedule) scheduleDrain();
        }
        return;
    }
    // Otherwise the block runs as an ordinary async block after those already queued. The [&]
    // captures stay valid because this frame waits for the signal, and runBlock catches exceptions
    // so that the signal is always reached.
    Completion completion;
    async([&] {
        runBlock(block, this);
        completion.signal();
    });
    completion.wait();
}

void DispatchQueue::suspend() {
    // Suspending a global queue does nothing; on the main queue, drainMain and mainHasWork honour
    // the count.
    if (kind == Kind::global) return;
    std::lock_guard lock(mutex);
    ++suspendCount;
}

void DispatchQueue::resume() {
    if (kind == Kind::global) return;
    std::vector<std::function<void()>> release;
    bool schedule = false;
    {
        std::lock_guard lock(mutex);
        if (suspendCount == 0)
            NSException::raise(NSInternalInconsistencyException,
                               std::string("queue \"") + label + "\" resumed more often than suspended");
        // Only the resume that brings the count to zero releases anything.
        if (--suspendCount > 0) return;
        if (kind == Kind::concurrent) release.swap(held);
        // A drain that stopped on suspension cleared scheduled, so one is restarted here when
        // blocks are waiting.
        if (kind == Kind::serial && !scheduled && !pending.empty()) {
            scheduled = true;
            schedule = true;
        }
    }
    if (schedule) scheduleDrain();
    // Wakes the run loop so the blocks skipped while suspended are noticed.
    if (kind == Kind::main) mainLoop->wakeUp();
    // Passed to async after the unlock; async now sees the count at zero and submits them.
    for (auto& block : release) async(std::move(block));
}

bool DispatchQueue::drainMain() {
    std::size_t budget = 0;
    {
        std::lock_guard lock(mutex);
        if (suspendCount > 0) return false;
        // The budget is the count at the start, so blocks that the drained blocks add wait for a
        // later call. For example, with 3 pending where the first adds 2, this call runs 3 and
        // leaves 2.
        budget = mainPending.size();
    }
    bool ran = false;
    QueueScope scope(this);
    while (budget-- > 0) {
        std::function<void()> block;
        {
            // One at a time, so that a block that runs the loop again hands
            // the next blocks, still in order, to that inner run.
            std::lock_guard lock(mutex);
            // An inner run of the loop may already have taken some of the counted blocks.
            if (mainPending.empty() || suspendCount > 0) break;
            block = std::move(mainPending.front());
            mainPending.pop_front();
        }
        runBlock(block, this);
        ran = true;
    }
    return ran;
}

bool DispatchQueue::mainHasWork() {
    std::lock_guard lock(mutex);
    return !mainPending.empty() && suspendCount == 0;
}

// ---- The main run loop's side ----

bool DispatchMainQueueDrain() { return mainQueue()->drainMain(); }

// False while suspended, matching drainMain, which runs nothing then.
bool DispatchMainQueueHasWork() { return mainQueue()->mainHasWork(); }

// ---- Public functions ----

dispatch_queue_t dispatch_queue_create(const std::string& label, dispatch_queue_attr_t attr) {
    // Any attribute other than concurrent gives a serial queue.
    auto kind = attr == DISPATCH_QUEUE_CONCURRENT ? DispatchQueue::Kind::concurrent : DispatchQueue::Kind::serial;
    return std::make_shared<DispatchQueue>(label, kind);
}

dispatch_queue_t dispatch_get_main_queue() { return mainQueue(); }

// flags is ignored; priorityIndex maps the priority value to a global queue index.
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long) {
    return globalQueue(DispatchWorkerPool::priorityIndex(priority));
}

void dispatch_set_target_queue(const dispatch_queue_t& queue, const dispatch_queue_t& target) {
    if (!queue) return;
    if (queue->kind == DispatchQueue::Kind::main || queue->kind == DispatchQueue::Kind::global)
        NSException::raise(NSInvalidArgumentException, "the main and global queues cannot be retargeted");
    // Follows the new target's chain. For example, if A already targets B, setting B's target to A
    // reaches B through A and raises.
    for (auto step = target; step; step = step->currentTarget())
        if (step == queue) NSException::raise(NSInvalidArgumentException, "a queue cannot target itself");
    std::lock_guard lock(queue->mutex);
    queue->target = target;
}

const char* dispatch_queue_get_label(const dispatch_queue_t& queue) {
    if (queue) return queue->label;
    // For a null queue: the innermost queue running on this thread, else the main label on the
    // main thread, else "".
    if (tFrames) return tFrames->queue->label;
    return NSThread::isMainThread() ? kMainQueueLabel : "";
}

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block) {
    if (!queue || !block) return;
    queue->async(std::move(block));
}

void dispatch_sync(const dispatch_queue_t& queue, const dispatch_block_t& block) {
    if (!queue || !block) return;
    queue->sync(block);
}

void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block) {
    // A FOREVER time never comes, so nothing is scheduled.
    if (!queue || !block || when == DISPATCH_TIME_FOREVER) return;
    // The timer only submits the block, so the queue's own order and suspension apply from that
    // time on.
    DispatchScheduleTimer(DispatchClockTime(when),
                          [queue, block = std::move(block)]() mutable { queue->async(std::move(block)); });
}

void dispatch_apply(std::size_t iterations, const dispatch_queue_t& queue,
                    const std::function<void(std::size_t)>& block) {
    if (!queue || !block || iterations == 0) return;
    auto runAll = [&] {
        for (std::size_t i = 0; i < iterations; ++i) CallCatchingExceptions("a dispatch_apply block", [&] { block(i); });
    };
    // On serial and main queues the whole loop is one sync block, so iterations run in order on
    // that queue and sync's deadlock check applies.
    if (queue->kind == DispatchQueue::Kind::serial || queue->kind == DispatchQueue::Kind::main) {
        dispatch_sync(queue, runAll);
        return;
    }
    struct Shared {
        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::condition_variable done;
        std::size_t helpersLeft = 0;
    } shared;
    auto work = [&] {
        // Each thread claims the next index atomically until it passes iterations, so each index
        // runs exactly once across the caller and the helpers.
        for (std::size_t i = shared.next++; i < iterations; i = shared.next++)
            CallCatchingExceptions("a dispatch_apply block", [&] { block(i); });
    };
    std::size_t width = std::max(1u, std::thread::hardware_concurrency());
    // One helper fewer than min(iterations, cores). For example, 3 iterations on 8 cores gives 2
    // helpers plus the caller, and 100 iterations gives 7. iterations is at least 1 here, so this
    // cannot underflow.
    std::size_t helpers = std::min(iterations, width) - 1;
    shared.helpersLeft = helpers;
    for (std::size_t h = 0; h < helpers; ++h) {
        // Helpers capture the stack state by reference; the caller does not return until
        // helpersLeft reaches zero.
        queue->async([&] {
            work();
            std::lock_guard lock(shared.mutex);
            if (--shared.helpersLeft == 0) shared.done.notify_all();
        });
    }
    {
        // The caller takes a share under the queue's scope, so labels report the queue and a
        // nested sync onto it raises.
        QueueScope scope(queue.get());
        work();
    }
    std::unique_lock lock(shared.mutex);
    // Waits after the caller's own loop because helpers may still be in the middle of an
    // iteration.
    shared.done.wait(lock, [&] { return shared.helpersLeft == 0; });
}

void dispatch_suspend(const dispatch_queue_t& queue) {
    if (queue) queue->suspend();
}

void dispatch_resume(const dispatch_queue_t& queue) {
    if (queue) queue->resume();
}
