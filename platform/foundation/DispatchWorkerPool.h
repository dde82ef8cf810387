#pragma once
// The worker threads behind every queue but the main one (internal to
// dispatch). Work is taken highest priority first, in submission order within
// a priority. A thread is started whenever work arrives and no idle worker is
// already promised to it, so a block that waits for a later block never
// starves it (up to kMaxWorkers threads); idle workers end after a while.

#include <functional>

class DispatchWorkerPool {
public:
    static constexpr int kPriorityCount = 4;  // high, default, low, background
    static constexpr int kMaxWorkers = 128;

    static int priorityIndex(long priority);
    static void submit(int priorityIndex, std::function<void()> work);
};
