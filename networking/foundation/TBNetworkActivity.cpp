#include "networking/foundation/TBNetworkActivity.h"

#include <mutex>

#include "networking/http/NKNetworkActivityIndicatorManager.h"
#include "platform/foundation/NSThread.h"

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
    NSThread::performOnMainThread([] { NKSetApplicationNetworkActivityIndicatorVisible(false); },
                                  NSThread::isMainThread());
}
