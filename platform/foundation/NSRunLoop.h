#pragma once
// NSRunLoop: the event loop of one thread. It waits for input (file
// descriptors, performed blocks, the main dispatch queue on the main thread)
// and fires timers, in one mode at a time.
//
// Threading: each thread has at most one run loop (NSThread::runLoop()); only
// that thread may run it (run/runMode/runUntilDate/runUntil raise
// NSInternalInconsistencyException elsewhere). Everything else (adding
// timers, file sources, ports, observers, performing blocks, stop, wakeUp) is
// safe from any thread and wakes the loop. Runs may nest: a callback may run
// the same loop again, in the same or another mode.
//
// Modes: an item is scheduled in named modes and is served only while the
// loop runs in one of them. NSRunLoopCommonModes stands for every mode in the
// loop's common set: the default mode plus what addCommonMode added.
//
// One turn of the loop, in order:
//  1. blocks performed with performBlock (those queued before the turn began,
//     in the order they were queued);
//  2. due timers, earliest first (a timer never fires inside its own block);
//  3. on the main thread in a common mode: the main dispatch queue, the blocks
//     queued before the turn began, in order;
//  4. performed blocks queued meanwhile;
//  5. if nothing was handled: wait until a file descriptor is ready, a block
//     is performed, the next timer is due (at most its tolerance late), the
//     limit date passes or wakeUp/stop is called; then the ready
//     descriptors' callbacks.
// Observers hear Entry, BeforeTimers, BeforeSources, BeforeWaiting (only
// before a real wait), AfterWaiting and Exit.
// runMode returns after a turn that handled input (performed blocks, the main
// queue, file descriptors; timers do not count), when the limit passes, on
// stop(), or at once (returning false) when the mode has nothing scheduled.
// The main run loop's common modes always have the main queue scheduled.
//
// Failure: an exception escaping a callback is caught and reported on
// standard error; the loop goes on.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSObject.h"

class NSTimer;
class NSMachPort;
class NSThread;
class RunLoopFileSource;
class RunLoopObserver;
class RunLoopState;

inline constexpr const char* NSDefaultRunLoopMode = "NSDefaultRunLoopMode";
inline constexpr const char* NSRunLoopCommonModes = "NSRunLoopCommonModes";

enum RunLoopActivity : unsigned {
    RunLoopEntry = 1u << 0,
    RunLoopBeforeTimers = 1u << 1,
    RunLoopBeforeSources = 1u << 2,
    RunLoopBeforeWaiting = 1u << 5,
    RunLoopAfterWaiting = 1u << 6,
    RunLoopExit = 1u << 7,
    RunLoopAllActivities = 0xFFu,
};

class NSRunLoop final : public NSObject {
    struct Passkey {};

public:
    static std::shared_ptr<NSRunLoop> currentRunLoop();
    static std::shared_ptr<NSRunLoop> mainRunLoop();

    // Runs the default mode until stop() or until nothing is scheduled in it.
    void run();
    // Runs the default mode until `limit`, stop(), or nothing is scheduled.
    void runUntilDate(const NSDate& limit);
    // Runs `mode` once (see above). A limit in the past polls once without waiting.
    bool runMode(const std::string& mode, const NSDate& limit);
    // Runs `mode` until `predicate` holds or `realSeconds` of real time have
    // passed, whatever clock timers use; returns the predicate's last answer.
    // Tests spin the main run loop with it; it never sleeps longer than needed.
    bool runUntil(const std::function<bool()>& predicate, double realSeconds,
                  const std::string& mode = NSDefaultRunLoopMode);
    // Makes the innermost running runMode return (or the next one to start,
    // when the loop is not running at the moment).
    void stop();
    // Interrupts a wait, so that the loop looks at its items again.
    void wakeUp();
    // The mode of the innermost run on this loop, "" when not running.
    std::string currentMode() const;
    bool isMain() const;

    void addCommonMode(const std::string& mode);
    // Every mode this loop has run in or had an item scheduled for, the
    // common ones included (NSRunLoopCommonModes itself is not a mode).
    std::vector<std::string> allModes() const;

    // The loop keeps the timer until it is invalidated (a one-shot timer
    // invalidates itself after firing). A timer belongs to one run loop;
    // adding it to another raises NSInvalidArgumentException.
    void addTimer(const std::shared_ptr<NSTimer>& timer, const std::string& mode);

    // A port keeps its modes non-empty, so that run() does not return.
    void addPort(const std::shared_ptr<NSMachPort>& port, const std::string& mode);
    void removePort(const std::shared_ptr<NSMachPort>& port, const std::string& mode);

