// Dispatch groups (Dispatch.h).

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchTiming.h"
#include "platform/foundation/NSException.h"

// Shared state of one group, all guarded by mutex: count is the number of enters not yet matched
// by a leave, empty is what waiters sleep on until count reaches zero, and notifies holds the
// blocks parked while count is above zero.
class DispatchGroup {
public:
    std::mutex mutex;
    std::condition_variable empty;
    long count = 0;
    std::vector<std::pair<dispatch_queue_t, dispatch_block_t>> notifies;
};

dispatch_group_t dispatch_group_create() { return std::make_shared<DispatchGroup>(); }

void dispatch_group_enter(const dispatch_group_t& group) {
    if (!group) return;
    std::lock_guard lock(group->mutex);
    ++group->count;
}

void dispatch_group_leave(const dispatch_group_t& group) {
    if (!group) return;
    std::vector<std::pair<dispatch_queue_t, dispatch_block_t>> due;
    {
        std::lock_guard lock(group->mutex);
        if (group->count == 0)
            NSException::raise(NSInternalInconsistencyException, "dispatch_group_leave without a matching enter");
        // Only the leave that brings count to zero goes on to release notify blocks; every earlier
        // leave returns here.
        if (--group->count > 0) return;
        // Swapping the list out empties it, so each notify block is submitted once. For example:
        // enter, enter, notify, leave (count 1, returns), leave (count 0) submits the block a
        // single time.
        due.swap(group->notifies);
        // Under the lock: a waiter may free the group as soon as it wakes.
        group->empty.notify_all();
    }
    // Submitted after the mutex is released, in the order the notifies were registered.
    for (auto& [queue, block] : due) dispatch_async(queue, std::move(block));
}

void dispatch_group_async(const dispatch_group_t& group, const dispatch_queue_t& queue, dispatch_block_t block) {
    if (!group || !queue || !block) return;
    // The enter happens before the block is queued, so a wait or notify issued right after this
    // call already sees the group as busy.
    dispatch_group_enter(group);
    dispatch_async(queue, [group, block = std::move(block)] {
        // Leave even when the block throws: the queue reports the exception.
        struct Leave {
            // Refers to the lambda's own copy of group, which lives as long as the Leave object
            // does.
            const dispatch_group_t& group;
            ~Leave() { dispatch_group_leave(group); }
        } leave{group};
        block();
    });
}

long dispatch_group_wait(const dispatch_group_t& group, dispatch_time_t timeout) {
    if (!group) return 0;
    std::unique_lock lock(group->mutex);
    // DispatchWaitUntil gives false when the timeout passes with count still above zero; that maps
    // to 1. A null group counts as empty.
    return DispatchWaitUntil(group->empty, lock, timeout, [&] { return group->count == 0; }) ? 0 : 1;
}

void dispatch_group_notify(const dispatch_group_t& group, const dispatch_queue_t& queue, dispatch_block_t block) {
    if (!group || !queue || !block) return;
    {
        std::lock_guard lock(group->mutex);
        // The check and the append share one lock with leave. A concurrent last leave either finds
        // this block in notifies, or this call sees count 0 and submits the block itself; it is
        // never done twice and never skipped.
        if (group->count > 0) {
            group->notifies.emplace_back(queue, std::move(block));
            return;
        }
    }
    dispatch_async(queue, std::move(block));
}
