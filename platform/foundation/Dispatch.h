#pragma once
// Dispatch: blocks submitted to queues and run by a shared pool of worker
// threads (or, for the main queue, by the main run loop).
//
// Guarantees:
// 1. A serial queue runs one block at a time, in submission order: block B
//    submitted after block A (by any threads, A's submission happening
//    before B's) starts after A has returned. Its blocks may run on different
//    worker threads from one turn to the next.
// 2. A concurrent (or global) queue starts its blocks in submission order but
//    runs them side by side, on as many worker threads as needed.
// 3. The main queue is serial and runs only on the main thread, while the
//    main run loop turns in a common mode (NSRunLoop.h): each turn runs the
//    blocks queued before it began. A block that runs the run loop itself lets
//    later blocks run inside it.
// 4. dispatch_async never blocks and never runs the block before returning.
//    dispatch_sync returns after the block has run; it may run the block on
//    the calling thread when the queue is idle. Syncing onto a queue that the
//    calling thread is already running (or onto the main queue from the main
//    thread) would deadlock, so it raises NSInternalInconsistencyException.
// 5. A queue whose target is another queue runs its blocks as blocks of the
//    target: a serial target serialises them with its own.
// 6. dispatch_after and timer sources count on MonotonicClock; a block is
//    submitted to its queue no earlier than its time.
// 7. Exceptions escaping a block are caught and reported (CallbackExceptions.h).
// Queues, groups, semaphores and sources are shared objects: a queue lives
// while anyone holds it or blocks are pending on it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class DispatchQueue;
class DispatchGroup;
class DispatchSemaphore;
class DispatchSource;

using dispatch_block_t = std::function<void()>;
using dispatch_queue_t = std::shared_ptr<DispatchQueue>;
using dispatch_group_t = std::shared_ptr<DispatchGroup>;
using dispatch_semaphore_t = std::shared_ptr<DispatchSemaphore>;
using dispatch_source_t = std::shared_ptr<DispatchSource>;

// Nanoseconds on MonotonicClock; DISPATCH_TIME_NOW is "now" when used as a base.
using dispatch_time_t = uint64_t;
inline constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
inline constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~0ull;
inline constexpr int64_t NSEC_PER_SEC = 1000000000ll;
inline constexpr int64_t NSEC_PER_MSEC = 1000000ll;
inline constexpr int64_t USEC_PER_SEC = 1000000ll;
// `when` (or now) plus `delta` nanoseconds; FOREVER stays FOREVER.
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);

// ---- Once ----
using dispatch_once_t = std::once_flag;
// Runs `block` exactly once per token, even when called from many threads at
// once; the other callers wait until it has returned.
template <typename F>
inline void dispatch_once(dispatch_once_t* token, F&& block) {
    std::call_once(*token, std::forward<F>(block));
}

// ---- Queues ----
enum class dispatch_queue_attr_t { serial, concurrent };
inline constexpr dispatch_queue_attr_t DISPATCH_QUEUE_SERIAL = dispatch_queue_attr_t::serial;
inline constexpr dispatch_queue_attr_t DISPATCH_QUEUE_CONCURRENT = dispatch_queue_attr_t::concurrent;

inline constexpr long DISPATCH_QUEUE_PRIORITY_HIGH = 2;
inline constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;
inline constexpr long DISPATCH_QUEUE_PRIORITY_LOW = -2;
inline constexpr long DISPATCH_QUEUE_PRIORITY_BACKGROUND = -32768;

// A new queue targeting the global queue of default priority.
dispatch_queue_t dispatch_queue_create(const std::string& label,
                                       dispatch_queue_attr_t attr = DISPATCH_QUEUE_SERIAL);
// The main queue; fixes the main thread (NSThread.h) when not yet fixed.
dispatch_queue_t dispatch_get_main_queue();
// The concurrent global queue of a priority (an unknown value means default);
// `flags` must be 0. Workers take higher-priority blocks first.
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);
// Runs `queue`'s blocks as blocks of `target` (a null target means the default
// global queue). Set it before submitting work; the main and global queues
// cannot be retargeted.
void dispatch_set_target_queue(const dispatch_queue_t& queue, const dispatch_queue_t& target);

// nullptr asks for the queue running on the calling thread: its label, or on
// the main thread outside any other queue the main queue's, else "".
inline constexpr std::nullptr_t DISPATCH_CURRENT_QUEUE_LABEL = nullptr;
const char* dispatch_queue_get_label(const dispatch_queue_t& queue);

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block);
void dispatch_sync(const dispatch_queue_t& queue, const dispatch_block_t& block);
void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block);
// Calls block(0) ... block(iterations - 1), side by side on a concurrent
// queue (the caller helps), one after another on a serial one; returns when
// all have returned.
void dispatch_apply(std::size_t iterations, const dispatch_queue_t& queue,
                    const std::function<void(std::size_t)>& block);

// A suspended queue starts no new block until resumed as often as suspended.
void dispatch_suspend(const dispatch_queue_t& queue);
void dispatch_resume(const dispatch_queue_t& queue);

// ---- Groups ----
dispatch_group_t dispatch_group_create();
void dispatch_group_enter(const dispatch_group_t& group);
// Raises NSInternalInconsistencyException when it does not match an enter.
void dispatch_group_leave(const dispatch_group_t& group);
void dispatch_group_async(const dispatch_group_t& group, const dispatch_queue_t& queue, dispatch_block_t block);
// 0 once the group is empty, non-zero when `timeout` passed first.
long dispatch_group_wait(const dispatch_group_t& group, dispatch_time_t timeout);
// Submits `block` to `queue` once the group is empty: at once when it is now,
// else when the last leave comes. Each notify block runs once.
void dispatch_group_notify(const dispatch_group_t& group, const dispatch_queue_t& queue, dispatch_block_t block);

// ---- Semaphores ----
dispatch_semaphore_t dispatch_semaphore_create(long value);
// 0 when a unit was taken, non-zero when `timeout` passed first.
long dispatch_semaphore_wait(const dispatch_semaphore_t& semaphore, dispatch_time_t timeout);
// Non-zero when it woke a waiter.
long dispatch_semaphore_signal(const dispatch_semaphore_t& semaphore);

// ---- Timer sources ----
// A source is created suspended: set its timer and handler, then resume it.
// Fires that come while its handler is still pending are merged into one
// call; dispatch_source_get_data gives, inside the handler, how many fires it
// stands for. After dispatch_source_cancel no handler call starts; the cancel
// handler is then submitted to the source's queue once.
enum class dispatch_source_type_t { timer };
inline constexpr dispatch_source_type_t DISPATCH_SOURCE_TYPE_TIMER = dispatch_source_type_t::timer;
dispatch_source_t dispatch_source_create(dispatch_source_type_t type, uintptr_t handle, unsigned long mask,
                                         const dispatch_queue_t& queue);
// First fire at `start`, then every `interval` ns (DISPATCH_TIME_FOREVER: once).
// `leeway` is accepted for compatibility; fires are not delayed on purpose.
void dispatch_source_set_timer(const dispatch_source_t& source, dispatch_time_t start, uint64_t interval,
                               uint64_t leeway);
void dispatch_source_set_event_handler(const dispatch_source_t& source, dispatch_block_t handler);
void dispatch_source_set_cancel_handler(const dispatch_source_t& source, dispatch_block_t handler);
unsigned long dispatch_source_get_data(const dispatch_source_t& source);
void dispatch_source_cancel(const dispatch_source_t& source);
long dispatch_source_testcancel(const dispatch_source_t& source);
void dispatch_suspend(const dispatch_source_t& source);
void dispatch_resume(const dispatch_source_t& source);
