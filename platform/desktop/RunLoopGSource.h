#pragma once
// RunLoopGSource: drives the main run loop from GLib's main loop, so that
// GTK's events and the application's run-loop work (performed blocks,
// timers, the main dispatch queue, URL loading's sockets) are served by one
// thread without polling. GLib sleeps in poll() on the run loop's wait
// descriptor, at most until the run loop's next timer; when it wakes, one
// turn of the run loop runs (NSRunLoop's hosting members).
//
// After each turn `afterTurn` runs (the host redraws and places its web
// views there). Main thread only; one per GLib context (the host attaches
// one to the default context).

#include <functional>

typedef struct _GSource GSource;
typedef struct _GMainContext GMainContext;

class RunLoopGSource final {
public:
    // Attaches a source for the main run loop's default mode to `context`
    // (nullptr: GLib's default context).
    explicit RunLoopGSource(std::function<void()> afterTurn, GMainContext* context = nullptr);
    ~RunLoopGSource();
    RunLoopGSource(const RunLoopGSource&) = delete;
    RunLoopGSource& operator=(const RunLoopGSource&) = delete;

private:
    GSource* source_ = nullptr;
};
