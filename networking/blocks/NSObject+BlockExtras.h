#pragma once
// Delayed blocks: a block run on the main queue after a delay, with a token
// that cancels it. The token shares one flag with the scheduled call:
// calling it with true sets the flag, so the call does nothing when its time
// comes; calling it with false runs the block unless the flag is set.
// Cancelling after the block ran has no effect.
//
// A delay of 0 runs the block on a later turn of the main queue, never inside
// the call that scheduled it. A negative or not-a-number delay counts as 0.
// The receiver (instance form) is kept alive until the call has run or been
// skipped. Scheduling and cancelling are safe from any thread; the flag is
// atomic, so a cancel from another thread either wins or comes too late.

#include <functional>
#include <memory>

#include "platform/foundation/NSObject.h"

struct NSObjectBlockExtras {
    using CancelToken = std::function<void(bool cancel)>;

    static CancelToken performBlock(std::shared_ptr<NSObject> receiver, std::function<void(NSObject&)> block,
                                    double delay);
    static CancelToken performBlock(std::function<void()> block, double delay);
    static void cancelBlock(const CancelToken& token);
};
