/*
 * Turns the main run loop until a predicate holds or the deadline passes, raising
 * NSInternalInconsistencyException when called from any other thread.
 */
#include "tests/support/RunLoopSpinning.h"

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"

bool spinMainRunLoopUntil(const std::function<bool()>& predicate, double seconds) {
    if (!NSThread::isMainThread())
        NSException::raise(NSInternalInconsistencyException, "spinMainRunLoopUntil runs on the main thread");
    return NSRunLoop::mainRunLoop()->runUntil(predicate, seconds);
}
