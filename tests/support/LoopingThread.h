#pragma once
// A thread that runs its run loop in the default mode until the object is
// destroyed, as the network thread does; for tests that need a run loop
// other than the main one. perform() runs a block there and waits for it.

#include <functional>
#include <memory>
#include <string>

class NSThread;
class NSRunLoop;

class LoopingThread {
public:
    explicit LoopingThread(const std::string& name = "test-loop");
    ~LoopingThread();
    LoopingThread(const LoopingThread&) = delete;
    LoopingThread& operator=(const LoopingThread&) = delete;

    const std::shared_ptr<NSThread>& thread() const { return thread_; }
    std::shared_ptr<NSRunLoop> runLoop() const;
    // Runs `block` on the thread and returns once it has run.
    void perform(const std::function<void()>& block);

private:
    std::shared_ptr<NSThread> thread_;
};
