/*
 * Runs one thread's event loop on top of epoll. RunLoopState holds everything registered on a loop
 * (timers, descriptors, observers, ports, queued blocks and the sets of modes) behind one mutex.
 * ModeRun drives a single run of a mode as repeated turns: perform queued blocks, fire due timers,
 * drain the main queue on the main loop, then wait in epoll and call the callbacks of ready
 * descriptors. NSRunLoop's add and perform methods may be called from any thread and wake the
 * owner, while the run and host-wait methods demand the owning thread. Callbacks are copied out
 * under the mutex and called after it is released, so they may add to or invalidate things on the
 * same loop. RunLoopFileSource and RunLoopObserver keep a weak loop pointer and an id, and act
 * only while both still resolve.
 */
#include "platform/foundation/NSRunLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include "platform/foundation/CallbackExceptions.h"
#include "platform/foundation/DispatchMainQueueDrain.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSMachPort.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSTimer.h"
#include "platform/foundation/ThreadTable.h"

namespace {

// Means "no deadline". `waitTimeoutMs` turns it into -1, which epoll_wait takes as an unbounded
// wait.
constexpr double kForever = std::numeric_limits<double>::infinity();
// The epoll tag of the eventfd. Registered sources take ids from `nextId`, which starts at 1, so
// they never collide with it.
constexpr uint64_t kWakeId = 0;
// While a predicate is given, each wait is capped at 2 ms.
constexpr double kPredicatePollInterval = 0.002;

using Modes = std::vector<std::string>;

// An empty list means the single fallback mode. Callers pass the common modes or the default mode
// as the fallback.
Modes normalised(Modes modes, const char* fallback) {
    if (modes.empty()) modes.emplace_back(fallback);
    return modes;
}

// Real elapsed time, independent of MonotonicClock. `runUntil` measures its seconds with it even
// when the monotonic clock is virtual.
double realNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A limit date as a MonotonicClock time.
double clockTimeOf(const NSDate& limit) {
    // The wall-clock limit becomes an offset from now. For example, a limit 3 s ahead becomes
    // MonotonicClock::now() + 3; a limit in the past gives a time already passed, so the run ends
    // after its first turn.
    double remaining = limit.timeIntervalSinceReferenceDate() - NSDate::now().timeIntervalSinceReferenceDate();
    // A limit more than 1e9 seconds away is treated as no limit at all.
    if (remaining > 1e9) return kForever;  // the distant future
    return MonotonicClock::now() + remaining;
}

// Only input and output are requested, because epoll reports errors and hang-ups without being
// asked.
uint32_t epollEventsFor(unsigned interest) {
    uint32_t events = 0;
    if (interest & RunLoopFileSource::Read) events |= EPOLLIN;
    if (interest & RunLoopFileSource::Write) events |= EPOLLOUT;
    return events;
}

}  // namespace

// Everything a run loop holds. The mutex guards all members except those
// only the owning thread touches (marked).
class RunLoopState {
public:
    // `target` is set only by `performAfterDelay`, so that
    // `cancelPreviousPerformRequestsWithTarget` can find the entry.
    struct TimerEntry {
        std::shared_ptr<NSTimer> timer;
        Modes modes;
        const void* target = nullptr;
    };
    struct FileEntry {
        int fd = -1;
        unsigned interest = 0;
        // The callback is shared so that a turn can keep it alive while invalidation erases the
        // entry.
        std::shared_ptr<const std::function<void(unsigned)>> callback;
        Modes modes;
        uint32_t registeredEvents = 0;  // what epoll watches now; 0 when not added
    };
    struct ObserverEntry {
        unsigned activities = 0;
        std::shared_ptr<const std::function<void(RunLoopActivity)>> callback;
        Modes modes;
    };
    // There is one entry per port and mode. In this file these entries serve only to keep a mode
    // non-empty in `hasItemsLocked`.
    struct PortEntry {
        std::shared_ptr<NSMachPort> port;
        std::string mode;
    };
    struct PerformEntry {
        std::function<void()> block;
        Modes modes;
    };

