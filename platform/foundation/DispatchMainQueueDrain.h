#pragma once
// Between the main dispatch queue and the main run loop, which drains it in
// its common modes. Not for other callers.

// Runs the blocks that were queued on the main queue when the call began, in
// order; true when at least one ran. Main thread only.
bool DispatchMainQueueDrain();
bool DispatchMainQueueHasWork();
