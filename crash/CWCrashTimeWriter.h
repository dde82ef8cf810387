#pragma once
// The crash-time writer: creates the crash marker, then writes the 21-line
// crash record (CWRecordWriter) from the crash context, the signal and a
// capture of every thread. Async-signal-safe: it reads the context, raw
// system calls (open, write, rename, close, statfs, getrusage, the thread
// capture's signals and futexes) and safe copies, and allocates nothing.
//
// Changeable texts (user identity, custom attributes, the exception, device
// state) and everything owned by others (thread names, queue labels, loader
// paths) are read only through safe copies, so unreadable memory gives a
// placeholder text instead of a second fault.

#include <signal.h>

struct CWCrashContext;
struct CWCrashLiveContext;

// `info` and `userContext` may be nullptr (then the signal line holds only
// what is always known, and the crashing thread's registers are its own).
void CWWriteCrashRecord(const CWCrashContext* context, CWCrashLiveContext* live, int savedErrno,
                        const siginfo_t* info, const void* userContext);
