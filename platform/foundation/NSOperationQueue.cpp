/*
 * Keeps one entry per unfinished operation, holding a strong reference, a started flag and two
 * observation tokens, all guarded by mutex_ together with running_, suspended_ and
 * scheduleRequested_. addOperation registers observers on isReady and isFinished: a ready
 * announcement of a waiting operation asks for a scheduling pass, and a finished announcement
 * removes the entry. Passes run on the private serial scheduler_ queue, where schedule() walks
 * waiting entries in insertion order and claimSlot() marks one started and counts it in running_.
 * launch() then calls start() on a dispatch queue while the thread-local current queue is set.
 */
#include "platform/foundation/NSOperationQueue.h"

#include <algorithm>

#include "platform/foundation/CallbackExceptions.h"
#include "platform/foundation/NSBlockOperation.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSThread.h"

namespace {

// The queue whose operation the calling thread is starting right now.
thread_local std::weak_ptr<NSOperationQueue> tCurrentQueue;

// Saves the calling thread's previous current queue and puts it back on destruction, so a start()
// that itself runs another queue's operation restores the outer queue afterwards.
class CurrentQueueScope {
public:
    explicit CurrentQueueScope(std::weak_ptr<NSOperationQueue> queue) : previous_(std::move(tCurrentQueue)) {
        tCurrentQueue = std::move(queue);
    }
    ~CurrentQueueScope() { tCurrentQueue = std::move(previous_); }

private:
    std::weak_ptr<NSOperationQueue> previous_;
};

}  // namespace

NSOperationQueue::NSOperationQueue() : scheduler_(dispatch_queue_create("operation-queue.scheduler")) {}

// The swapped-out entries are destroyed when `entries` leaves scope, after the lock is released,
// since an observer callback running on another thread may itself need mutex_.
NSOperationQueue::~NSOperationQueue() {
    // Entries hold tokens whose callbacks use this queue: end them first.
    std::vector<Entry> entries;
    {
        std::lock_guard lock(mutex_);
        entries.swap(entries_);
    }
}

// Built once through dispatch_once; the heap shared_ptr is never deleted, so the queue outlives
// static destruction. isMain_ makes launch use the main dispatch queue and
// setMaxConcurrentOperationCount leave the width at 1.
std::shared_ptr<NSOperationQueue> NSOperationQueue::mainQueue() {
    static dispatch_once_t once;
    static std::shared_ptr<NSOperationQueue>* queue = nullptr;
    dispatch_once(&once, [] {
        auto made = std::make_shared<NSOperationQueue>();
        made->isMain_ = true;
        made->maxConcurrent_ = 1;
        made->name_ = "NSOperationQueue Main Queue";
        queue = new std::shared_ptr<NSOperationQueue>(made);  // lives for the whole process
    });
    return *queue;
}

std::shared_ptr<NSOperationQueue> NSOperationQueue::currentQueue() {
    // tCurrentQueue is set only inside launch's block, and a queue already destroyed locks to null
    // and falls through.
    if (auto queue = tCurrentQueue.lock()) return queue;
    return NSThread::isMainThread() ? mainQueue() : nullptr;
}

