/*
 * Starts a named thread whose run loop runs in the default mode, and the constructor returns only
 * once that loop is about to run. perform() hands a block to the thread and waits for it, and the
 * destructor uses perform() to stop the loop.
 */
#include "tests/support/LoopingThread.h"

#include <condition_variable>
#include <mutex>

#include "platform/foundation/NSMachPort.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"

LoopingThread::LoopingThread(const std::string& name) {
    std::mutex mutex;
    std::condition_variable condition;
    bool running = false;
    thread_ = NSThread::create([&] {
        auto loop = NSRunLoop::currentRunLoop();
        // Gives the loop an input source in the default mode, so run() has something to wait on
        // rather than an empty mode.
        loop->addPort(NSMachPort::port(), NSDefaultRunLoopMode);
        {
            // Notified under the lock: the waiting constructor owns these.
            std::lock_guard lock(mutex);
            running = true;
            condition.notify_all();
        }
        loop->run();
    });
    thread_->setName(name);
    thread_->start();
    std::unique_lock lock(mutex);
    condition.wait(lock, [&] { return running; });
}

LoopingThread::~LoopingThread() {
    // Stops the loop from its own thread; because perform waits, the loop has been told to stop
    // before the destructor returns.
    perform([] { NSRunLoop::currentRunLoop()->stop(); });
}

std::shared_ptr<NSRunLoop> LoopingThread::runLoop() const { return thread_->runLoop(); }

void LoopingThread::perform(const std::function<void()>& block) { thread_->perform(block, true); }