    // Queues `block` to run on this loop's thread in `modes` (common when empty).
    void performBlock(std::function<void()> block, std::vector<std::string> modes = {});

    // Runs `block` after `delay` seconds in `modes` (default mode when empty),
    // as a one-shot timer. `target` (may be null) identifies the request for
    // cancelPreviousPerformRequestsWithTarget, which cancels the pending
    // requests of that target on this loop.
    void performAfterDelay(const void* target, double delay, std::function<void()> block,
                           std::vector<std::string> modes = {});
    void cancelPreviousPerformRequestsWithTarget(const void* target);

    // Watches `fd` for the events of `interest` (RunLoopFileSource::Read /
    // Write) and calls `callback` with the ready events on this loop's thread,
    // while the loop runs in one of `modes` (common when empty). Level
    // triggered: the callback comes again on each turn while the fd stays
    // ready. The caller keeps owning the fd and closes it after invalidating.
    std::shared_ptr<RunLoopFileSource> addFileDescriptor(int fd, unsigned interest,
                                                         std::function<void(unsigned events)> callback,
                                                         std::vector<std::string> modes = {});

    // Calls `callback` at each of the `activities` while the loop runs in
    // `modes` (common when empty), on the loop's thread, until invalidated.
    std::shared_ptr<RunLoopObserver> observeActivities(unsigned activities,
                                                       std::function<void(RunLoopActivity activity)> callback,
                                                       std::vector<std::string> modes = {});

    // ---- Hosting: another event loop sleeps in this one's place ----
    // A host with an event loop of its own (the desktop host's GTK main loop)
    // drives this loop without busy-waiting: it watches hostWaitDescriptor()
    // for reading (ready when a watched descriptor is, or the loop was woken),
    // calls prepareHostWait before it sleeps and sleeps at most the time it
    // returns, calls finishHostWait once awake, then serveHostTurn. Owner
    // thread only (wakeUp and the adding of items stay safe from anywhere).
    int hostWaitDescriptor() const;
    // Milliseconds the host may sleep: 0 when work is ready, -1 for as long
    // as it likes (until the descriptor is ready), else until the next timer
    // of `mode` is due. Wake-ups from now on make the descriptor readable.
    int prepareHostWait(const std::string& mode);
    void finishHostWait();
    // One turn of `mode` without waiting: performed blocks, due timers, the
    // main queue (main loop, common mode) and ready descriptors. True when
    // it handled input.
    bool serveHostTurn(const std::string& mode);

    NSRunLoop(Passkey, pid_t ownerThreadId, bool isMain);
    ~NSRunLoop() override;

private:
    friend class NSThread;
    friend class NSTimer;
    friend class RunLoopFileSource;
    friend class RunLoopObserver;

    static std::shared_ptr<NSRunLoop> make(pid_t ownerThreadId, bool isMain);
    // The owning thread started (for a loop made before its thread ran).
    void setOwner(pid_t ownerThreadId);
    // The owning thread ended: drop everything and refuse new items.
    void retire();

    std::unique_ptr<RunLoopState> state_;
};

// A file descriptor watched by a run loop (NSRunLoop::addFileDescriptor).
// All members are safe from any thread. After invalidate() returns on the
// loop's thread no callback runs any more; called from another thread, a
// callback already running may still finish.
class RunLoopFileSource final {
    struct Passkey {};

public:
    enum Events : unsigned { None = 0, Read = 1u << 0, Write = 1u << 1, Error = 1u << 2 };

    int fileDescriptor() const { return fd_; }
    unsigned interest() const;
    // Replaces the watched events; None keeps the source but watches nothing.
    void setInterest(unsigned interest);
    void invalidate();
    bool isValid() const;

    RunLoopFileSource(Passkey, std::weak_ptr<NSRunLoop> loop, uint64_t id, int fd);

private:
    friend class NSRunLoop;
    std::weak_ptr<NSRunLoop> loop_;
    uint64_t id_ = 0;
    int fd_ = -1;
};

// An activity observer of a run loop (NSRunLoop::observeActivities).
class RunLoopObserver final {
    struct Passkey {};

public:
    void invalidate();
    bool isValid() const;

    RunLoopObserver(Passkey, std::weak_ptr<NSRunLoop> loop, uint64_t id);

private:
    friend class NSRunLoop;
    std::weak_ptr<NSRunLoop> loop_;
    uint64_t id_ = 0;
};
