#pragma once
// The memory warning of the platform. Linux never sends one to the
// application, so the system (a debug command, a test) raises it on purpose
// with SimulateMemoryWarning; caches and recyclers that observe the
// notification then give memory back exactly as they would on the device.

inline constexpr const char* UIApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";

// Posts UIApplicationDidReceiveMemoryWarningNotification (no object, no user
// info) on the default centre from the main thread: at once when called
// there, else on the main queue's next turn (the call does not wait).
void SimulateMemoryWarning();
