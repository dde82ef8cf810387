// links: platform_foundation
//
// Keeps the concurrency spine lean: posting blocks to a serial queue and
// main-queue round trips, each next to a bare mutex-and-condition-variable
// queue doing the same work in the same run. The spine should stay within
// three times the bare queue's time.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"

namespace {

constexpr int kBlocks = 1000000;

// The simplest queue that does the job: one worker thread, one lock, one
// condition variable, std::function blocks.
class BareQueue {
public:
    BareQueue() : worker_([this] { run(); }) {}
    ~BareQueue() {
        post(nullptr);
        worker_.join();
    }
    void post(std::function<void()> block) {
        {
            std::lock_guard lock(mutex_);
            blocks_.push_back(std::move(block));
        }
        condition_.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> block;
            {
                std::unique_lock lock(mutex_);
                condition_.wait(lock, [&] { return !blocks_.empty(); });
                block = std::move(blocks_.front());
                blocks_.pop_front();
            }
            if (!block) return;
            block();
        }
    }

    std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<std::function<void()>> blocks_;
    std::thread worker_;
};

// A one-shot flag the posting thread waits on.
class Done {
public:
    void signal() {
        std::lock_guard lock(mutex_);
        done_ = true;
        condition_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [&] { return done_; });
        done_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool done_ = false;
};

void SerialQueueMillionBlocks(benchmark::State& state) {
    auto queue = dispatch_queue_create("bench.serial");
    long counter = 0;
    Done done;
    for (auto _ : state) {
        for (int i = 0; i < kBlocks; ++i) dispatch_async(queue, [&counter] { ++counter; });
        dispatch_async(queue, [&done] { done.signal(); });
        done.wait();
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(SerialQueueMillionBlocks)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BareQueueMillionBlocks(benchmark::State& state) {
    BareQueue queue;
    long counter = 0;
    Done done;
    for (auto _ : state) {
        for (int i = 0; i < kBlocks; ++i) queue.post([&counter] { ++counter; });
        queue.post([&done] { done.signal(); });
        done.wait();
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BareQueueMillionBlocks)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The benchmark thread is the main thread: a block hops to a serial queue,
// which sends a block back to the main queue; the main run loop runs it.
void MainQueueRoundTrip(benchmark::State& state) {
    NSThread::markCurrentAsMain();
    auto worker = dispatch_queue_create("bench.worker");
    auto main = dispatch_get_main_queue();
    auto loop = NSRunLoop::mainRunLoop();
    bool arrived = false;
    for (auto _ : state) {
        arrived = false;
        dispatch_async(worker, [&] { dispatch_async(main, [&] { arrived = true; }); });
        while (!arrived) loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MainQueueRoundTrip)->UseRealTime();

void BareQueueRoundTrip(benchmark::State& state) {
    BareQueue worker;
    // The "main queue": blocks the benchmark thread waits for and runs.
    std::mutex mutex;
    std::condition_variable condition;
    std::deque<std::function<void()>> mainBlocks;
    bool arrived = false;
    for (auto _ : state) {
        arrived = false;
        worker.post([&] {
            std::lock_guard lock(mutex);
            mainBlocks.push_back([&] { arrived = true; });
            condition.notify_one();
        });
        while (!arrived) {
            std::function<void()> block;
            {
                std::unique_lock lock(mutex);
                condition.wait(lock, [&] { return !mainBlocks.empty(); });
                block = std::move(mainBlocks.front());
                mainBlocks.pop_front();
            }
            block();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BareQueueRoundTrip)->UseRealTime();

}  // namespace
