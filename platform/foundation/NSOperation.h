#pragma once
// NSOperation: one unit of work with an observable life: ready, executing,
// finished, and a cancelled flag that may be set at any point.
//
// State and observation: isReady, isExecuting, isFinished and isCancelled are
// key-value observable under those keys (valueForKey gives them as booleans).
// The base class announces its own changes; a subclass that keeps its own
// state (a concurrent operation) overrides the getters and announces
// will/didChangeValueForKey("isExecuting" / "isFinished" / "isReady") around
// every change itself. The base class and NSOperationQueue react only to
// those announcements, whoever makes them.
//
// Guarantees:
// 1. isReady is true once every dependency has finished (a dependency that
//    is cancelled finishes too), or as soon as the operation is cancelled.
// 2. start() on a non-concurrent operation runs main() on the calling thread
//    between the executing and finished announcements; a cancelled operation
//    goes straight to finished and main() never runs. start() raises
//    NSInvalidArgumentException when the operation is executing, finished, or
//    neither ready nor cancelled.
// 3. A concurrent operation (isConcurrent() true) overrides start() and
//    finishes itself later, from any thread.
// 4. The completion block runs exactly once, after the first announcement
//    that shows isFinished true, asynchronously on a global queue.
// 5. waitUntilFinished() returns once isFinished is announced true.
// Threading: all members are safe from any thread. The base never calls
// another operation's members while holding a lock, and reacts to a
// dependency's announcement using only that dependency's own getter, so
// subclasses may announce changes while holding their own locks.
// Objects are made with std::make_shared (or a static factory).

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSObject.h"

class NSOperationQueue;

// Key names of the observable state.
inline constexpr const char* NSOperationIsReadyKey = "isReady";
inline constexpr const char* NSOperationIsExecutingKey = "isExecuting";
inline constexpr const char* NSOperationIsFinishedKey = "isFinished";
inline constexpr const char* NSOperationIsCancelledKey = "isCancelled";

class NSOperation : public NSObject {
public:
    NSOperation();
    ~NSOperation() override;

    virtual void start();
    // The work of a non-concurrent operation; the base does nothing.
    virtual void main() {}
    virtual void cancel();

    virtual bool isReady() const;
    virtual bool isExecuting() const;
    virtual bool isFinished() const;
    bool isCancelled() const;
    virtual bool isConcurrent() const { return false; }
    bool isAsynchronous() const { return isConcurrent(); }

    // The operation waits for `operation` to finish before it is ready. Raises
    // NSInvalidArgumentException for itself or a null operation.
    void addDependency(const std::shared_ptr<NSOperation>& operation);
    void removeDependency(const std::shared_ptr<NSOperation>& operation);
    std::vector<std::shared_ptr<NSOperation>> dependencies() const;

    std::function<void()> completionBlock() const;
    void setCompletionBlock(std::function<void()> block);

    std::string name() const;
    void setName(std::string name);

    void waitUntilFinished();

    Value valueForKey(const std::string& key) const override;

private:
    friend class NSOperationQueue;

    void dependencyChanged(const NSOperation* dependency);
    void finishedChanged();
    bool baseReadyLocked() const;
    // Announces isReady when the base's readiness differs from what was last announced.
    void announceReadinessChange();
    // Called by the queue that takes the operation; raises when already queued.
    void enterQueue();

    mutable std::mutex mutex_;
    std::condition_variable finishedCondition_;
    bool executing_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
    bool queued_ = false;
    bool finishedAnnounced_ = false;
    bool completionDone_ = false;
    bool announcedReady_ = true;
    std::string name_;
    std::function<void()> completionBlock_;
    struct Dependency {
        std::shared_ptr<NSOperation> operation;
        bool finished = false;
        KVOToken token;
    };
    std::vector<Dependency> dependencies_;
    KVOToken selfFinished_;
};
