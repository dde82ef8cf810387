#pragma once
// Reporting the exception that ends the process: while installed, an
// uncaught exception is sent through the default tracker as a fatal
// exception hit, a dispatch is asked for, and the current run loop is turned
// for 5 seconds so the hit can go out; then the handler that was installed
// before ours runs (or the process aborts when there was none). A second
// uncaught exception, on any thread, while the first is being handled only
// logs a line. Installing and restoring are idempotent; call them from one
// thread at a time (the facade does, under its lock).

// Keeps the current terminate handler as the previous one and installs ours.
void MTInstallUncaughtExceptionHandler();
// Puts the previous handler back when ours is the current one.
void MTRestoreUncaughtExceptionHandler();
// The handler itself (a terminate handler: it does not return normally).
[[noreturn]] void MTUncaughtExceptionHandler();
// How long the handler turns the run loop (5 s unless a test shortens it).
void MTSetUncaughtExceptionWaitForTesting(double seconds);
