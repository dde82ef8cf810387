#pragma once
// Gathering the facts a crash record states about the host, the process and
// the executable. Each runs once, as a set-up task of the crash context, on
// a global queue; they may run concurrently (they allocate from the guarded
// allocator, which is safe for that) and never at crash time.

#include "crash/CWCrashContext.h"

// Host: model, machine, locale, system version and build, platform, cores,
// data directory; identity: the installation identifier.
void CWGatherHostFacts(CWCrashContext* context, CWGuardedAllocator* allocator);
// Process: pid and parent pid with their command names ("unknown" when the
// lookup fails), whether a debugger traces the process, whether libraries are
// injected through LD_PRELOAD.
void CWGatherProcessFacts(CWCrashContext* context, CWGuardedAllocator* allocator);
// Executable: path, address, size and identifier; bundle identifier (with
// "/" as "_") and versions, application name, architecture, the identifier
// and architecture lists read from the executable's file, and the system
// versions it was built against and needs.
void CWGatherExecutableFacts(CWCrashContext* context, CWGuardedAllocator* allocator);

// The command name of a process ("unknown" when it cannot be read).
std::string CWProcessName(int pid);
// True when /proc/self/status shows a tracer.
bool CWProcessIsTraced();
// The identifier and architecture lists of an executable file, each joined
// with ":" (one entry per ELF image in the file); both "" when the file
// cannot be read.
std::pair<std::string, std::string> CWExecutableFileSlices(const std::string& path);
