#pragma once
// The table of live threads: for each, its kernel id, its full name and the
// label of the dispatch queue it is running right now.
//
// Threads made by NSThread, dispatch worker threads and any thread that asks
// for NSThread::currentThread() are listed. Names and labels are interned
// (kept for the life of the process), so a reader may hold the pointers.
// ThreadTableVisit neither allocates nor locks, so the crash reporter may
// call it from a signal handler; a reader racing a change sees the old or the
// new text, never a freed one. Changes come only from the thread itself.

#include <sys/types.h>

#include <string_view>

struct ThreadTableRecord {
    pid_t threadId = 0;
    const char* name = "";
    const char* queueLabel = "";
};

// Lists the calling thread (idempotent) and sets its name in the table.
void ThreadTableRegisterCurrent(std::string_view name);
// Removes the calling thread; done automatically when a listed thread ends.
void ThreadTableUnregisterCurrent();
void ThreadTableSetCurrentName(std::string_view name);
// `label` must be interned (InternedString) or a literal.
void ThreadTableSetCurrentQueueLabel(const char* label);

// Calls `visit` once per listed thread, in no particular order.
void ThreadTableVisit(void (*visit)(const ThreadTableRecord& record, void* context), void* context);

// A copy of `text` that lives until the process ends; equal texts share one copy.
const char* InternedString(std::string_view text);

// The kernel's id of the calling thread.
pid_t CurrentKernelThreadId();
