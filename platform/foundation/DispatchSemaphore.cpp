// Dispatch semaphores (Dispatch.h).

#include <condition_variable>
#include <mutex>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchTiming.h"

// value counts the units available. waiters counts threads inside wait, so signal can report
// whether one was present.
class DispatchSemaphore {
public:
    std::mutex mutex;
    std::condition_variable available;
    long value = 0;
    long waiters = 0;
};

dispatch_semaphore_t dispatch_semaphore_create(long value) {
    // A negative start gives null, and every call on a null semaphore returns 0 at once.
    if (value < 0) return nullptr;
    auto semaphore = std::make_shared<DispatchSemaphore>();
    semaphore->value = value;
    return semaphore;
}

long dispatch_semaphore_wait(const dispatch_semaphore_t& semaphore, dispatch_time_t timeout) {
    if (!semaphore) return 0;
    std::unique_lock lock(semaphore->mutex);
    ++semaphore->waiters;
    bool taken = DispatchWaitUntil(semaphore->available, lock, timeout, [&] { return semaphore->value > 0; });
    --semaphore->waiters;
    if (!taken) return 1;
    // The unit is taken under the same lock as the check that found it.
    --semaphore->value;
    return 0;
}

long dispatch_semaphore_signal(const dispatch_semaphore_t& semaphore) {
    if (!semaphore) return 0;
    // Notified under the lock: the woken waiter may drop the last reference.
    std::lock_guard lock(semaphore->mutex);
    ++semaphore->value;
    semaphore->available.notify_one();
    // Non-zero when a thread was waiting; notify_one above wakes one of them.
    return semaphore->waiters > 0 ? 1 : 0;
}
