#pragma once
// Every thread the platform layer lists in its thread table (ThreadTable.h)
// gets its own alternate signal stack while it runs, so that a handler
// installed with SA_ONSTACK (the crash reporter's) still runs when the thread
// has overflowed its ordinary stack. A thread that already has an alternate
// stack keeps it. The stack is removed and freed when the thread leaves the
// table.

// Gives the calling thread an alternate signal stack unless it has one.
void AlternateSignalStackInstallForCurrentThread();
// Removes and frees the stack the call above installed on this thread.
void AlternateSignalStackRemoveForCurrentThread();
