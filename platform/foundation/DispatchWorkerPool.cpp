#include "platform/foundation/DispatchWorkerPool.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ThreadTable.h"

namespace {

// How long a worker with nothing to do waits before it ends.
constexpr auto kIdleLifetime = std::chrono::seconds(5);
// How long work may wait for a busy worker before the pool adds a thread.
constexpr auto kStarvationDelay = std::chrono::milliseconds(1);

class Pool {
public:
    Pool() : eagerThreads_(std::max(2, static_cast<int>(std::thread::hardware_concurrency()))) {
        std::thread([this] { watchForStarvation(); }).detach();
    }

    void submit(int priority, std::function<void()> work) {
        bool spawn = false;
        std::shared_ptr<IdleWorker> woken;
        {
            std::lock_guard lock(mutex_);
            queues_[priority].push_back(std::move(work));
            ++queued_;
            if (!idle_.empty()) {
                woken = wakeIdleLocked();
            } else if (threads_ < eagerThreads_) {
                ++threads_;
                spawn = true;
            } else if (!starving_) {
                // The watcher looks again after its delay; one wake is enough.
                starving_ = true;
                watcher_.notify_one();
            }
        }
        // Woken after unlocking, so the worker does not wake only to wait
        // for the lock; the shared record outlives a worker that ends.
        if (woken) woken->wake();
        if (spawn) std::thread([this] { workerLoop(); }).detach();
    }

private:
    // An idle worker, sleeping on its own word so that the pool can choose
    // whom to wake. A bare futex rather than a condition variable: a woken
    // worker takes the pool's lock afresh, so the unlock that follows costs
    // no system call (after a condition wait the lock is marked contended).
    struct IdleWorker {
        std::atomic<uint32_t> woken{0};  // set under the pool's lock

        void wake() {
            ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&woken), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
        }
        // Sleeps until woken or until `lifetime` has passed.
        void sleep(std::chrono::nanoseconds lifetime) {
            const auto deadline = std::chrono::steady_clock::now() + lifetime;
            while (woken.load(std::memory_order_acquire) == 0) {
                const auto left = deadline - std::chrono::steady_clock::now();
                if (left <= std::chrono::nanoseconds::zero()) return;
                const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
                timespec timeout{static_cast<time_t>(seconds.count()), static_cast<long>((left - seconds).count())};
                ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&woken), FUTEX_WAIT_PRIVATE, 0, &timeout, nullptr, 0);
            }
        }
    };

    // Chooses the worker that went idle last: its cache is warm and it is
    // the likeliest to be running still. The caller notifies it.
    std::shared_ptr<IdleWorker> wakeIdleLocked() {
        auto worker = std::move(idle_.back());
        idle_.pop_back();
        worker->woken.store(1, std::memory_order_release);
        ++wokenPending_;
        return worker;
    }

    bool takeLocked(std::function<void()>& work) {
        for (auto& queue : queues_) {
            if (queue.empty()) continue;
            work = std::move(queue.front());
            queue.pop_front();
            --queued_;
            return true;
        }
        return false;
    }

    void workerLoop() {
        ThreadTableRegisterCurrent("dispatch-worker");
        std::unique_lock lock(mutex_);
        for (;;) {
            std::function<void()> work;
            if (takeLocked(work)) {
                lock.unlock();
                work();  // queue drains catch their blocks' exceptions themselves
                work = nullptr;
                lock.lock();
                continue;
            }
            auto self = std::make_shared<IdleWorker>();
            idle_.push_back(self);
            lock.unlock();
            self->sleep(kIdleLifetime);
            lock.lock();
            if (self->woken.load(std::memory_order_relaxed)) {
                --wokenPending_;
                continue;
            }
            // Nothing came for a while: leave the idle list and end.
            idle_.erase(std::find(idle_.begin(), idle_.end(), self));
            --threads_;
            return;
        }
    }

    // Adds a thread when work has waited too long with every worker busy
    // (perhaps blocked waiting for that very work).
    void watchForStarvation() {
        ThreadTableRegisterCurrent("dispatch-pool");
        std::unique_lock lock(mutex_);
        for (;;) {
            watcher_.wait(lock, [&] { return starving_; });
            watcher_.wait_for(lock, kStarvationDelay);
            if (queued_ <= wokenPending_) {
                starving_ = false;
                continue;
            }
            if (!idle_.empty()) {
                wakeIdleLocked()->wake();
            } else if (threads_ < DispatchWorkerPool::kMaxWorkers) {
                ++threads_;
                std::thread([this] { workerLoop(); }).detach();
            }
        }
    }

    const int eagerThreads_;
    std::mutex mutex_;
    std::condition_variable watcher_;
    std::deque<std::function<void()>> queues_[DispatchWorkerPool::kPriorityCount];
    std::vector<std::shared_ptr<IdleWorker>> idle_;  // most recently idle last
    long queued_ = 0;
    long wokenPending_ = 0;  // woken workers that have not taken work yet
    int threads_ = 0;
    bool starving_ = false;
};

}  // namespace

int DispatchWorkerPool::priorityIndex(long priority) {
    if (priority == DISPATCH_QUEUE_PRIORITY_HIGH) return 0;
    if (priority == DISPATCH_QUEUE_PRIORITY_LOW) return 2;
    if (priority == DISPATCH_QUEUE_PRIORITY_BACKGROUND) return 3;
    return 1;
}

void DispatchWorkerPool::submit(int priorityIndex, std::function<void()> work) {
    // Never destroyed: worker threads may outlive static destruction at exit.
    static Pool* pool = new Pool();
    pool->submit(priorityIndex, std::move(work));
}
