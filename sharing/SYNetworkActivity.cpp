/*
 * Keeps one count of running transfers, shared by every caller, and shows the status-bar network
 * indicator while that count is above zero. Push and pop from other threads are sent to the main
 * queue, so the count and the hide timer change only on the main thread. A pop that reaches zero
 * does not hide the indicator at once; it schedules hideNetwork after kHideDelay, and a push
 * before then cancels that timer.
 */
#include "sharing/SYNetworkActivity.h"

#include <memory>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSTimer.h"
#include "platform/ui/UIApplication.h"

namespace {

constexpr double kHideDelay = 0.3;

struct ActivityState {
    int count = 0;
    std::shared_ptr<NSTimer> hideTimer;
};

ActivityState& state() {
    static ActivityState activity;
    return activity;
}

void cancelHideTimer() {
    if (state().hideTimer) state().hideTimer->invalidate();
    state().hideTimer.reset();
}

}  // namespace

void SYNetworkActivity::pushNetworkActivity() {
    if (NSThread::isMainThread()) pushOnMainThread();
    else dispatch_async(dispatch_get_main_queue(), [] { pushOnMainThread(); });
}

void SYNetworkActivity::popNetworkActivity() {
    if (NSThread::isMainThread()) popOnMainThread();
    else dispatch_async(dispatch_get_main_queue(), [] { popOnMainThread(); });
}

void SYNetworkActivity::pushOnMainThread() {
    cancelHideTimer();
    // Only the step from 0 to 1 shows the indicator, so nested pushes cost nothing.
    if (state().count == 0) UIApplication::sharedApplication()->setNetworkActivityIndicatorVisible(true);
    ++state().count;
}

void SYNetworkActivity::popOnMainThread() {
    // Clamped at zero, so an unmatched pop cannot push the count negative and make a later push
    // skip showing the indicator.
    if (state().count > 0) --state().count;
    if (state().count != 0) return;
    cancelHideTimer();
    // Pop at t=0 and push at t=0.2 s: the push cancels this timer, so the indicator stays up with
    // count 1.
    state().hideTimer = NSTimer::scheduledTimerWithTimeInterval(kHideDelay, false, [](const std::shared_ptr<NSTimer>&) {
        hideNetwork();
    });
}

int SYNetworkActivity::count() { return state().count; }

void SYNetworkActivity::hideNetwork() {
    state().hideTimer.reset();
    UIApplication::sharedApplication()->setNetworkActivityIndicatorVisible(false);
}

void SYNetworkActivity::resetForTesting() {
    cancelHideTimer();
    state().count = 0;
}
