/*
 * Schedules blocks on the main queue after a delay, each behind a cancel token. Both performBlock
 * forms wrap their block into one call and hand it to schedule. schedule builds the token around a
 * shared flag and dispatches a block that calls the token with false.
 */
#include "networking/blocks/NSObject+BlockExtras.h"

#include <atomic>
#include <cmath>
#include <cstdint>

#include "platform/foundation/Dispatch.h"

namespace {

NSObjectBlockExtras::CancelToken schedule(std::function<void()> call, double delay) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    NSObjectBlockExtras::CancelToken token = [cancelled, call = std::move(call)](bool cancel) {
        if (cancel) {
            cancelled->store(true);
        } else if (!cancelled->exchange(true)) {
            call();  // runs once, and never after a cancel
        }
    };
    // Seconds to nanoseconds, kept inside what a dispatch time can hold.
    const double seconds = std::isnan(delay) || delay < 0 ? 0.0 : delay;
    // Halving INT64_MAX keeps the cast below in range; e.g. 2.5 s gives 2.5e9 ns, while 1e12 s
    // would be 1e21 ns and is capped.
    const double nanoseconds = std::min(seconds * 1e9, static_cast<double>(INT64_MAX / 2));
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(nanoseconds)), dispatch_get_main_queue(),
                   [token] { token(false); });
    return token;
}

}  // namespace

NSObjectBlockExtras::CancelToken NSObjectBlockExtras::performBlock(std::shared_ptr<NSObject> receiver,
                                                                   std::function<void(NSObject&)> block,
                                                                   double delay) {
    return schedule(
        [receiver = std::move(receiver), block = std::move(block)] {
            // A null receiver or an empty block makes the call a no-op.
            if (receiver && block) block(*receiver);
        },
        delay);
}

NSObjectBlockExtras::CancelToken NSObjectBlockExtras::performBlock(std::function<void()> block, double delay) {
    return schedule(
        [block = std::move(block)] {
            if (block) block();
        },
        delay);
}

void NSObjectBlockExtras::cancelBlock(const CancelToken& token) {
    if (token) token(true);
}
