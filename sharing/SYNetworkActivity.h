#pragma once
// SYNetworkActivity: drives the status bar's network activity indicator from
// one process-wide count of the kit's transfers. The indicator shows while
// the count is above 0 and hides 0.3 s after it drops to 0, unless a new
// transfer starts first.
//
// push/pop may be called from any thread: they run at once on the main
// thread and are handed to it from others. The count and the hide timer are
// touched on the main thread only.
class SYNetworkActivity final {
public:
    SYNetworkActivity() = delete;

    static void pushNetworkActivity();
    static void popNetworkActivity();
    // The current count (main thread).
    static int count();
    static void hideNetwork();
    // Back to a zero count with no timer (tests).
    static void resetForTesting();

private:
    static void pushOnMainThread();
    static void popOnMainThread();
};
