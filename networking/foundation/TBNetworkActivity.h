#pragma once
// TBNetworkActivity: the switch-off for the application's network activity
// indicator on this module's behalf. It hides the indicator only while this
// module is the one showing it, so the indicator that the HTTP stack shows
// for its requests is never taken away from under it. Nothing in this system
// turns the indicator on for this module, so today the call finds nothing to
// hide.
//
// Safe from any thread: one process-wide mutex guards the state, and the
// indicator flag itself is changed on the main thread.

class TBNetworkActivity final {
public:
    TBNetworkActivity() = delete;

    static void disableNetworkActivity();
};
