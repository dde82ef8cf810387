#pragma once
// NSOperationQueue: runs operations when they are ready, at most
// maxConcurrentOperationCount at a time.
//
// Guarantees:
// 1. Operations start in the order they were added, among those that are
//    ready; one that is not ready lets later ready ones pass.
// 2. A queue starts an operation by calling its start() on a worker thread
//    (the main queue: on the main thread, through the main dispatch queue).
//    A non-concurrent operation holds its slot while main() runs; a
//    concurrent one holds it until it announces isFinished.
// 3. The queue watches each operation's "isReady" and "isFinished"
//    announcements (NSOperation.h) and drops an operation once it is
//    finished; it keeps a strong reference until then.
// 4. A cancelled operation that is waiting becomes ready and is started, so
//    it finishes without running its work and leaves the queue.
// 5. A suspended queue starts nothing new; running operations go on.
// The queue decides what to start on a private serial queue, never inside an
// operation's announcement, so operations may announce while holding locks.
// (An operation added while nothing else waits is started from
// addOperation itself, saving that trip.)
// All members are safe from any thread. waitUntilAllOperationsAreFinished
// blocks: never call it on the thread its operations need (the main thread
// for the main queue).

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSOperation.h"

inline constexpr long NSOperationQueueDefaultMaxConcurrentOperationCount = -1;

class NSOperationQueue : public NSObject {
public:
    // With the default count a queue runs up to this many at once.
    static constexpr long kDefaultWidth = 64;

    NSOperationQueue();
    ~NSOperationQueue() override;

    // Runs its operations on the main thread, one at a time.
    static std::shared_ptr<NSOperationQueue> mainQueue();
    // The queue whose operation is running on the calling thread; on the main
    // thread outside any such operation, the main queue; else null.
    static std::shared_ptr<NSOperationQueue> currentQueue();

    // Raises NSInvalidArgumentException for an operation that is already in a
    // queue, executing or finished.
    void addOperation(const std::shared_ptr<NSOperation>& operation);
    void addOperations(const std::vector<std::shared_ptr<NSOperation>>& operations, bool waitUntilFinished);
    void addOperationWithBlock(std::function<void()> block);

    // Operations not yet finished, in the order they were added.
    std::vector<std::shared_ptr<NSOperation>> operations() const;
    std::size_t operationCount() const;

    long maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(long count);
    bool isSuspended() const;
    void setSuspended(bool suspended);
    std::string name() const;
    void setName(std::string name);

    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();

private:
    struct Entry {
        std::shared_ptr<NSOperation> operation;
        bool started = false;
        KVOToken ready;
        KVOToken finished;
    };

    void requestSchedule();
    void schedule();
    // True while `operation` is in this queue and not started.
    bool isWaiting(const NSOperation* operation) const;
    // Marks a waiting operation started if a slot is free.
    bool claimSlot(const NSOperation* operation);
    void launch(const std::shared_ptr<NSOperation>& operation);
    void operationFinished(NSOperation* operation);
    long widthLocked() const;

    bool isMain_ = false;
    dispatch_queue_t scheduler_;
    mutable std::mutex mutex_;
    std::condition_variable allFinished_;
    std::vector<Entry> entries_;
    long running_ = 0;
    long maxConcurrent_ = NSOperationQueueDefaultMaxConcurrentOperationCount;
    bool suspended_ = false;
    bool scheduleRequested_ = false;
    std::string name_;
};