    // The eventfd is watched under the fixed tag kWakeId so that a wake makes epoll_wait return.
    RunLoopState(pid_t ownerThreadId, bool isMain) : owner(ownerThreadId), isMain(isMain) {
        epollFd = ::epoll_create1(EPOLL_CLOEXEC);
        wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Edge-triggered: each write reports once, so a wake-up costs no
        // read to rearm it (the count itself is never looked at, and would
        // take centuries of wakes to fill).
        epoll_event event{};
        event.events = EPOLLIN | EPOLLET;
        event.data.u64 = kWakeId;
        ::epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &event);
    }
    ~RunLoopState() {
        // Removing the listener stops the clock from calling back into this loop after it is
        // destroyed.
        if (clockListener) MonotonicClock::removeWakeListener(clockListener);
        ::close(wakeFd);
        ::close(epollFd);
    }

    // NSRunLoopCommonModes stands for the whole common set, so it is never listed as a mode of its
    // own.
    void noteModesLocked(const Modes& modes) {
        for (const auto& mode : modes)
            if (mode != NSRunLoopCommonModes) knownModes.insert(mode);
    }

    // Wakes a sleeping loop. The counter lets a loop about to sleep notice
    // wakes without a system call; the eventfd is written only when the loop
    // has said it sleeps (both sides use sequentially consistent order).
    void wake() {
        wakeCount.fetch_add(1);
        if (sleeping.load()) {
            uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
        }
    }

    // An entry is active if it names `mode` directly, or if it names the common placeholder and
    // `mode` is common. For example, {common} is active in the default mode but not in "tracking"
    // until `addCommonMode("tracking")`.
    bool activeIn(const Modes& modes, const std::string& mode) const {
        for (const auto& m : modes)
            if (m == mode || (m == NSRunLoopCommonModes && commonModes.count(mode))) return true;
        return false;
    }
    bool isCommon(const std::string& mode) const { return commonModes.count(mode) != 0; }

    bool hasItemsLocked(const std::string& mode) const {
        // In a common mode the main loop always counts as having items, because the dispatch main
        // queue may gain work, so it never returns for lack of sources.
        if (isMain && isCommon(mode)) return true;
        for (const auto& entry : timers)
            if (entry.timer->isValid() && activeIn(entry.modes, mode)) return true;
        for (const auto& [id, entry] : files)
            if (activeIn(entry.modes, mode)) return true;
        for (const auto& entry : ports)
            if (activeIn({entry.mode}, mode)) return true;
        for (const auto& entry : performs)
            if (activeIn(entry.modes, mode)) return true;
        return false;
    }

    // Brings epoll in line with what `mode` should watch for one source.
    void syncFileLocked(uint64_t id, FileEntry& entry) {
        // Nothing is watched until a mode has been synced, or while the source is not active in
        // the synced mode.
        uint32_t desired = (!syncedMode.empty() && activeIn(entry.modes, syncedMode)) ? epollEventsFor(entry.interest) : 0;
        if (desired == entry.registeredEvents) return;
        epoll_event event{};
        event.events = desired;
        event.data.u64 = id;
        if (desired == 0) {
            // Removed rather than set to nothing: epoll would still report hang-ups.
            ::epoll_ctl(epollFd, EPOLL_CTL_DEL, entry.fd, &event);
        } else if (entry.registeredEvents == 0) {
            ::epoll_ctl(epollFd, EPOLL_CTL_ADD, entry.fd, &event);
        } else {
            ::epoll_ctl(epollFd, EPOLL_CTL_MOD, entry.fd, &event);
        }
        // The recorded value lets the next sync skip sources whose registration has not changed.
        entry.registeredEvents = desired;
    }
    void syncAllFilesLocked(const std::string& mode) {
        // Called whenever the innermost running mode changes or the common set grows.
        syncedMode = mode;
        for (auto& [id, entry] : files) syncFileLocked(id, entry);
    }
    void removeFileLocked(uint64_t id) {
        auto found = files.find(id);
        if (found == files.end()) return;
        // Only sources actually added to epoll are deleted from it.
        if (found->second.registeredEvents) {
            epoll_event event{};
            ::epoll_ctl(epollFd, EPOLL_CTL_DEL, found->second.fd, &event);
        }
        files.erase(found);
    }

    // Valid timers active in `mode` whose date has come, earliest first.
    std::vector<std::shared_ptr<NSTimer>> dueTimersLocked(const std::string& mode, double now) {
        // Invalidated timers are pruned here, on each firing pass.
        std::erase_if(timers, [](const auto& entry) { return !entry.timer->isValid(); });
        std::vector<std::pair<double, std::shared_ptr<NSTimer>>> due;
        for (const auto& entry : timers) {
            if (!activeIn(entry.modes, mode)) continue;
            // The timer mutex is taken inside the loop mutex. `addTimer` releases the timer mutex
            // before it takes the loop mutex, so this nesting order is kept.
            std::lock_guard timerLock(entry.timer->mutex_);
            // A timer whose callback is still running, as when it runs the loop again, is skipped.
            if (entry.timer->valid_ && !entry.timer->firing_ && entry.timer->fireTime_ <= now)
                due.emplace_back(entry.timer->fireTime_, entry.timer);
        }
        // Stable, so timers due at the same time fire in registration order. For example, fire
        // times 5, 3, 3 fire as 3, 3, 5, with the two 3s in the order they were added.
        std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::shared_ptr<NSTimer>> result;
        for (auto& [time, timer] : due) result.push_back(std::move(timer));
        return result;
    }

    // The latest time the loop may sleep to for its timers in `mode`.
    double nextTimerDeadlineLocked(const std::string& mode) const {
        // With no valid timer in the mode, there is no timer deadline.
        double next = kForever;
        for (const auto& entry : timers) {
            if (!activeIn(entry.modes, mode)) continue;
            std::lock_guard timerLock(entry.timer->mutex_);
            if (entry.timer->valid_ && !entry.timer->firing_)
                next = std::min(next, entry.timer->fireTime_ + entry.timer->tolerance_);
        }
        return next;
    }

    static void fire(NSTimer& timer, double now) { timer.fireFromRunLoop(now); }

    // 0 until the owning thread has started.
    std::atomic<pid_t> owner;
    const bool isMain;
    // Weak, so timers and sources can point back to the loop without keeping it alive.
    std::weak_ptr<NSRunLoop> self;
    int epollFd = -1;
    int wakeFd = -1;
    // The id of the clock wake listener; 0 when none is registered.
    uint64_t clockListener = 0;
    // Set by `stop()`. `shouldReturn` clears it as it ends a run.
    std::atomic<bool> stopRequested{false};
    std::atomic<uint64_t> wakeCount{0};
    std::atomic<bool> sleeping{false};
    // The wake count when a hosting loop's last turn began (prepareHostWait).
    uint64_t hostWakesSeen = 0;

    mutable std::mutex mutex;
    // After `retire()`, additions are refused and the run methods return at once.
    bool retired = false;
    // The default mode starts out as common.
    std::set<std::string> commonModes{NSDefaultRunLoopMode};
    std::set<std::string> knownModes{NSDefaultRunLoopMode};
    std::vector<TimerEntry> timers;
    std::map<uint64_t, FileEntry> files;
    std::map<uint64_t, ObserverEntry> observers;
    std::vector<PortEntry> ports;
    std::deque<PerformEntry> performs;
    // One counter serves both files and observers, so their ids never coincide.
    uint64_t nextId = 1;
    // The modes of nested runs, innermost last. `currentMode` reports the last one.
    std::vector<std::string> modeStack;
    // The mode that the epoll registrations currently follow; empty before the first run.
    std::string syncedMode;
};

