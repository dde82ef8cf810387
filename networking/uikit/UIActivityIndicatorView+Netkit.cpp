/*
 * Keeps, for each indicator, the two notification tokens of the operation it follows, in a table
 * that lives as long as the process. Each call ends the old pair, sets the indicator from the
 * operation's current state, and registers new observers for start and finish. The observers hold
 * the indicator weakly and switch to the main queue before touching it.
 */
#include "networking/uikit/UIActivityIndicatorView+Netkit.h"

#include "networking/http/NKURLConnectionOperation.h"
#include "networking/uikit/PerViewState.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/ui/UIActivityIndicatorView.h"

namespace {

struct Following {
    NSNotificationToken started;
    NSNotificationToken finished;
};

// Never destroyed: its observations of loads must outlive loads that still end while the process exits.
PerViewState<UIActivityIndicatorView, Following>& following() {
    static ProcessLifetime<PerViewState<UIActivityIndicatorView, Following>> table;
    return *table;
}

// The observer may run on the posting thread, so the change is dispatched to the main queue; an
// indicator that is gone by then is skipped.
NSNotificationToken animateOn(const char* name, const std::shared_ptr<NKURLConnectionOperation>& operation,
                              const std::weak_ptr<UIActivityIndicatorView>& indicator, bool animate) {
    return NSNotificationCenter::defaultCenter()->addObserverForName(
        name, operation, nullptr, [indicator, animate](const NSNotification&) {
            dispatch_async(dispatch_get_main_queue(), [indicator, animate] {
                auto strong = indicator.lock();
                if (!strong) return;
                if (animate)
                    strong->startAnimating();
                else
                    strong->stopAnimating();
            });
        });
}

}  // namespace

void setAnimatingWithStateOfOperation(const std::shared_ptr<UIActivityIndicatorView>& indicator,
                                      const std::shared_ptr<NKURLConnectionOperation>& operation) {
    if (!indicator) return;
    Following& state = following()[indicator];
    // The old observations end before any early return, so passing a null or finished operation
    // still stops the previous following.
    state.started.invalidate();
    state.finished.invalidate();
    if (!operation || operation->isFinished()) return;

    // Set now because a start posted before this call would never reach the new observers.
    if (operation->isExecuting())
        indicator->startAnimating();
    else
        indicator->stopAnimating();
    state.started = animateOn(NKNetworkingOperationDidStartNotification, operation, indicator, true);
    state.finished = animateOn(NKNetworkingOperationDidFinishNotification, operation, indicator, false);
}
