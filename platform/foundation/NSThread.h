#pragma once
// NSThread: a named thread of the system, with its own run loop.
//
// Which thread is the main thread: the thread that called markCurrentAsMain()
// if one did before the main thread was first needed, else the process's
// initial thread. It is fixed the first time anything asks for it
// (mainThread(), isMainThread(), NSRunLoop::mainRunLoop(),
// dispatch_get_main_queue(), ...) and never changes afterwards; marking
// another thread after that raises NSInternalInconsistencyException. The
// application's main and test programs whose main thread is not the initial
// one call markCurrentAsMain() first thing.
//
// Names: name() keeps the full text; the kernel's copy (what debuggers and
// /proc show) is cut to 15 bytes on a character boundary. The full names and
// the running queue labels are also kept in the thread table (ThreadTable.h).
//
// Threads are detached: the object stays valid after the thread ends
// (isFinished()). An exception escaping the thread's block is caught and
// reported on standard error; it never ends the process from here.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"

class NSRunLoop;

class NSThread final : public NSObject {
    struct Passkey {};

public:
    // A thread that will run `block` once started.
    static std::shared_ptr<NSThread> create(std::function<void()> block);
    // create() and start() in one step.
    static std::shared_ptr<NSThread> detachNewThreadWithBlock(std::function<void()> block);

    static std::shared_ptr<NSThread> currentThread();
    static std::shared_ptr<NSThread> mainThread();
    static bool isMainThread();
    static void markCurrentAsMain();
    static void sleepForTimeInterval(double seconds);

    // Starts the thread; raises NSInvalidArgumentException when started twice.
    void start();
    // Only sets the flag; the thread's block decides what to do with it.
    void cancel();
    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;

    std::string name() const;
    // From any thread. The kernel's copy and the thread table follow when
    // the name is set before start() or by the thread itself.
    void setName(const std::string& name);
    // The kernel's thread id; 0 before the thread has started.
    pid_t threadId() const;

    // This thread's run loop, made on first use from any thread. Owned by the
    // thread object; what is scheduled on it after the thread ended is dropped.
    std::shared_ptr<NSRunLoop> runLoop();

    // Runs `block` on this thread's run loop, in `modes` (the common modes when
    // empty), after the blocks queued before it. With waitUntilDone the caller
    // blocks until it has run; when called on this very thread it then runs at
    // once instead. A block for a thread that has ended is dropped (a waiting
    // caller is released). It only runs while the thread runs its run loop.
    void perform(std::function<void()> block, bool waitUntilDone, std::vector<std::string> modes = {});
    static void performOnMainThread(std::function<void()> block, bool waitUntilDone,
                                    std::vector<std::string> modes = {});

    NSThread(Passkey, std::function<void()> block);
    ~NSThread() override;

private:
    static std::shared_ptr<NSThread> adoptCurrent(const std::string& name);
    void applyKernelName();
    void finish();

    mutable std::mutex mutex_;
    std::function<void()> block_;
    std::string name_;
    pid_t threadId_ = 0;
    unsigned long handle_ = 0;  // pthread_t of the running thread, 0 before start
    bool started_ = false;
    bool executing_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
    std::shared_ptr<NSRunLoop> runLoop_;

    friend struct NSThreadExitGuard;
};
