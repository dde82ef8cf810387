#pragma once
// The sample of other processes for the crash record's
// "external_process_info" line: the pid and command name of every process
// the kernel lists, kept as one list in the live part of the crash context
// and replaced whole by each sample. Crashwatch samples while the report
// controller asks it to collect processes (once at once, then every 30 s).
//
// The kernel's table is asked for the way a process table is read: first
// the size it needs, then with a buffer; while the answer is that the buffer
// is too small (the table grew), the buffer grows by a tenth of the size
// reported and the table is asked again; any other failure gives up. Only a
// whole, non-zero number of entries is taken: anything else leaves the list
// as it was. On this system the table is /proc (CWProcfsProcessTable).
//
// A new list is swapped in with a compare-and-swap loop and the old one is
// freed; the crash-time writer reads the list only through safe copies, so
// a sample racing a crash cannot make the writer fault. Samples run on the
// crash context queue (CWCrashContextSampleProcesses).

#include <atomic>
#include <cstddef>
#include <cstdint>

// One entry of the kernel's process table.
struct CWKernelProcessEntry {
    int32_t pid = 0;
    char name[16] = {};  // the command name, NUL-terminated
};

// Asks for the process table. With a null buffer: sets *size to the bytes
// needed and returns 0. With a buffer of *size bytes: fills it, sets *size to
// the bytes written and returns 0, or returns ENOMEM (with *size the bytes
// needed now) when it is too small. Any other result is an errno value.
using CWProcessTableQuery = int (*)(void* buffer, std::size_t* size);
int CWProcfsProcessTable(void* buffer, std::size_t* size);

struct CWExternalProcess {
    int32_t pid = 0;
    char* name = nullptr;
};

struct CWExternalProcessList {
    std::size_t count = 0;
    CWExternalProcess* entries = nullptr;
};

// Samples the table into `list`; false, and `list` unchanged, when the table
// could not be read or did not hold a whole, non-zero number of entries.
bool CWProcessSample(std::atomic<CWExternalProcessList*>& list, CWProcessTableQuery query = CWProcfsProcessTable);
// Frees a list and its names; nullptr is allowed.
void CWExternalProcessListFree(CWExternalProcessList* list);

// Samples into the crash context, synchronously on its queue; false before
// set-up or when the sample failed.
bool CWCrashContextSampleProcesses(CWProcessTableQuery query = CWProcfsProcessTable);
