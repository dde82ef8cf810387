#pragma once
// Which kernel exception kinds the capture claims, kept as symbolic tables.
//
// This host's kernel has no exception ports: every fault reaches the process
// only as a signal, which the signal handlers catch. There is therefore no
// exception server thread here and the record's "mach_exception" line is
// always empty. What remains of that catcher is its decisions, for the
// facade and the reports: which exception kinds a signal stands for, which
// kinds the capture would claim, and their names.

#include <cstdint>

// Exception kind masks.
inline constexpr uint32_t kCWExceptionMaskBadAccess = 2;
inline constexpr uint32_t kCWExceptionMaskBadInstruction = 4;
inline constexpr uint32_t kCWExceptionMaskArithmetic = 8;
inline constexpr uint32_t kCWExceptionMaskBreakpoint = 64;
inline constexpr uint32_t kCWExceptionMaskCrash = 1024;
inline constexpr uint32_t kCWExceptionMaskGuard = 4096;

// The exception kinds a fatal signal stands for (0 for other signals):
// SIGILL bad instruction, SIGTRAP breakpoint, SIGABRT and SIGSYS crash,
// SIGFPE arithmetic, SIGBUS and SIGSEGV bad access.
uint32_t CWSignalExceptionMask(int signal);

// 40000, 50000, 60000 or 70000 for a system version text beginning with
// "4" to "7", else 0.
int CWOSVersionCode(const char* versionText);

// The kinds claimed: none while the process is traced; else bad access, bad
// instruction and arithmetic, guard from version code 60000 on, breakpoint;
// minus the kinds the application asked to leave to signal delivery.
uint32_t CWExceptionMaskToClaim(int osVersionCode, bool traced, uint32_t leaveAlone);

// "EXC_BAD_ACCESS", ... for an exception type; "EXC_UNKNOWN" for others.
const char* CWExceptionName(int type);
// "KERN_INVALID_ADDRESS" / "KERN_PROTECTION_FAILURE" for a bad access with
// first code 1 / 2, else "UNKNOWN".
const char* CWExceptionCodeName(int type, int64_t code);
