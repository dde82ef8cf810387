/*
 * Implements NSThread over detached std::threads and pthreads, tying each system thread to one
 * shared NSThread object through the thread-local tCurrent. start() and currentThread() set
 * tCurrent. Its destructor at thread exit calls finish(), which retires the run loop and leaves
 * the thread table. The main thread's kernel id is fixed once under gMainMutex, by
 * markCurrentAsMain() or else as the process id, and mainThread() makes its object once. perform()
 * queues blocks on the target's run loop and, when waiting, blocks on a Latch that opens when the
 * queued block is destroyed.
 */
#include "platform/foundation/NSThread.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "platform/foundation/CallbackExceptions.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/ThreadTable.h"

namespace {

std::mutex gMainMutex;
// The id is read without the lock on the fast path. The first caller to find it unset fixes it to
// the process id, the initial thread's kernel id, unless markCurrentAsMain() stored another first.
std::atomic<pid_t> gMainThreadId{0};
std::shared_ptr<NSThread>* gMainThread = nullptr;  // made once, never freed: used until the very end

pid_t mainThreadId() {
    pid_t id = gMainThreadId.load(std::memory_order_acquire);
    if (id) return id;
    std::lock_guard lock(gMainMutex);
    if (!gMainThreadId.load()) gMainThreadId.store(::getpid(), std::memory_order_release);
    return gMainThreadId.load();
}

// The kernel keeps 15 bytes of a name; cut on a UTF-8 character boundary.
std::string kernelName(const std::string& name) {
    // Example: for a 17-byte name whose byte at index 15 continues a two-byte character, cut moves
    // back to 14, so no half character reaches the kernel.
    if (name.size() <= 15) return name;
    std::size_t cut = 15;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

std::string currentKernelName() {
    char buffer[16] = {};
    if (::pthread_getname_np(::pthread_self(), buffer, sizeof buffer) != 0) return {};
    return buffer;
}

// Opens once; waiters see everything done before open().
class Latch {
public:
    void open() {
        // Under the lock: a waiter may free the latch as soon as it wakes.
        std::lock_guard lock(mutex_);
        open_ = true;
        condition_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool open_ = false;
};

// Opens the latch when the block holding it is destroyed, whether it ran or
// was dropped by a run loop whose thread had ended.
struct OpenOnDestroy {
    std::shared_ptr<Latch> latch;
    ~OpenOnDestroy() {
        if (latch) latch->open();
    }
};

}  // namespace

// Marks the thread finished when it ends, for threads of every origin.
struct NSThreadExitGuard {
    std::shared_ptr<NSThread> thread;
    ~NSThreadExitGuard() {
        if (thread) thread->finish();
    }
};

namespace {
// Set only by start() and currentThread(). A thread that never calls either has no NSThread and
// gets no finish() at exit.
thread_local NSThreadExitGuard tCurrent;
}  // namespace

NSThread::NSThread(Passkey, std::function<void()> block) : block_(std::move(block)) {}

NSThread::~NSThread() = default;

std::shared_ptr<NSThread> NSThread::create(std::function<void()> block) {
    return std::make_shared<NSThread>(Passkey{}, std::move(block));
}

std::shared_ptr<NSThread> NSThread::detachNewThreadWithBlock(std::function<void()> block) {
    auto thread = create(std::move(block));
    thread->start();
    return thread;
}

// Wraps a running thread that start() did not make. It has no block and counts as already started
// and executing, so start() on it raises.
std::shared_ptr<NSThread> NSThread::adoptCurrent(const std::string& name) {
    auto thread = create(nullptr);
    {
        std::lock_guard lock(thread->mutex_);
        thread->name_ = name;
        thread->threadId_ = CurrentKernelThreadId();
        thread->handle_ = ::pthread_self();
        thread->started_ = true;
        thread->executing_ = true;
    }
    ThreadTableRegisterCurrent(name);
    return thread;
}

std::shared_ptr<NSThread> NSThread::currentThread() {
    if (tCurrent.thread) return tCurrent.thread;
    // The main thread's object comes from mainThread(), which cannot know the pthread handle. It
    // gets that handle and its thread-table entry here, the first time the main thread asks.
    if (CurrentKernelThreadId() == mainThreadId()) {
        auto main = mainThread();
        {
            std::lock_guard lock(main->mutex_);
            main->handle_ = ::pthread_self();
        }
        ThreadTableRegisterCurrent(main->name());
        tCurrent.thread = main;
    } else {
        tCurrent.thread = adoptCurrent(currentKernelName());
    }
    return tCurrent.thread;
}

std::shared_ptr<NSThread> NSThread::mainThread() {
    // mainThreadId() runs before the lock because it may take gMainMutex itself, which is not
    // recursive.
    pid_t id = mainThreadId();
    std::lock_guard lock(gMainMutex);
    if (!gMainThread) {
        auto thread = create(nullptr);
        thread->name_ = "main";
        thread->threadId_ = id;
        thread->started_ = true;
        thread->executing_ = true;
        gMainThread = new std::shared_ptr<NSThread>(thread);
    }
    return *gMainThread;
}

bool NSThread::isMainThread() { return CurrentKernelThreadId() == mainThreadId(); }

void NSThread::markCurrentAsMain() {
    pid_t me = CurrentKernelThreadId();
    {
        std::lock_guard lock(gMainMutex);
        pid_t fixed = gMainThreadId.load();
        if (fixed == 0) {
            gMainThreadId.store(me, std::memory_order_release);
        } else if (fixed != me) {
            NSException::raise(NSInternalInconsistencyException,
                               "the main thread was fixed before markCurrentAsMain() was called on another thread");
        }
    }
    currentThread();
}

void NSThread::sleepForTimeInterval(double seconds) {
    // Zero, negative and NaN intervals return at once, since none of them compares greater than 0.
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void NSThread::start() {
    std::function<void()> block;
    {
        std::lock_guard lock(mutex_);
        if (started_) NSException::raise(NSInvalidArgumentException, "a thread can only be started once");
        started_ = true;
        block = std::move(block_);
    }
    auto self = sharedFromThis<NSThread>();
    // The lambda holds self, keeping the object alive while the thread starts even if every caller
    // has dropped it. tCurrent then holds it until the thread exits.
    std::thread([self, block = std::move(block)] {
        tCurrent.thread = self;
        std::shared_ptr<NSRunLoop> loop;
        {
            std::lock_guard lock(self->mutex_);
            self->threadId_ = CurrentKernelThreadId();
            self->handle_ = ::pthread_self();
            self->executing_ = true;
            // A run loop made before start() got thread id 0; it learns its owner here, on the new
            // thread.
            loop = self->runLoop_;
        }
        if (loop) loop->setOwner(CurrentKernelThreadId());
        self->applyKernelName();
        ThreadTableRegisterCurrent(self->name());
        if (block) CallCatchingExceptions("a thread's block", block);
    }).detach();
}

void NSThread::finish() {
    std::shared_ptr<NSRunLoop> loop;
    {
        std::lock_guard lock(mutex_);
        executing_ = false;
        finished_ = true;
        loop = runLoop_;
    }
    // After retirement the loop drops what is scheduled on it, which also releases callers waiting
    // in perform().
    if (loop) loop->retire();
    ThreadTableUnregisterCurrent();
}

void NSThread::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
}

bool NSThread::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool NSThread::isExecuting() const {
    std::lock_guard lock(mutex_);
    return executing_;
}

bool NSThread::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

std::string NSThread::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void NSThread::setName(const std::string& name) {
    bool onItself = false;
    {
        std::lock_guard lock(mutex_);
        name_ = name;
        // Before start(), threadId_ is 0, so nothing is applied here; start() applies name_ on the
        // new thread.
        onItself = threadId_ == CurrentKernelThreadId();
    }
    // Another running thread keeps its kernel name: naming a thread that may
    // have ended through its handle is not safe.
    if (onItself) {
        applyKernelName();
        ThreadTableSetCurrentName(name);
    }
}

void NSThread::applyKernelName() {
    ::pthread_setname_np(::pthread_self(), kernelName(name()).c_str());
}

pid_t NSThread::threadId() const {
    std::lock_guard lock(mutex_);
    return threadId_;
}

std::shared_ptr<NSRunLoop> NSThread::runLoop() {
    std::lock_guard lock(mutex_);
    if (!runLoop_) {
        // isMain needs a known id: before start(), threadId_ is 0 and the loop is made as not
        // main.
        bool isMain = threadId_ != 0 && threadId_ == mainThreadId();
        runLoop_ = NSRunLoop::make(threadId_, isMain);
        // A loop first asked for after the thread ended is retired at once, so blocks sent to it
        // are dropped rather than kept.
        if (finished_) runLoop_->retire();
    }
    return runLoop_;
}

void NSThread::perform(std::function<void()> block, bool waitUntilDone, std::vector<std::string> modes) {
    if (!block) return;
    // Waiting for one's own run loop would never return, so on this very thread the block runs
    // inline.
    if (waitUntilDone && CurrentKernelThreadId() == threadId()) {
        CallCatchingExceptions("a block performed on a thread", block);
        return;
    }
    auto loop = runLoop();
    if (!waitUntilDone) {
        loop->performBlock(std::move(block), std::move(modes));
        return;
    }
    auto latch = std::make_shared<Latch>();
    {
        // The braces end the local opener before waiting, leaving only the copy inside the queued
        // block. Destroying that block, after it ran or when a retired loop drops it, opens the
        // latch; if the local reference were still held, the wait would never end.
        auto opener = std::make_shared<OpenOnDestroy>();
        opener->latch = latch;
        loop->performBlock([block = std::move(block), opener] { block(); }, std::move(modes));
    }
    latch->wait();
}

void NSThread::performOnMainThread(std::function<void()> block, bool waitUntilDone, std::vector<std::string> modes) {
    mainThread()->perform(std::move(block), waitUntilDone, std::move(modes));
}
