#include "networking/foundation/TBNetworkActivity.h"

#include <mutex>

#include "platform/foundation/NSThread.h"
#include "platform/ui/UIApplication.h"

namespace {

std::mutex gMutex;
// True while the indicator is shown on this module's behalf.
bool gShownForThisModule = false;

}  // namespace

void TBNetworkActivity::disableNetworkActivity() {
    std::lock_guard lock(gMutex);
    if (!gShownForThisModule) return;
    gShownForThisModule = false;
    // Queued from other threads, at once on the main thread; never waits.
    NSThread::performOnMainThread(
        [] { UIApplication::sharedApplication()->setNetworkActivityIndicatorVisible(false); },
        NSThread::isMainThread());
}
