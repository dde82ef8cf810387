#pragma once
// The fatal-signal catcher: a handler for each signal of the capture set,
// running on the context's own alternate signal stack (and on the stack the
// platform layer gives each of its threads), that writes the crash record
// and then hands the signal on to whatever handled it before.
//
// The handler is async-signal-safe. It puts every signal of the set back to
// its default action first, so a fault inside the handler ends the process
// instead of recursing; it writes the record once per process (a second
// thread faulting meanwhile waits for the first record); then it restores the
// previous handlers and the previous alternate stack and raises the signal
// again, which ends the process by that signal (or runs the handler that was
// installed before ours). When the signal cannot be raised again the process
// exits with a failure status.

#include <signal.h>

#include <cstddef>

struct CWCrashContext;

// Installs the handlers; keeps the previous actions and alternate stack in
// `context` (set-up time, before the context is protected).
void CWInstallSignalHandlers(CWCrashContext* context, void* stack, std::size_t stackSize);

// True when `action` is the capture's own crash handler.
bool CWSignalHandlerIsCaptures(const struct sigaction& action);
