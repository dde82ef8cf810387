#include "platform/foundation/DispatchWorkerPool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            queues_[priority].push_back(std::move(work));
            ++queued_;
            if (idle_ > promised_) {
                ++promised_;
                wake = true;
            } else if (threads_ < eagerThreads_) {
                ++threads_;
                spawn = true;
            } else {
                starving_ = true;
                watcher_.notify_one();
            }
        }
        if (spawn) std::thread([this] { workerLoop(); }).detach();
        if (wake) wake_.notify_one();
    }

private:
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
            ++idle_;
            bool woken = wake_.wait_for(lock, kIdleLifetime, [&] { return promised_ > 0; });
            --idle_;
            if (woken) {
                --promised_;
                continue;
            }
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
            bool unserved = queued_ > promised_;
            if (!unserved) {
                starving_ = false;
                continue;
            }
            if (idle_ > promised_) {
                ++promised_;
                wake_.notify_one();
            } else if (threads_ < DispatchWorkerPool::kMaxWorkers) {
                ++threads_;
                std::thread([this] { workerLoop(); }).detach();
            }
        }
    }

    const int eagerThreads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable watcher_;
    std::deque<std::function<void()>> queues_[DispatchWorkerPool::kPriorityCount];
    long queued_ = 0;
    int threads_ = 0;
    int idle_ = 0;
    int promised_ = 0;  // idle workers already woken for submitted work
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