namespace {

// One run of a mode: the turns of the loop until one of the reasons to return.
class ModeRun {
public:
    // `limitClock` is in MonotonicClock time and `realDeadline` in `realNow` time; kForever
    // disables either. `predicate` is borrowed and must outlive the run.
    ModeRun(RunLoopState& state, const std::string& mode, double limitClock, double realDeadline,
            bool returnAfterInput, const std::function<bool()>* predicate)
        : state_(state),
          mode_(mode),
          limitClock_(limitClock),
          realDeadline_(realDeadline),
          returnAfterInput_(returnAfterInput),
          predicate_(predicate) {}

    void run() {
        enter();
        notify(RunLoopEntry);
        for (;;) {
            // Any wake from here on either shows up in the checks below or
            // keeps the loop from sleeping.
            wakesSeen_ = state_.wakeCount.load();
            // Queued blocks run before timers in each turn.
            bool handled = performBlocks();
            notify(RunLoopBeforeTimers);
            fireTimers();
            notify(RunLoopBeforeSources);
            // The dispatch main queue is drained only on the main loop, and only in a common mode.
            if (state_.isMain && isCommonMode()) handled |= DispatchMainQueueDrain();
            // The second pass picks up blocks queued by timers, observers or main-queue work
            // earlier in this same turn.
            handled |= performBlocks();
            if (shouldReturn(handled)) break;

            // After handling anything the loop only polls, so new work gets another turn before
            // any sleep.
            bool poll = handled || hasReadyWork();
            if (!poll) {
                notify(RunLoopBeforeWaiting);
                // BeforeWaiting observers may queue blocks, so ready work is checked again so the
                // loop does not sleep on them.
                poll = hasReadyWork();
            }
            handled |= waitAndServeFiles(poll ? 0 : waitTimeoutMs());
            // AfterWaiting is sent only when BeforeWaiting was, which keeps the two notices
            // paired.
            if (!poll) notify(RunLoopAfterWaiting);
            if (shouldReturn(handled)) break;
        }
        notify(RunLoopExit);
        leave();
    }

