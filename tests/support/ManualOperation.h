#pragma once
// A concurrent operation for tests: start() only marks it executing, and it
// finishes when the test calls finish(), from any thread, announcing its
// state changes the way network operations do.

#include <atomic>
#include <mutex>

#include "platform/foundation/NSOperation.h"

class ManualOperation : public NSOperation {
public:
    void start() override;
    // Finishes a started (or cancelled) operation; harmless when finished.
    void finish();

    bool isConcurrent() const override { return true; }
    bool isExecuting() const override;
    bool isFinished() const override;

    std::atomic<int> startCount{0};

private:
    mutable std::mutex mutex_;
    bool executing_ = false;
    bool finished_ = false;
};
