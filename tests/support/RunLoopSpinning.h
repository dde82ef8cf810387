#pragma once
// Tests wait for asynchronous work by turning the main run loop (which also
// drains the main queue) until a condition holds or a real-time deadline
// passes; they never sleep for fixed times. Call on the main thread.

#include <functional>

// True when `predicate` held before `seconds` of real time passed.
bool spinMainRunLoopUntil(const std::function<bool()>& predicate, double seconds = 5.0);

// The deadline of a wait on a transfer of tens of megabytes: long enough for
// the sanitized builds on a busy machine, short enough that a stuck transfer
// still ends the test.
inline constexpr double kBulkTransferSeconds = 120.0;
