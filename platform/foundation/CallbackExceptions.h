#pragma once
// Callbacks handed to the concurrency layer (blocks, timers, observers,
// operations) must not throw; when one does anyway, the code that called it
// catches the exception and reports it on standard error, so it never
// unwinds into a run loop, a queue or the end of a thread.

#include <utility>

// Reports the exception being handled; call only inside a catch block.
void ReportCallbackException(const char* where);

template <typename F>
void CallCatchingExceptions(const char* where, F&& callback) {
    try {
        std::forward<F>(callback)();
    } catch (...) {
        ReportCallbackException(where);
    }
}
