#pragma once
// Capturing every thread of the process at crash time.
//
// The crashing thread lists the threads from /proc/self/task, then sends each
// of the others a real-time signal (the park signal). Each one answers from
// its handler by storing its interrupted registers and waits there, parked,
// until the capture ends, so its stack stays still while the crashing thread
// reads it. A thread that does not answer within a short deadline (it blocks
// the signal, or is stopped) is reported without registers.
//
// Everything here is async-signal-safe: the table is preallocated (in the
// crash context's region A), the waits are futex calls, nothing locks or
// allocates. One capture runs at a time; it is not reentrant.

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "crash/CWMachineContext.h"

// Threads beyond this many are left out of a record.
inline constexpr int kCWMostThreads = 512;

struct CWThreadSnapshot {
    pid_t threadId = 0;
    std::atomic<int> state{0};  // see CWThreadCapture.cpp
    CWRegisters registers;
};

struct CWThreadCapture {
    int parkSignal = 0;
    int count = 0;
    // Index of the crashing thread, or count + 1 when it was not listed.
    int crashedIndex = 0;
    std::atomic<int> acknowledged{0};
    std::atomic<int> released{0};
    CWThreadSnapshot threads[kCWMostThreads];
    char directoryBuffer[4096];
};

// Installs the park handler for `capture` (which must live as long as the
// process); false when the handler cannot be installed.
bool CWThreadCaptureInstall(CWThreadCapture* capture);

// Lists the threads, records the crashing one's registers (from its signal
// context, or nullptr when there is none) and parks the others.
void CWThreadCaptureBegin(CWThreadCapture* capture, pid_t crashingThread, const CWRegisters* crashingRegisters);
// True when the thread at `index` has registers in the capture.
bool CWThreadCaptureHasRegisters(const CWThreadCapture* capture, int index);
// Lets the parked threads go.
void CWThreadCaptureEnd(CWThreadCapture* capture);

// The kernel's id of the calling thread, by system call (async-signal-safe).
pid_t CWCurrentThreadId();
