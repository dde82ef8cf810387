#pragma once
// TBOperation: a base for queue operations that report their progress to a
// delegate and to optional blocks. Subclasses do the work and call the
// report functions at the right moments.
//
// Threads: didStart, didFinish and didFailWithError deliver on the main
// thread: at once when called there, otherwise queued to the main run loop
// without waiting, so a worker never blocks on the main thread. willFinish
// delivers on the calling thread (the operation's own). In every report the
// delegate comes before the block. The delegate is held weakly; the tag, the
// last error, the delegate and the blocks may be set from any thread while
// the operation runs on another. A queued report keeps the operation alive
// until it has been delivered.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/NSOperation.h"

class NSError;
class TBOperation;

// Every report is optional: the default bodies do nothing.
class TBOperationDelegate {
public:
    virtual ~TBOperationDelegate() = default;
    virtual void toolbeltOperationDidStart(const std::shared_ptr<TBOperation>&) {}
    virtual void toolbeltOperationDidFinish(const std::shared_ptr<TBOperation>&) {}
    virtual void toolbeltOperationDidFail(const std::shared_ptr<TBOperation>&, const std::shared_ptr<NSError>&) {}
    virtual void toolbeltOperationWillFinish(const std::shared_ptr<TBOperation>&) {}
};

class TBOperation : public NSOperation {
public:
    using Block = std::function<void(const std::shared_ptr<TBOperation>&)>;
    using ErrorBlock = std::function<void(const std::shared_ptr<TBOperation>&, const std::shared_ptr<NSError>&)>;

    std::shared_ptr<TBOperationDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<TBOperationDelegate>& delegate);
    std::int32_t tag() const { return tag_; }
    void setTag(std::int32_t tag) { tag_ = tag; }
    // The error of the last failure report.
    std::shared_ptr<NSError> lastError() const;

    Block didStartBlock() const;
    void setDidStartBlock(Block block);
    Block didFinishBlock() const;
    void setDidFinishBlock(Block block);
    ErrorBlock didFailWithErrorBlock() const;
    void setDidFailWithErrorBlock(ErrorBlock block);
    Block willFinishBlock() const;
    void setWillFinishBlock(Block block);

protected:
    // Reports for subclasses. The operation must be owned by a shared_ptr.
    void didStart();
    void didFinish();
    // Records the error as lastError before anyone hears of the failure.
    void didFailWithError(const std::shared_ptr<NSError>& error);
    void willFinish();

    // The main-thread halves of the reports.
    virtual void onMainThreadOperationDidStart();
    virtual void onMainThreadOperationDidFinish();
    virtual void onMainThreadOperationDidFailWithError(const std::shared_ptr<NSError>& error);

private:
    void onMainThread(std::function<void(TBOperation&)> report);

    mutable std::mutex mutex_;
    std::weak_ptr<TBOperationDelegate> delegate_;
    std::atomic<std::int32_t> tag_{0};
    std::shared_ptr<NSError> lastError_;
    Block didStartBlock_;
    Block didFinishBlock_;
    ErrorBlock didFailWithErrorBlock_;
    Block willFinishBlock_;
};
