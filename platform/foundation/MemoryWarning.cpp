/*
 * Posts the memory-warning notification on the main thread: directly when already there, otherwise
 * by queueing the same lambda on the main queue without waiting.
 */
#include "platform/foundation/MemoryWarning.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSThread.h"

void SimulateMemoryWarning() {
    auto post = [] { NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidReceiveMemoryWarningNotification); };
    if (NSThread::isMainThread()) {
        post();
    } else {
        dispatch_async(dispatch_get_main_queue(), post);
    }
}