    // One turn that never waits, for a hosting event loop.
    bool runOneTurn() {
        enter();
        notify(RunLoopEntry);
        // Recorded so that `hostWaitTimeoutMs` can detect wakes that arrive during or after this
        // turn.
        state_.hostWakesSeen = state_.wakeCount.load();
        bool handled = performBlocks();
        notify(RunLoopBeforeTimers);
        fireTimers();
        notify(RunLoopBeforeSources);
        if (state_.isMain && isCommonMode()) handled |= DispatchMainQueueDrain();
        handled |= performBlocks();
        // A zero timeout serves only descriptors that are already ready.
        handled |= waitAndServeFiles(0);
        notify(RunLoopExit);
        leave();
        return handled;
    }

    // See NSRunLoop::prepareHostWait.
    int hostWaitTimeoutMs() {
        // `sleeping` is set before the count is compared, as in `waitAndServeFiles`, so a
        // concurrent wake either changes the count seen here or writes the eventfd. The host must
        // then call `finishHostWait` or `serveHostTurn`.
        state_.sleeping.store(true);
        if (state_.wakeCount.load() != state_.hostWakesSeen || hasReadyWork()) return 0;
        return waitTimeoutMs();
    }

private:
    void enter() {
        std::lock_guard lock(state_.mutex);
        // The mode is pushed before any notice, so observers see it through `currentMode`.
        state_.modeStack.push_back(mode_);
        state_.noteModesLocked({mode_});
        // The epoll registrations are switched to this mode only when they follow a different one.
        if (state_.syncedMode != mode_) state_.syncAllFilesLocked(mode_);
    }
    void leave() {
        std::lock_guard lock(state_.mutex);
        state_.modeStack.pop_back();
        // A nested run's exit restores the outer mode's registrations. When the stack empties,
        // they stay on the last mode.
        if (!state_.modeStack.empty() && state_.syncedMode != state_.modeStack.back())
            state_.syncAllFilesLocked(state_.modeStack.back());
    }

    bool isCommonMode() const {
        std::lock_guard lock(state_.mutex);
        return state_.isCommon(mode_);
    }

    bool shouldReturn(bool handled) {
        // Exchanging clears the flag, so one `stop()` ends only the innermost run that sees it.
        if (state_.stopRequested.exchange(false)) return true;
        if (predicate_ && (*predicate_)()) return true;
        // Only `runMode` returns after a turn that handled something.
        if (handled && returnAfterInput_) return true;
        if (MonotonicClock::now() >= limitClock_) return true;
        if (realNow() >= realDeadline_) return true;
        std::lock_guard lock(state_.mutex);
        // The run also ends once the loop is retired or the mode has no items left.
        return state_.retired || !state_.hasItemsLocked(mode_);
    }

    bool hasReadyWork() const {
        // A pending stop counts as ready work so the loop does not sleep before acting on it.
        if (state_.stopRequested.load()) return true;
        if (state_.isMain && isCommonMode() && DispatchMainQueueHasWork()) return true;
        std::lock_guard lock(state_.mutex);
        for (const auto& entry : state_.performs)
            if (state_.activeIn(entry.modes, mode_)) return true;
        return false;
    }

    void notify(RunLoopActivity activity) {
        std::vector<std::pair<uint64_t, std::shared_ptr<const std::function<void(RunLoopActivity)>>>> due;
        {
            std::lock_guard lock(state_.mutex);
            for (const auto& [id, entry] : state_.observers)
                if ((entry.activities & activity) && state_.activeIn(entry.modes, mode_))
                    due.emplace_back(id, entry.callback);
        }
        for (const auto& [id, callback] : due) {
            {
                // An earlier observer may have invalidated this one.
                std::lock_guard lock(state_.mutex);
                if (!state_.observers.count(id)) continue;
            }
            CallCatchingExceptions("a run loop observer", [&, &observer = callback] { (*observer)(activity); });
        }
    }