// enterQueue raises before any entry or observer exists, so a rejected operation leaves the queue
// unchanged. The callbacks hold the queue weakly and the operation only as a raw pointer compared
// by identity.
void NSOperationQueue::addOperation(const std::shared_ptr<NSOperation>& operation) {
    if (!operation) NSException::raise(NSInvalidArgumentException, "cannot add a null operation");
    operation->enterQueue();
    std::weak_ptr<NSOperationQueue> weak = sharedFromThis<NSOperationQueue>();
    NSOperation* raw = operation.get();
    Entry entry;
    entry.operation = operation;
    entry.ready = operation->addObserver(NSOperationIsReadyKey, NSKeyValueObservingOptionNone,
                                         [weak, raw](const KVOChange&) {
                                             auto queue = weak.lock();
                                             // A started operation may still announce isReady;
                                             // isWaiting filters those out so they cause no
                                             // scheduling pass.
                                             if (queue && queue->isWaiting(raw)) queue->requestSchedule();
                                         });
    entry.finished = operation->addObserver(NSOperationIsFinishedKey, NSKeyValueObservingOptionNone,
                                            [weak, raw](const KVOChange&) {
                                                if (auto queue = weak.lock()) queue->operationFinished(raw);
                                            });
    // Example: width 2, one running, every entry started: the new operation may start here. If an
    // earlier entry is still waiting for a dependency, the scheduler decides, so the order of
    // additions is kept.
    bool mayStartAtOnce = false;
    {
        std::lock_guard lock(mutex_);
        // With nothing else waiting the new operation cannot overtake
        // another: it may start from here, without a trip to the scheduler.
        mayStartAtOnce = !suspended_ && running_ < widthLocked() &&
                         std::all_of(entries_.begin(), entries_.end(), [](const auto& e) { return e.started; });
        entries_.push_back(std::move(entry));
    }
    // isReady is asked outside the lock; claimSlot rechecks suspension and width because they may
    // have changed in between.
    if (mayStartAtOnce && operation->isReady() && claimSlot(raw)) {
        launch(operation);
        return;
    }
    requestSchedule();
}

bool NSOperationQueue::isWaiting(const NSOperation* operation) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& entry) { return entry.operation.get() == operation && !entry.started; });
}

// Both schedule() and addOperation can reach here for the same operation; the started flag, set
// under the lock, lets only one of them launch it. An entry already removed because it finished
// also returns false.
bool NSOperationQueue::claimSlot(const NSOperation* operation) {
    std::lock_guard lock(mutex_);
    if (suspended_ || running_ >= widthLocked()) return false;
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const auto& entry) { return entry.operation.get() == operation; });
    if (found == entries_.end() || found->started) return false;
    found->started = true;
    ++running_;
    return true;
}

void NSOperationQueue::addOperations(const std::vector<std::shared_ptr<NSOperation>>& operations,
                                     bool waitUntilFinished) {
    // Every operation is added before any wait, so they can run together while the caller blocks.
    for (const auto& operation : operations) addOperation(operation);
    if (waitUntilFinished)
        for (const auto& operation : operations) operation->waitUntilFinished();
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block) {
    addOperation(NSBlockOperation::blockOperationWithBlock(std::move(block)));
}

std::vector<std::shared_ptr<NSOperation>> NSOperationQueue::operations() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<NSOperation>> result;
    for (const auto& entry : entries_) result.push_back(entry.operation);
    return result;
}

std::size_t NSOperationQueue::operationCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

long NSOperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(mutex_);
    return maxConcurrent_;
}

// -1 selects the default width. 0 is accepted and widthLocked then yields 0, so nothing new
// starts.
void NSOperationQueue::setMaxConcurrentOperationCount(long count) {
    if (count < NSOperationQueueDefaultMaxConcurrentOperationCount)
        NSException::raise(NSInvalidArgumentException, "maxConcurrentOperationCount cannot be below -1");
    {
        std::lock_guard lock(mutex_);
        if (isMain_) return;  // the main queue stays serial
        maxConcurrent_ = count;
    }
    requestSchedule();
}

// Caller must hold mutex_. Example: maxConcurrent_ -1 gives kDefaultWidth 64; 3 gives 3.
long NSOperationQueue::widthLocked() const {
    return maxConcurrent_ == NSOperationQueueDefaultMaxConcurrentOperationCount ? kDefaultWidth : maxConcurrent_;
}

bool NSOperationQueue::isSuspended() const {
    std::lock_guard lock(mutex_);
    return suspended_;
}

void NSOperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard lock(mutex_);
        suspended_ = suspended;
    }
    // Suspending needs no pass, because schedule() and claimSlot() check suspended_ themselves.
    if (!suspended) requestSchedule();
}

std::string NSOperationQueue::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void NSOperationQueue::setName(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

void NSOperationQueue::cancelAllOperations() {
    // Works on a copy taken under the lock, so cancel() runs unlocked. A cancelled waiting
    // operation becomes ready and reaches the scheduler through its ready observer.
    for (const auto& operation : operations()) operation->cancel();
}

void NSOperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(mutex_);
    // Woken by operationFinished when it removes the last entry.
    allFinished_.wait(lock, [&] { return entries_.empty(); });
}

// Coalesces requests: while one pass is pending, further calls return at once.
void NSOperationQueue::requestSchedule() {
    {
        std::lock_guard lock(mutex_);
        if (scheduleRequested_) return;
        scheduleRequested_ = true;
    }
    auto self = sharedFromThis<NSOperationQueue>();
    if (!self) return;
    // The block holds a strong reference, keeping the queue alive until the pass runs.
    dispatch_async(scheduler_, [self] { self->schedule(); });
}

void NSOperationQueue::schedule() {
    std::vector<std::shared_ptr<NSOperation>> waiting;
    {
        std::lock_guard lock(mutex_);
        // Cleared before scanning, so a request arriving during this pass queues another one
        // instead of being lost.
        scheduleRequested_ = false;
        if (suspended_ || running_ >= widthLocked()) return;
        for (const auto& entry : entries_)
            if (!entry.started) waiting.push_back(entry.operation);
    }
    // The snapshot is in insertion order, so earlier ready operations claim slots first and an
    // unready one is simply passed over.
    for (const auto& operation : waiting) {
        // Asked outside the lock: an operation's getter may take its own lock.
        if (!operation->isReady()) continue;
        if (claimSlot(operation.get())) launch(operation);
    }
}

void NSOperationQueue::launch(const std::shared_ptr<NSOperation>& operation) {
    std::weak_ptr<NSOperationQueue> weak = sharedFromThis<NSOperationQueue>();
    // The block owns a strong reference to the operation for the duration of start(), and
    // exceptions from start() are caught instead of escaping into the dispatch queue.
    auto run = [weak, operation] {
        CurrentQueueScope scope(weak);
        CallCatchingExceptions("an operation's start()", [&] { operation->start(); });
    };
    if (isMain_) {
        dispatch_async(dispatch_get_main_queue(), std::move(run));
    } else {
        dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), std::move(run));
    }
}

void NSOperationQueue::operationFinished(NSOperation* operation) {
    // Announcements that do not show finished are ignored, and a repeated finished announcement
    // finds no entry and returns.
    if (!operation->isFinished()) return;
    Entry finished;
    bool othersWaiting = false;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const auto& entry) { return entry.operation.get() == operation; });
        if (found == entries_.end()) return;
        // Only a started entry holds a slot; a finished entry that was never started leaves
        // running_ unchanged.
        if (found->started) --running_;
        finished = std::move(*found);
        entries_.erase(found);
        if (entries_.empty()) allFinished_.notify_all();
        othersWaiting = std::any_of(entries_.begin(), entries_.end(), [](const auto& e) { return !e.started; });
    }
    // Ending the tokens outside the lock: a callback of this queue may be
    // waiting for it on another thread.
    finished.ready.invalidate();
    finished.finished.invalidate();
    // The operation is announcing from one of its own members. Whoever
    // announces holds it (the thread that started it, or its connection),
    // so letting go here is safe; but when this queue holds the last
    // reference it is let go later, never inside the announcement.
    if (!othersWaiting && finished.operation.use_count() > 1) return;
    auto self = othersWaiting ? sharedFromThis<NSOperationQueue>() : nullptr;
    dispatch_async(scheduler_, [self, released = std::move(finished.operation)] {
        if (self) self->schedule();
    });
}
