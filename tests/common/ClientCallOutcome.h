#pragma once
// Records how one call of the site client ended: how often each of its two
// blocks ran, whether every run was on the main thread, and what it received.
// Shared by the blocks it hands out, so a block that runs late never touches a
// finished test's stack.

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSThread.h"
#include "tests/support/RunLoopSpinning.h"

template <typename... Results>
struct CallOutcome : std::enable_shared_from_this<CallOutcome<Results...>> {
    int successes = 0;
    int failures = 0;
    bool allOnMainThread = true;
    std::tuple<std::decay_t<Results>...> results;
    std::shared_ptr<NSError> error;

    static std::shared_ptr<CallOutcome> make() { return std::make_shared<CallOutcome>(); }

    std::function<void(const std::decay_t<Results>&...)> success() {
        return [self = this->shared_from_this()](const std::decay_t<Results>&... values) {
            self->allOnMainThread = self->allOnMainThread && NSThread::isMainThread();
            ++self->successes;
            self->results = std::make_tuple(values...);
        };
    }
    std::function<void(const std::shared_ptr<NSError>&)> failure() {
        return [self = this->shared_from_this()](const std::shared_ptr<NSError>& e) {
            self->allOnMainThread = self->allOnMainThread && NSThread::isMainThread();
            ++self->failures;
            self->error = e;
        };
    }

    bool ended() const { return successes + failures > 0; }
    bool endedInOneBlockOnTheMainThread() const { return successes + failures == 1 && allOnMainThread; }
    template <std::size_t I>
    const auto& result() const {
        return std::get<I>(results);
    }

    // Turns the main run loop until a block has run, then once more until
    // everything the reply queue had queued for the main queue by then has
    // arrived too, so that a second block could not go unnoticed.
    bool wait(const dispatch_queue_t& replyQueue, double seconds = 20) {
        if (!spinMainRunLoopUntil([this] { return ended(); }, seconds)) return false;
        auto drained = std::make_shared<bool>(false);
        dispatch_async(replyQueue, [drained] {
            dispatch_async(dispatch_get_main_queue(), [drained] { *drained = true; });
        });
        return spinMainRunLoopUntil([drained] { return *drained; }, seconds);
    }
};
