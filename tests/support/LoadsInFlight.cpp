/*
 * Polls the process-wide count of connections in flight while turning the main run loop, up to a
 * time limit.
 */
#include "tests/support/LoadsInFlight.h"

#include "platform/foundation/URLLoadingActivity.h"
#include "tests/support/RunLoopSpinning.h"

bool spinMainRunLoopUntilLoadsEnd(double seconds) {
    return spinMainRunLoopUntil([] { return URLLoadingConnectionsInFlight() == 0; }, seconds);
}