    // Matching blocks leave the queue in order and the others stay. Blocks run outside the lock,
    // and any they queue wait for the next pass.
    bool performBlocks() {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard lock(state_.mutex);
            for (auto it = state_.performs.begin(); it != state_.performs.end();) {
                if (state_.activeIn(it->modes, mode_)) {
                    due.push_back(std::move(it->block));
                    it = state_.performs.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& block : due) {
            CallCatchingExceptions("a block performed on a run loop", block);
            block = nullptr;  // releases what it holds (and a caller waiting for it) at once
        }
        return !due.empty();
    }

    void fireTimers() {
        // One reading of the clock serves the whole batch, so every timer due by then fires with
        // the same time.
        double now = MonotonicClock::now();
        std::vector<std::shared_ptr<NSTimer>> due;
        {
            std::lock_guard lock(state_.mutex);
            due = state_.dueTimersLocked(mode_, now);
        }
        // Timers are fired outside the loop mutex, in due order.
        for (auto& timer : due) RunLoopState::fire(*timer, now);
    }

    double nextTimerDeadline() const {
        std::lock_guard lock(state_.mutex);
        return state_.nextTimerDeadlineLocked(mode_);
    }

    int waitTimeoutMs() const {
        // For example, a timer 10.4 ms away with no limit gives ceil(10.4) = 11 ms. With a
        // predicate the wait is capped at 2 ms, and with nothing pending it is -1.
        double deadline = std::min(limitClock_, nextTimerDeadline());
        double timeout = kForever;
        double clockNow = MonotonicClock::now();
        if (deadline <= clockNow) {
            timeout = 0;
        } else if (!MonotonicClock::isVirtual()) {
            // Under virtual time nothing becomes due by waiting: advancing the
            // clock wakes the loop.
            timeout = deadline - clockNow;
        }
        // A real deadline shortens the wait even when the monotonic clock is virtual.
        if (realDeadline_ != kForever) timeout = std::min(timeout, std::max(0.0, realDeadline_ - realNow()));
        // A predicate may turn on another thread's work, which wakes nobody:
        // look at it again every few milliseconds.
        if (predicate_) timeout = std::min(timeout, kPredicatePollInterval);
        if (timeout == kForever) return -1;
        double ms = std::ceil(timeout * 1000.0);
        // Very long waits are clamped to the largest value an int can hold.
        return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
    }

    // Waits up to `timeoutMs` and calls the callbacks of the ready descriptors.
    bool waitAndServeFiles(int timeoutMs) {
        // Zero-timeout polls never mark the loop asleep, so wakers do not write the eventfd for
        // them.
        if (timeoutMs != 0) {
            state_.sleeping.store(true);
            // `wakesSeen_` was taken at the start of the turn, so any wake since then turns the
            // sleep into a poll.
            if (state_.wakeCount.load() != wakesSeen_) timeoutMs = 0;
        }
        // At most 64 events are taken per wait. Descriptors are not edge-triggered, so any still
        // ready are reported again by the next wait.
        epoll_event events[64];
        int count = ::epoll_wait(state_.epollFd, events, 64, timeoutMs);
        state_.sleeping.store(false);
        if (count < 0) return false;  // EINTR: treat as a wake-up
        bool handled = false;
        for (int i = 0; i < count; ++i) {
            uint64_t id = events[i].data.u64;
            // The wake event only ends the wait. It is edge-triggered, so nothing is read.
            if (id == kWakeId) continue;
            std::shared_ptr<const std::function<void(unsigned)>> callback;
            unsigned ready = 0;
            {
                std::lock_guard lock(state_.mutex);
                auto found = state_.files.find(id);
                // Skips sources invalidated by an earlier callback in this batch and sources not
                // active in the running mode.
                if (found == state_.files.end() || !state_.activeIn(found->second.modes, mode_)) continue;
                unsigned interest = found->second.interest;
                if (events[i].events & EPOLLIN) ready |= RunLoopFileSource::Read;
                if (events[i].events & EPOLLOUT) ready |= RunLoopFileSource::Write;
                if (events[i].events & (EPOLLERR | EPOLLHUP))
                    ready |= RunLoopFileSource::Error | (interest & RunLoopFileSource::Read);
                // For example, interest Write with EPOLLIN|EPOLLHUP gives Read|Error, which is
                // masked down to Error.
                ready &= interest | RunLoopFileSource::Error;
                if (!ready) continue;
                callback = found->second.callback;
            }
            handled = true;
            // The shared callback stays alive even if it invalidates its own source while running.
            CallCatchingExceptions("a file descriptor callback", [&] { (*callback)(ready); });
        }
        return handled;
    }

    RunLoopState& state_;
    uint64_t wakesSeen_ = 0;
    const std::string mode_;
    const double limitClock_;
    const double realDeadline_;
    const bool returnAfterInput_;
    const std::function<bool()>* predicate_;
};

}  // namespace

// ---- NSRunLoop ----

NSRunLoop::NSRunLoop(Passkey, pid_t ownerThreadId, bool isMain)
    : state_(std::make_unique<RunLoopState>(ownerThreadId, isMain)) {}

// Defined here, where RunLoopState is a complete type, as the unique_ptr's deleter needs.
NSRunLoop::~NSRunLoop() = default;

std::shared_ptr<NSRunLoop> NSRunLoop::make(pid_t ownerThreadId, bool isMain) {
    auto loop = std::make_shared<NSRunLoop>(Passkey{}, ownerThreadId, isMain);
    // `self` is set before the loop is handed to anyone, so timers and sources created later can
    // point back to it.
    loop->state_->self = loop;
    std::weak_ptr<NSRunLoop> weak = loop;
    // Captures a weak pointer so the clock's listener list does not keep the loop alive. Advancing
    // the clock wakes the loop.
    loop->state_->clockListener = MonotonicClock::addWakeListener([weak] {
        if (auto strong = weak.lock()) strong->wakeUp();
    });
    return loop;
}

std::shared_ptr<NSRunLoop> NSRunLoop::currentRunLoop() { return NSThread::currentThread()->runLoop(); }

std::shared_ptr<NSRunLoop> NSRunLoop::mainRunLoop() { return NSThread::mainThread()->runLoop(); }

void NSRunLoop::setOwner(pid_t ownerThreadId) { state_->owner = ownerThreadId; }

// Everything registered is moved out under the lock. Timers are invalidated, and blocks and
// callbacks destroyed, after the lock is released.
void NSRunLoop::retire() {
    std::vector<RunLoopState::TimerEntry> timers;
    std::deque<RunLoopState::PerformEntry> performs;
    std::map<uint64_t, RunLoopState::ObserverEntry> observers;
    {
        std::lock_guard lock(state_->mutex);
        state_->retired = true;
        timers.swap(state_->timers);
        performs.swap(state_->performs);
        observers.swap(state_->observers);
        std::vector<uint64_t> ids;
        for (const auto& [id, entry] : state_->files) ids.push_back(id);
        // The ids are collected first because `removeFileLocked` erases from the map being walked.
        for (auto id : ids) state_->removeFileLocked(id);
        state_->ports.clear();
    }
    for (auto& entry : timers) entry.timer->invalidate();
    // The dropped blocks and callbacks are destroyed here, outside the lock.
}

namespace {

void requireOwner(const RunLoopState& state) {
    // Compares kernel thread ids. An owner of 0, one not yet started, matches no running thread.
    if (CurrentKernelThreadId() != state.owner)
        NSException::raise(NSInternalInconsistencyException, "a run loop can only be run by its own thread");
    NSThread::currentThread();  // lists the thread in the thread table
}

}  // namespace

bool NSRunLoop::runMode(const std::string& mode, const NSDate& limit) {
    requireOwner(*state_);
    {
        std::lock_guard lock(state_->mutex);
        // Returns false without running when retired or when the mode has nothing in it.
        if (state_->retired || !state_->hasItemsLocked(mode)) return false;
    }
    // `returnAfterInput` is true, so the run ends after the first turn that handles something.
    ModeRun(*state_, mode, clockTimeOf(limit), kForever, true, nullptr).run();
    return true;
}

void NSRunLoop::run() {
    requireOwner(*state_);
    {
        std::lock_guard lock(state_->mutex);
        if (state_->retired || !state_->hasItemsLocked(NSDefaultRunLoopMode)) return;
    }
    // Without a limit the run ends only on stop() or when the mode empties.
    ModeRun(*state_, NSDefaultRunLoopMode, kForever, kForever, false, nullptr).run();
}

void NSRunLoop::runUntilDate(const NSDate& limit) {
    requireOwner(*state_);
    {
        std::lock_guard lock(state_->mutex);
        if (state_->retired || !state_->hasItemsLocked(NSDefaultRunLoopMode)) return;
    }
    ModeRun(*state_, NSDefaultRunLoopMode, clockTimeOf(limit), kForever, false, nullptr).run();
}

bool NSRunLoop::runUntil(const std::function<bool()>& predicate, double realSeconds, const std::string& mode) {
    requireOwner(*state_);
    // Checked before anything runs, so a predicate that is already true never enters the loop. The
    // final result is the predicate's value, not why the run ended.
    if (predicate()) return true;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->retired || !state_->hasItemsLocked(mode)) return predicate();
    }
    // `realSeconds` counts on the real clock even when MonotonicClock is virtual.
    ModeRun(*state_, mode, kForever, realNow() + realSeconds, false, &predicate).run();
    return predicate();
}

