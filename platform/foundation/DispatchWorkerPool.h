#pragma once
// The worker threads behind every queue but the main one (internal to
// dispatch). Work is taken highest priority first, in submission order within
// a priority.
//
// Threads: an idle worker is woken for new work, the one that went idle last
// first (its cache is warm); up to one thread per processor starts as soon
// as work finds no idle worker. Beyond that, work that has waited a millisecond without a worker
// taking it gets a new thread (up to kMaxWorkers), so a block that waits for
// a later block never starves it, while a worker that is merely finishing
// its previous block does not cause a new thread. Idle workers end after a
// few seconds.

#include <functional>

class DispatchWorkerPool {
public:
    static constexpr int kPriorityCount = 4;  // high, default, low, background
    static constexpr int kMaxWorkers = 128;

    static int priorityIndex(long priority);
    static void submit(int priorityIndex, std::function<void()> work);
};
