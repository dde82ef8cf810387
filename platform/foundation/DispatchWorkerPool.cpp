#include "platform/foundation/DispatchWorkerPool.h"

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

class Pool {
public:
    void submit(int priority, std::function<void()> work) {
        bool spawn = false;
        {
            std::lock_guard lock(mutex_);
            queues_[priority].push_back(std::move(work));
            if (idle_ > promised_) {
                ++promised_;
            } else if (threads_ < DispatchWorkerPool::kMaxWorkers) {
                ++threads_;
                spawn = true;
            }
        }
        if (spawn) {
            std::thread([this] { workerLoop(); }).detach();
        } else {
            wake_.notify_one();
        }
    }

private:
    bool takeLocked(std::function<void()>& work) {
        for (auto& queue : queues_) {
            if (queue.empty()) continue;
            work = std::move(queue.front());
            queue.pop_front();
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
            // Nothing came for a while and nobody was promised this worker.
            --threads_;
            return;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queues_[DispatchWorkerPool::kPriorityCount];
    int threads_ = 0;
    int idle_ = 0;
    int promised_ = 0;  // idle workers already woken for submitted work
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