// The epoll descriptor for a hosting loop to wait on. It turns readable when a watched descriptor
// is ready or the loop is woken.
int NSRunLoop::hostWaitDescriptor() const { return state_->epollFd; }

int NSRunLoop::prepareHostWait(const std::string& mode) {
    requireOwner(*state_);
    // Builds a ModeRun only to compute the timeout; the mode is not entered and no notices are
    // sent.
    ModeRun run(*state_, mode, kForever, kForever, false, nullptr);
    return run.hostWaitTimeoutMs();
}

// Clearing `sleeping` stops wakes from writing the eventfd once the host's wait is over.
void NSRunLoop::finishHostWait() { state_->sleeping.store(false); }

bool NSRunLoop::serveHostTurn(const std::string& mode) {
    requireOwner(*state_);
    state_->sleeping.store(false);
    ModeRun run(*state_, mode, kForever, kForever, false, nullptr);
    return run.runOneTurn();
}

void NSRunLoop::stop() {
    // The flag is set before the wake so that the woken loop sees it in `shouldReturn` or
    // `hasReadyWork`.
    state_->stopRequested = true;
    state_->wake();
}

void NSRunLoop::wakeUp() { state_->wake(); }

std::string NSRunLoop::currentMode() const {
    std::lock_guard lock(state_->mutex);
    return state_->modeStack.empty() ? std::string() : state_->modeStack.back();
}

bool NSRunLoop::isMain() const { return state_->isMain; }

std::vector<std::string> NSRunLoop::allModes() const {
    std::lock_guard lock(state_->mutex);
    // Sorted, as the set keeps them.
    return {state_->knownModes.begin(), state_->knownModes.end()};
}

void NSRunLoop::addCommonMode(const std::string& mode) {
    std::lock_guard lock(state_->mutex);
    state_->commonModes.insert(mode);
    state_->noteModesLocked({mode});
    // A source registered for the common modes may now be active in the synced mode, so the
    // registrations are brought up to date.
    if (!state_->syncedMode.empty()) state_->syncAllFilesLocked(state_->syncedMode);
}

void NSRunLoop::addTimer(const std::shared_ptr<NSTimer>& timer, const std::string& mode) {
    if (!timer) return;
    {
        std::lock_guard timerLock(timer->mutex_);
        // A timer bound to a different loop that still exists raises. Adding it again to this loop
        // only adds the mode.
        auto owner = timer->runLoop_.lock();
        if (owner && owner.get() != this)
            NSException::raise(NSInvalidArgumentException, "a timer can only be added to one run loop");
        timer->runLoop_ = state_->self;
    }
    {
        std::lock_guard lock(state_->mutex);
        if (state_->retired) return;
        auto found = std::find_if(state_->timers.begin(), state_->timers.end(),
                                  [&](const auto& entry) { return entry.timer == timer; });
        state_->noteModesLocked({mode});
        if (found == state_->timers.end()) {
            state_->timers.push_back({timer, {mode}, nullptr});
        } else if (std::find(found->modes.begin(), found->modes.end(), mode) == found->modes.end()) {
            found->modes.push_back(mode);
        }
    }
    // The wake makes a sleeping loop recompute its timeout with the new timer.
    state_->wake();
}

void NSRunLoop::addPort(const std::shared_ptr<NSMachPort>& port, const std::string& mode) {
    if (!port) return;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->retired) return;
        state_->noteModesLocked({mode});
        state_->ports.push_back({port, mode});
    }
    state_->wake();
}

void NSRunLoop::removePort(const std::shared_ptr<NSMachPort>& port, const std::string& mode) {
    std::lock_guard lock(state_->mutex);
    // Removes only the entries for this port in this mode.
    std::erase_if(state_->ports, [&](const auto& entry) { return entry.port == port && entry.mode == mode; });
}

void NSRunLoop::performBlock(std::function<void()> block, std::vector<std::string> modes) {
    if (!block) return;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->retired) return;  // `block` is destroyed on return, releasing any waiter
        // Without modes, the block runs in any common mode.
        modes = normalised(std::move(modes), NSRunLoopCommonModes);
        state_->noteModesLocked(modes);
        state_->performs.push_back({std::move(block), std::move(modes)});
    }
    state_->wake();
}

void NSRunLoop::performAfterDelay(const void* target, double delay, std::function<void()> block,
                                  std::vector<std::string> modes) {
    if (!block) return;
    // A one-shot timer runs the block once after `delay` seconds, in the default mode unless modes
    // are given.
    auto timer = NSTimer::timerWithTimeInterval(delay, false, [block = std::move(block)](const auto&) { block(); });
    // Set without the timer's lock because no other thread holds this new timer yet.
    timer->runLoop_ = state_->self;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->retired) return;
        modes = normalised(std::move(modes), NSDefaultRunLoopMode);
        state_->noteModesLocked(modes);
        state_->timers.push_back({timer, std::move(modes), target});
    }
    state_->wake();
}

void NSRunLoop::cancelPreviousPerformRequestsWithTarget(const void* target) {
    std::vector<std::shared_ptr<NSTimer>> cancelled;
    {
        std::lock_guard lock(state_->mutex);
        // A null target matches nothing. Matching timers are invalidated outside the lock and
        // pruned on the next firing pass.
        for (const auto& entry : state_->timers)
            if (target && entry.target == target) cancelled.push_back(entry.timer);
    }
    for (auto& timer : cancelled) timer->invalidate();
}

std::shared_ptr<RunLoopFileSource> NSRunLoop::addFileDescriptor(int fd, unsigned interest,
                                                                std::function<void(unsigned events)> callback,
                                                                std::vector<std::string> modes) {
    std::lock_guard lock(state_->mutex);
    uint64_t id = state_->nextId++;
    // The source is created even when retired, but then its loop is cleared, so `isValid()` is
    // false and its other calls do nothing.
    auto source = std::make_shared<RunLoopFileSource>(RunLoopFileSource::Passkey{}, state_->self, id, fd);
    if (state_->retired) {
        source->loop_.reset();
        return source;
    }
    RunLoopState::FileEntry entry;
    entry.fd = fd;
    entry.interest = interest;
    entry.callback = std::make_shared<const std::function<void(unsigned)>>(std::move(callback));
    entry.modes = normalised(std::move(modes), NSRunLoopCommonModes);
    state_->noteModesLocked(entry.modes);
    auto& stored = state_->files.emplace(id, std::move(entry)).first->second;
    // The source goes into epoll at once only if it is active in the synced mode; otherwise it
    // waits for that mode.
    state_->syncFileLocked(id, stored);
    // The wake makes a sleeping loop return and watch the new descriptor.
    state_->wake();
    return source;
}

std::shared_ptr<RunLoopObserver> NSRunLoop::observeActivities(unsigned activities,
                                                              std::function<void(RunLoopActivity activity)> callback,
                                                              std::vector<std::string> modes) {
    std::lock_guard lock(state_->mutex);
    uint64_t id = state_->nextId++;
    // No wake is sent, since observers do not change how long the loop waits.
    auto observer = std::make_shared<RunLoopObserver>(RunLoopObserver::Passkey{}, state_->self, id);
    if (state_->retired) {
        observer->loop_.reset();
        return observer;
    }
    RunLoopState::ObserverEntry entry;
    entry.activities = activities;
    entry.callback = std::make_shared<const std::function<void(RunLoopActivity)>>(std::move(callback));
    entry.modes = normalised(std::move(modes), NSRunLoopCommonModes);
    state_->noteModesLocked(entry.modes);
    state_->observers.emplace(id, std::move(entry));
    return observer;
}

// ---- RunLoopFileSource ----

RunLoopFileSource::RunLoopFileSource(Passkey, std::weak_ptr<NSRunLoop> loop, uint64_t id, int fd)
    : loop_(std::move(loop)), id_(id), fd_(fd) {}

unsigned RunLoopFileSource::interest() const {
    auto loop = loop_.lock();
    // Gives None once the loop is gone or the source has been invalidated.
    if (!loop) return None;
    std::lock_guard lock(loop->state_->mutex);
    auto found = loop->state_->files.find(id_);
    return found == loop->state_->files.end() ? None : found->second.interest;
}

void RunLoopFileSource::setInterest(unsigned interest) {
    auto loop = loop_.lock();
    if (!loop) return;
    {
        std::lock_guard lock(loop->state_->mutex);
        auto found = loop->state_->files.find(id_);
        if (found == loop->state_->files.end()) return;
        found->second.interest = interest;
        // A new interest changes the epoll registration at once when the source is active in the
        // synced mode.
        loop->state_->syncFileLocked(id_, found->second);
    }
    loop->wakeUp();
}

void RunLoopFileSource::invalidate() {
    auto loop = loop_.lock();
    if (!loop) return;
    // Holding the callback here means it is destroyed after the mutex is released.
    std::shared_ptr<const std::function<void(unsigned)>> released;
    {
        std::lock_guard lock(loop->state_->mutex);
        auto found = loop->state_->files.find(id_);
        if (found != loop->state_->files.end()) released = found->second.callback;
        loop->state_->removeFileLocked(id_);
    }
    loop->wakeUp();
}

bool RunLoopFileSource::isValid() const {
    auto loop = loop_.lock();
    if (!loop) return false;
    std::lock_guard lock(loop->state_->mutex);
    return loop->state_->files.count(id_) != 0;
}

// ---- RunLoopObserver ----

RunLoopObserver::RunLoopObserver(Passkey, std::weak_ptr<NSRunLoop> loop, uint64_t id)
    : loop_(std::move(loop)), id_(id) {}

void RunLoopObserver::invalidate() {
    auto loop = loop_.lock();
    if (!loop) return;
    // Declared before the lock guard, so the callback is destroyed after the mutex has been
    // released.
    std::shared_ptr<const std::function<void(RunLoopActivity)>> released;
    std::lock_guard lock(loop->state_->mutex);
    auto found = loop->state_->observers.find(id_);
    if (found == loop->state_->observers.end()) return;
    released = found->second.callback;
    loop->state_->observers.erase(found);
}

// False once the loop is gone or the observer has been invalidated or retired.
bool RunLoopObserver::isValid() const {
    auto loop = loop_.lock();
    if (!loop) return false;
    std::lock_guard lock(loop->state_->mutex);
    return loop->state_->observers.count(id_) != 0;
}
